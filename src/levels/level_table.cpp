/*
 * Keeps the prize and trailer of each numbered level, and bounds numbers that come from outside
 * before they are used as an index.
 */
#include "levels/level_table.hpp"

#include <array>

#include "engine/scene_object.hpp"

namespace hr {

namespace {
// Levels 1 to 15, in order. Trailer index 3 is used only by levels 9 and 11.
constexpr std::array<LevelRow, kLastLevel> kLevels{{
    {500, 0},
    {1000, 1},
    {1500, 2},
    {1700, 4},
    {1900, 4},
    {2000, 5},
    {2500, 5},
    {2600, 0},
    {2800, 3},
    {2900, 1},
    {3000, 3},
    {3200, 2},
    {3300, 5},
    {3400, 0},
    {3500, 2},
}};
}  // namespace

std::optional<LevelRow> level_row(int level) {
    if (level < 1 || level > kLastLevel) return std::nullopt;
    // The table starts at level 1, so level 9 reads index 8, which is {2800, 3}.
    return kLevels[static_cast<std::size_t>(level - 1)];
}

int playable_level(int stored_level) {
    return stored_level >= kFreeDrive && stored_level <= kLastLevel ? stored_level : kFreeDrive;
}

SceneObject* entry_at(const std::vector<SceneObject*>& list, int index) {
    // The negative test must come before the cast, as -1 would turn into a huge unsigned index.
    if (index < 0 || index >= static_cast<int>(list.size())) return nullptr;
    return list[static_cast<std::size_t>(index)];
}

void show_entry(const std::vector<SceneObject*>& list, int index) {
    if (SceneObject* o = entry_at(list, index)) o->show();
}

}  // namespace hr
