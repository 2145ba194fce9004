#pragma once

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string_view>

namespace hr {

// The deepest nesting of lists and objects a game file may have. A scene nests its objects at
// most 64 deep (kMaxNesting), each level an object and its "children" list, and their fields
// hold a few levels more; nothing the game writes comes near.
inline constexpr int kMaxJsonDepth = 200;

// JSON text that cannot be read. The message says what and where (the line), never which file:
// the caller knows that and names it.
struct JsonTextError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// What a number too large for a double (1e309, or 400 digits) does to a file.
enum class HugeNumbers {
    Refuse,     ///< the file is not valid JSON (the line is named)
    AsLargest,  ///< it reads as the largest double of its sign, so that the range of the field
                ///< it is given to refuses it by name (range.hpp counts it as not finite)
};

// Parses the text of a file that a person or a tool wrote (a scene, a prefab, a settings or
// config file). Unlike nlohmann::json::parse, nesting deeper than `max_depth` is refused before
// anything is built (copying, comparing and writing JSON recurse, so a file nested a million
// deep would overflow the stack later), and a number too large for a double does what `huge`
// says instead of failing with a message that names nothing. Throws JsonTextError.
nlohmann::json parse_json_text(std::string_view text, HugeNumbers huge = HugeNumbers::Refuse,
                               int max_depth = kMaxJsonDepth);

}  // namespace hr
