#pragma once

#include <nlohmann/json.hpp>
#include <vector>

namespace hr {

class ComponentRegistry;

// Repetition by data: one objects-list entry with a "repeat" stands for several copies.
//
//   "repeat": {"n": [FIRST, LAST], "NAME": [value per copy, ...], ...}
//   "grid":   {"step": [...], "columns": C, "row_step": [...], "first_cell": K}
//
// n counts from FIRST to LAST (whole numbers, at most kMaxCopies copies); every other NAME lists
// one number, text or true/false per copy. In the entry's own text (its children and overrides
// included, not the prefab it places) "{n}" and "{NAME}" are filled in: inside names, texts,
// handlers and other text the value is written as text ("S_Level{n}" gives "S_Level3"); a
// number, a list entry or a flag written as exactly "{NAME}" takes the value itself (so
// "Trailer.kind": "{n}" sets the number 3). A brace pair naming no value is left as written.
//
// The grid places copy i in cell K + i (cells counted row by row, C to a row; one row without
// "columns") and adds column * step + row * row_step to the entry's "position" (three numbers,
// metres) or to its "ui.pos" (two numbers, layout pixels), whichever the step's size matches;
// the entry gives the first cell's place.
//
// Throws std::runtime_error with a message naming the entry's field that is wrong.
std::vector<nlohmann::json> expand_repeat(const nlohmann::json& entry,
                                          const ComponentRegistry& registry);

// The most copies one entry may make (a bound on what a scene file can ask to allocate).
inline constexpr int kMaxCopies = 1000;

}  // namespace hr
