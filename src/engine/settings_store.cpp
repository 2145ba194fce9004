#include "engine/settings_store.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <limits>
#include <system_error>

#include "engine/kept_aside.hpp"
#include "engine/settings_file.hpp"
#include "engine/store_wal.hpp"

namespace hr {

namespace fs = std::filesystem;

std::int32_t MemoryStore::get_int(std::string_view key) const {
    const auto it = values_.find(key);
    return it == values_.end() ? 0 : it->second;
}

void MemoryStore::set_int(std::string_view key, std::int32_t value) {
    const auto it = values_.find(key);
    if (it == values_.end()) {
        values_.emplace(key, value);
    } else {
        it->second = value;
    }
}

std::vector<std::pair<std::string, std::int32_t>> MemoryStore::entries() const {
    return {values_.begin(), values_.end()};
}

namespace {

using settings_file::Opened;

// Files SQLite keeps beside the store; a stale one left next to a fresh store would be replayed
// into it, so they move aside with a damaged file.
constexpr const char* kCompanions[] = {"-wal", "-shm", "-journal"};

using Companions = std::vector<std::string>;

Companions companions_beside(const fs::path& file) {
    Companions out;
    for (const char* companion : kCompanions) {
        if (name_taken(file.string() + companion)) out.emplace_back(companion);
    }
    return out;
}

// Renames file and the companions it had before we looked at it to the first free
// "<file>.damaged-<stamp>[-n]"; returns the new name of file, or sets ec. Companions that only
// appeared because we opened it (an empty WAL and its index) are no evidence, and SQLite reuses
// them safely for the fresh store.
fs::path move_aside(const fs::path& file, const Companions& found, std::error_code& ec) {
    const std::string kept = kept_aside_name(file, "damaged", {"-wal", "-shm", "-journal"});
    fs::rename(file, kept, ec);
    for (const std::string& companion : found) {
        if (!ec) fs::rename(file.string() + companion, kept + companion, ec);
    }
    if (!ec) sync_folder(file.parent_path());
    return kept;
}

// Moves a WAL that is not the store's own (and its index) aside; false if it could not.
bool move_foreign_wal(const fs::path& file, const std::string& why, Log& log) {
    const std::string wal = file.string() + "-wal", shm = file.string() + "-shm";
    const std::string kept = kept_aside_name(file, "foreign-wal", {"-shm"});
    std::error_code ec;
    fs::rename(wal, kept, ec);
    if (!ec && name_taken(shm)) fs::rename(shm, kept + "-shm", ec);
    std::string line = "settings: " + wal + " is not the store's own WAL (" + why + ")";
    if (ec) {
        log.error(line + " and could not be moved aside (" + ec.message() + ")");
        return false;
    }
    sync_folder(file.parent_path());
    log.error(line + "; kept it as " + kept + " and opened the store without it");
    return true;
}

}  // namespace

std::unique_ptr<SettingsStore> SqliteStore::open(const fs::path& file, Log& log) {
    const std::string name = file.string();
    const std::string in_memory = "; keeping settings in memory for this run";
    const std::string not_saved =
        "; progress will not be saved this run unless it can be written again (tried at every "
        "change)";
    auto store = [&](Opened& opened) {
        return std::unique_ptr<SettingsStore>(
            new SqliteStore(std::move(opened.connection), std::move(opened.values), name, log));
    };
    // The file stays as it is; what can be read of it is played with, and writes are retried.
    auto unwritable = [&](const std::string& why, bool read_it, bool ignore_wal) {
        Opened read = read_it ? settings_file::open_for_reading(file, ignore_wal) : Opened();
        std::string line = "settings: cannot write to " + name + " (" + why + ")";
        if (read_it && read.failure.empty()) {
            line += "; playing on with the progress saved in it";
        } else if (read_it) {
            line += "; it cannot be read either (" + read.failure +
                    "), so play goes on without the progress it holds, which stays in it";
            read.values = MemoryStore();
        }
        log.error(line + not_saved);
        read.connection.reset();
        return store(read);
    };

    std::error_code ec;
    if (file.has_parent_path()) fs::create_directories(file.parent_path(), ec);
    if (ec) return unwritable("cannot create its folder: " + ec.message(), false, false);
    bool wal_kept_beside = false;
    if (const std::string why = foreign_wal(file); !why.empty())
        wal_kept_beside = !move_foreign_wal(file, why, log);
    if (wal_kept_beside) return unwritable("a WAL that is not its own lies beside it", true, true);

    const bool existed = name_taken(file);
    const Companions found = companions_beside(file);
    Opened opened = settings_file::open_for_writing(file);
    if (opened.failure.empty()) return store(opened);
    // Closing must not checkpoint the file's WAL into it, nor delete the WAL: both are kept as
    // they were found. (The -shm is only an index SQLite rebuilds on open; it may have been.)
    if (opened.connection) opened.connection->close_as_found();
    opened.connection.reset();
    if (opened.busy) {
        log.error("settings: cannot open " + name + " (" + opened.failure + ")" + in_memory);
        return std::make_unique<MemoryStore>();
    }
    if (!opened.damaged || !existed) return unwritable(opened.failure, existed, false);

    std::string line = "settings: " + name + " is damaged (" + opened.failure + ")";
    const fs::path kept = move_aside(file, found, ec);
    if (ec) {
        log.error(line + " and could not be moved aside (" + ec.message() + ")" + in_memory);
        return std::make_unique<MemoryStore>();
    }
    line += "; kept it as " + kept.string();
    Opened fresh = settings_file::open_for_writing(file);
    if (!fresh.failure.empty()) {
        fresh.connection.reset();
        log.error(line + "; cannot create a fresh store (" + fresh.failure + ")" + not_saved);
        return store(fresh);
    }
    log.error(line + " and started a fresh store");
    return store(fresh);
}

SqliteStore::SqliteStore(std::unique_ptr<settings_file::Connection> connection, MemoryStore values,
                         std::string file, Log& log)
    : connection_(std::move(connection)),
      values_(std::move(values)),
      file_(std::move(file)),
      log_(log),
      failing_(!connection_) {}

SqliteStore::~SqliteStore() = default;

std::int32_t SqliteStore::get_int(std::string_view key) const {
    return values_.get_int(key);
}

std::vector<std::pair<std::string, std::int32_t>> SqliteStore::entries() const {
    return values_.entries();
}

bool SqliteStore::reopen() {
    const fs::path file(file_);
    std::error_code ec;
    if (file.has_parent_path()) fs::create_directories(file.parent_path(), ec);
    if (ec || !foreign_wal(file).empty()) return false;
    Opened opened = settings_file::open_for_writing(file);
    if (!opened.failure.empty()) {
        if (opened.connection) opened.connection->close_as_found();
        return false;
    }
    connection_ = std::move(opened.connection);
    log_.debug("settings: " + file_ + " can be written again; saving what changed meanwhile");
    return true;
}

bool SqliteStore::write(std::string_view key, std::int32_t value) {
    if (!connection_ && !reopen()) return false;
    std::string error;
    const bool written = connection_->write(key, value, error);
    if (!written && !failing_) {
        log_.error("settings: cannot write to " + file_ + " (" + error +
                   "); keeping changes in memory until a write succeeds");
    }
    failing_ = !written;
    return written;
}

void SqliteStore::set_int(std::string_view key, std::int32_t value) {
    const bool written = write(key, value);
    values_.set_int(key, value);
    if (!written) {
        unsaved_.emplace(key);
        return;
    }
    if (const auto it = unsaved_.find(key); it != unsaved_.end()) unsaved_.erase(it);
    while (!unsaved_.empty() && write(*unsaved_.begin(), values_.get_int(*unsaved_.begin()))) {
        unsaved_.erase(unsaved_.begin());
    }
}

fs::path default_data_dir() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && fs::path(xdg).is_absolute()) return fs::path(xdg) / "haulroad";
    fs::path home;
    if (const char* env = std::getenv("HOME"); env && *env) {
        home = env;
    } else if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) {
        home = pw->pw_dir;
    }
    if (home.empty()) return {};
    return home / ".local" / "share" / "haulroad";
}

}  // namespace hr
