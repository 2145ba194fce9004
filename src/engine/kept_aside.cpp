/*
 * Finds an unused name for a file about to be set aside, and syncs the folder that holds it; the
 * renaming itself is the caller's.
 */
#include "engine/kept_aside.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <ctime>
#include <system_error>

namespace hr {

namespace fs = std::filesystem;

namespace {
std::string utc_stamp() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%S", &utc);
    return text;
}
}  // namespace

bool name_taken(const fs::path& path) {
    std::error_code ec;
    // symlink_status looks at the link itself, so a link whose target is gone still counts.
    return fs::exists(fs::symlink_status(path, ec));
}

fs::path kept_aside_name(const fs::path& file, std::string_view why,
                         std::initializer_list<const char*> companions) {
    const std::string base = file.string() + "." + std::string(why) + "-" + utc_stamp();
    std::string kept = base;
    // The plain name is tried first; n starts at 2, so the second candidate ends in "-2".
    for (int n = 2;; ++n) {
        bool is_free = !name_taken(kept);
        for (const char* companion : companions)
            is_free = is_free && !name_taken(kept + companion);
        if (is_free) return kept;
        kept = base + "-" + std::to_string(n);
    }
}

bool sync_folder(const fs::path& folder) {
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    // The result is kept so that the descriptor is closed either way.
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

}  // namespace hr
