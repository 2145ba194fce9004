#pragma once

#include <optional>
#include <vector>

namespace hr {

class SceneObject;

// Level 0 is the free drive in the open world; 1 to 15 are the numbered levels, 15 the last.
inline constexpr int kFreeDrive = 0;
inline constexpr int kLastLevel = 15;

// What a numbered level pays and which trailer waits for it. The same row serves both trailer
// modes.
struct LevelRow {
    int coins;          ///< the level's coin prize ("LevelCoins")
    int trailer_index;  ///< index into the scene's trailer lists ("TrailerNumber")
};

// The row of levels 1 to 15; none for the free drive or any other number.
std::optional<LevelRow> level_row(int level);

// The level a stored "Level" plays. A value outside 0 to 15 can only come from a damaged store:
// it plays the free drive rather than index past the scene's per-level lists.
int playable_level(int stored_level);

// The entry `index` of a list of scene objects, or none past either end: the scene's lists are
// indexed by numbers read from the store, which the scene cannot vouch for.
SceneObject* entry_at(const std::vector<SceneObject*>& list, int index);
// Shows that entry if there is one.
void show_entry(const std::vector<SceneObject*>& list, int index);

}  // namespace hr
