/*
 * Loads a JSON settings file within a size limit and hands out its fields by key, checked for type
 * and range. The first problem throws a SettingsError naming the file and, where there is one, the
 * field. The typed readers go through take, which records each key asked for; finish has to be
 * called after the last of them, since it refuses keys that were not asked for. A reader keeps
 * only a pointer to its JSON object, which must outlive it.
 */
#include "vehicle/settings_reader.hpp"

#include <fstream>
#include <sstream>

#include "engine/json_text.hpp"

namespace hr {

using nlohmann::json;

// Messages use `shown_as` and not `path`. The size is checked before reading, so an oversized file
// is refused without being loaded.
json read_settings_file(const std::filesystem::path& path, const std::string& shown_as) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        throw SettingsError(shown_as + ": no such file");
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec || size > kMaxSettingsFileBytes) {
        throw SettingsError(shown_as + ": larger than " + std::to_string(kMaxSettingsFileBytes) +
                            " bytes");
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // A file that could not be opened has its fail bit set without end-of-file, and ends here.
    if (!in && !in.eof()) throw SettingsError(shown_as + ": cannot be read");
    json doc;
    try {
        doc = parse_json_text(text.str());
    } catch (const JsonTextError& e) {
        throw SettingsError(shown_as + ": not valid JSON: " + e.what());
    }
    if (!doc.is_object()) throw SettingsError(shown_as + ": needs a JSON object {...}");
    return doc;
}

SettingsReader::SettingsReader(std::string file, const json& object, bool complete,
                               std::string prefix)
    : file_(std::move(file)), object_(&object), complete_(complete), prefix_(std::move(prefix)) {
    // Nested objects are checked by the reader that holds them; this is for a file's top level.
    if (!object_->is_object()) throw SettingsError(file_ + ": needs a JSON object {...}");
}

void SettingsReader::fail(std::string_view key, const std::string& what) const {
    fail_at(path(key), what);
}

void SettingsReader::fail_at(const std::string& field, const std::string& what) const {
    if (field.empty()) throw SettingsError(file_ + ": " + what);
    throw SettingsError(file_ + ": field '" + field + "': " + what);
}

// The key is recorded before the lookup, so an optional field counts as known even when absent. A
// missing one throws if the reader is `complete`; otherwise the caller gets nullptr, returns false
// and leaves its output as it was.
const json* SettingsReader::take(std::string_view key) {
    seen_.insert(std::string(key));
    auto it = object_->find(key);
    if (it == object_->end()) {
        if (complete_) fail(key, "is missing");
        return nullptr;
    }
    return &*it;
}

void SettingsReader::finish() const {
    for (const auto& [key, _] : object_->items()) {
        if (seen_.find(key) == seen_.end()) fail(key, "is not a known field");
    }
}

// The range is tested on the double, before narrowing to float can round the value across a limit.
float SettingsReader::checked_number(const std::string& field, const json& v,
                                     const Range& range) const {
    if (!v.is_number()) fail_at(field, "needs a number");
    const double d = v.get<double>();
    if (const std::string why = range_refusal(d, range); !why.empty()) fail_at(field, why);
    return static_cast<float>(d);
}

// Both limits are allowed: with 2 and 4, lists of 2, 3 and 4 entries pass.
void SettingsReader::check_count(std::string_view key, const json& v, std::size_t min_count,
                                 std::size_t max_count) const {
    if (!v.is_array()) fail(key, "needs a list [...]");
    if (v.size() < min_count || v.size() > max_count) {
        fail(key, "has " + std::to_string(v.size()) + " entries; it needs " +
                      std::to_string(min_count) + " to " + std::to_string(max_count));
    }
}

bool SettingsReader::number(std::string_view key, float& out, const Range& range) {
    const json* v = take(key);
    if (!v) return false;
    out = checked_number(path(key), *v, range);
    return true;
}

bool SettingsReader::flag(std::string_view key, bool& out) {
    const json* v = take(key);
    if (!v) return false;
    if (!v->is_boolean()) fail(key, "needs true or false");
    out = v->get<bool>();
    return true;
}

bool SettingsReader::text(std::string_view key, std::string& out, std::size_t max_length) {
    const json* v = take(key);
    if (!v) return false;
    if (!v->is_string()) fail(key, "needs text");
    const auto& s = v->get_ref<const std::string&>();
    if (s.empty() || s.size() > max_length) {
        fail(key, "needs 1 to " + std::to_string(max_length) + " characters");
    }
    out = s;
    return true;
}

// A bad second number is reported under the key with "[1]" after it, as indices count from 0.
bool SettingsReader::vec3(std::string_view key, glm::vec3& out, const Range& range) {
    const json* v = take(key);
    if (!v) return false;
    if (!v->is_array() || v->size() != 3) fail(key, "needs three numbers [x, y, z]");
    glm::vec3 r;
    for (int i = 0; i < 3; ++i) {
        r[i] = checked_number(path(key) + "[" + std::to_string(i) + "]",
                              (*v)[static_cast<std::size_t>(i)], range);
    }
    // Assigned only once all three numbers have passed, so a throw never leaves `out` half
    // written.
    out = r;
    return true;
}

bool SettingsReader::numbers(std::string_view key, std::vector<float>& out, std::size_t min_count,
                             std::size_t max_count, const Range& range) {
    const json* v = take(key);
    if (!v) return false;
    check_count(key, *v, min_count, max_count);
    std::vector<float> r;
    for (std::size_t i = 0; i < v->size(); ++i)
        r.push_back(checked_number(path(key) + "[" + std::to_string(i) + "]", (*v)[i], range));
    // Replaces the old list whole, and only after each entry was accepted.
    out = std::move(r);
    return true;
}

}  // namespace hr
