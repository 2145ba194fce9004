#include "engine/json_text.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

namespace hr {

namespace {

bool number_char(char c) {
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

// Whether a number as written lies beyond the range of a double. Only a number with an exponent
// or with more digits than a double's largest (309) can, so the rest are not converted twice.
bool overflows(std::string_view token) {
    if (token.size() < 309 && token.find_first_of("eE") == std::string_view::npos) return false;
    const std::string copy(token);
    errno = 0;
    const double value = std::strtod(copy.c_str(), nullptr);
    return errno == ERANGE && std::isinf(value);
}

int line_at(std::string_view text, std::size_t at) {
    int line = 1;
    for (std::size_t i = 0; i < at && i < text.size(); ++i)
        line += text[i] == '\n';
    return line;
}

// One pass over the text as the JSON lexer sees it (strings with their escapes skipped): checks
// the nesting and copies the text with each number too large for a double replaced, or leaves
// `out` empty when there is none. Text the lexer refuses later is no concern here: it stops at
// the first fault, and up to there both read the text alike.
void scan(std::string_view text, HugeNumbers huge, int max_depth, std::string& out) {
    int depth = 0;
    std::size_t copied = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            for (++i; i < text.size() && text[i] != '"'; ++i)
                i += text[i] == '\\';
        } else if (c == '[' || c == '{') {
            if (++depth > max_depth) {
                throw JsonTextError("nested deeper than " + std::to_string(max_depth) +
                                    " lists and objects (line " + std::to_string(line_at(text, i)) +
                                    ")");
            }
        } else if (c == ']' || c == '}') {
            --depth;
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            std::size_t end = i;
            while (end < text.size() && number_char(text[end]))
                ++end;
            if (overflows(text.substr(i, end - i))) {
                if (huge == HugeNumbers::Refuse) {
                    throw JsonTextError(
                        "a number too large for a double: '" +
                        std::string(text.substr(i, std::min<std::size_t>(end - i, 40))) +
                        "' (line " + std::to_string(line_at(text, i)) + ")");
                }
                out.append(text.substr(copied, i - copied));
                out += c == '-' ? "-1.7976931348623157e308" : "1.7976931348623157e308";
                copied = end;
            }
            i = end - 1;
        }
    }
    if (copied > 0) out.append(text.substr(copied));
}

}  // namespace

nlohmann::json parse_json_text(std::string_view text, HugeNumbers huge, int max_depth) {
    std::string rewritten;
    scan(text, huge, max_depth, rewritten);
    try {
        return nlohmann::json::parse(rewritten.empty() ? text : std::string_view(rewritten));
    } catch (const nlohmann::json::exception& e) {
        throw JsonTextError(e.what());
    }
}

}  // namespace hr
