#pragma once

#include <string>

namespace hr {

// The unit and the valid range of a number read from a file, both ends included. Every number
// the game reads from outside has one: a component's fields declare theirs in their reflection,
// the truck's and trailers' settings and the config beside the key that reads them.
struct Range {
    double min;
    double max;
    const char* unit = "";  ///< "m", "kg", "deg", "s"...; empty for counts, ratios and factors
};

// Ranges that many fields share.
inline constexpr Range kWorldRange{-100'000.0, 100'000.0, "m"};   ///< a place in a world: 200 km
inline constexpr Range kDirectionRange{-1.0, 1.0};                ///< each axis of a direction
inline constexpr Range kColorRange{0.0, 1.0};                     ///< linear RGB(A)
inline constexpr Range kInt32Range{-2147483648.0, 2147483647.0};  ///< what the store holds

// "0.5 to 20 m".
std::string range_text(const Range& range);
// A number as messages show it: "0.25", "1e+06".
std::string number_text(double value);
// Empty when `value` may be used; else why not: "is not a finite number" (not a number, an
// infinity, or a number too large for a double, which files read as the largest double), or
// "25 is outside 0.5 to 20 m".
std::string range_refusal(double value, const Range& range);

}  // namespace hr
