/*
 * Words numbers and ranges for messages, and says why a value is refused.
 */
#include "engine/range.hpp"

#include <cmath>
#include <limits>
#include <sstream>

namespace hr {

std::string number_text(double value) {
    std::ostringstream s;
    s << value;
    return s.str();
}

std::string range_text(const Range& range) {
    const std::string unit = *range.unit ? std::string(" ") + range.unit : std::string();
    return number_text(range.min) + " to " + number_text(range.max) + unit;
}

std::string range_refusal(double value, const Range& range) {
    // This test comes first because NaN makes both comparisons below false and would pass as in
    // range.
    if (!std::isfinite(value) || std::abs(value) >= std::numeric_limits<double>::max()) {
        return "is not a finite number";
    }
    if (value < range.min || value > range.max) {
        return number_text(value) + " is outside " + range_text(range);
    }
    return {};
}

}  // namespace hr
