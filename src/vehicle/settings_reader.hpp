#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <glm/vec3.hpp>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/range.hpp"

namespace hr {

// A settings file that cannot be used. The message names the file and the field, e.g.
// "trucks/truck0.json: field 'gearbox.final_drive': 0 is outside 0.5 to 20".
struct SettingsError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Largest settings file read, bytes: a file is written by hand, and anything bigger is a mistake.
inline constexpr std::uintmax_t kMaxSettingsFileBytes = 256 * 1024;

// Parses a settings file; `shown_as` is how messages name it (e.g. "trucks/truck0.json").
nlohmann::json read_settings_file(const std::filesystem::path& path, const std::string& shown_as);

// Reads one JSON object of a settings file key by key, checking each value as it is read: a
// number must be finite and within its range, every value of the right type, list sizes within
// their bounds. A `complete` object must give every field; an object that overrides a base (a
// truck that only changes its paint) gives only what it changes, and the rest keeps the value
// already in the output. finish() refuses every key that was never asked for.
class SettingsReader {
  public:
    SettingsReader(std::string file, const nlohmann::json& object, bool complete,
                   std::string prefix = {});

    // Each returns whether the key was there (and the output set).
    bool number(std::string_view key, float& out, const Range& range);
    bool flag(std::string_view key, bool& out);
    bool text(std::string_view key, std::string& out, std::size_t max_length);
    // Each of x, y and z within `range`.
    bool vec3(std::string_view key, glm::vec3& out, const Range& range);
    bool numbers(std::string_view key, std::vector<float>& out, std::size_t min_count,
                 std::size_t max_count, const Range& range);
    // A nested object, read by `read(SettingsReader&)` with the same completeness as this one.
    template <class F>
    bool section(std::string_view key, F&& read) {
        return object(key, complete_, std::forward<F>(read));
    }
    // A nested object that is always given whole (`complete`) or never (a paint).
    template <class F>
    bool object(std::string_view key, bool complete, F&& read) {
        const nlohmann::json* v = take(key);
        if (!v) return false;
        if (!v->is_object()) fail(key, "needs an object {...}");
        SettingsReader inner(file_, *v, complete, path(key) + ".");
        read(inner);
        inner.finish();
        return true;
    }
    // A list of objects, each read whole by `read(SettingsReader&, item)`; a list that is given
    // replaces the one of the base.
    template <class T, class F>
    bool list(std::string_view key, std::vector<T>& out, std::size_t min_count,
              std::size_t max_count, F&& read) {
        const nlohmann::json* v = take(key);
        if (!v) return false;
        check_count(key, *v, min_count, max_count);
        std::vector<T> items(v->size());
        for (std::size_t i = 0; i < v->size(); ++i) {
            const std::string at = path(key) + "[" + std::to_string(i) + "]";
            if (!(*v)[i].is_object()) fail_at(at, "needs an object {...}");
            SettingsReader item(file_, (*v)[i], true, at + ".");
            read(item, items[i]);
            item.finish();
        }
        out = std::move(items);
        return true;
    }
    // Whether the object gives `key`, for fields that may be left out even of a complete object.
    bool has(std::string_view key) const { return object_->contains(key); }
    // The raw value of a key the caller checks itself (through fail()); null when absent.
    const nlohmann::json* value(std::string_view key) { return take(key); }
    // A key read elsewhere (a file's "base").
    void known(std::string_view key) { seen_.insert(std::string(key)); }
    bool complete() const { return complete_; }

    [[noreturn]] void fail(std::string_view key, const std::string& what) const;
    [[noreturn]] void fail_at(const std::string& field, const std::string& what) const;
    // Refuses the keys nobody read: a misspelt field must not be silently ignored.
    void finish() const;

  private:
    const nlohmann::json* take(std::string_view key);
    std::string path(std::string_view key) const { return prefix_ + std::string(key); }
    void check_count(std::string_view key, const nlohmann::json& v, std::size_t min_count,
                     std::size_t max_count) const;
    float checked_number(const std::string& field, const nlohmann::json& v,
                         const Range& range) const;

    std::string file_;
    const nlohmann::json* object_;
    bool complete_;
    std::string prefix_;
    std::set<std::string, std::less<>> seen_;
};

}  // namespace hr
