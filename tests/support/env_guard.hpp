/*
 * Each set() call saves a variable's prior state before changing it, and the destructor undoes the
 * changes from that list.
 */
#pragma once

#include <stdlib.h>

#include <ctime>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace hr::test {

// Sets or unsets environment variables for one test and puts the old values back after it.
class EnvGuard {
  public:
    EnvGuard() = default;
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;
    // Undoes newest first, so a variable changed from A to B to C goes back through B and ends at
    // A.
    ~EnvGuard() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) {
                setenv(it->first.c_str(), it->second->c_str(), 1);
            } else {
                unsetenv(it->first.c_str());
            }
        }
        tzset();
    }
    void set(const std::string& name, const char* value) {
        const char* old = std::getenv(name.c_str());
        // Copied before setenv, which may invalidate the pointer from getenv; nullopt means unset,
        // as distinct from empty.
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value) {
            setenv(name.c_str(), value, 1);
        } else {
            unsetenv(name.c_str());
        }
        // Makes the C library reread TZ, in case that was the variable changed.
        tzset();
    }

  private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace hr::test
