#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/log.hpp"

namespace hr {

namespace settings_file {
class Connection;
}

// A persistent map from case-sensitive text keys to signed 32-bit integers; a key never written
// reads 0. Keys are compared byte for byte, so any text (including the empty key) is a key.
//
// Not thread-safe: the game calls it from the main thread only, so there is no locking here and
// SQLite's own connection mutex is switched off.
class SettingsStore {
  public:
    virtual ~SettingsStore() = default;
    virtual std::int32_t get_int(std::string_view key) const = 0;
    virtual void set_int(std::string_view key, std::int32_t value) = 0;
    // Every key written so far with its value, sorted by key (for the QA console's state dump).
    virtual std::vector<std::pair<std::string, std::int32_t>> entries() const = 0;
};

// Keeps everything in memory: for unit tests, and what SqliteStore falls back to when it has
// no file to keep settings in.
class MemoryStore final : public SettingsStore {
  public:
    std::int32_t get_int(std::string_view key) const override;
    void set_int(std::string_view key, std::int32_t value) override;
    std::vector<std::pair<std::string, std::int32_t>> entries() const override;

  private:
    std::map<std::string, std::int32_t, std::less<>> values_;
};

// Settings in an SQLite file. Every set_int is its own durable commit (WAL, synchronous=FULL):
// once it returns, the value survives the game being killed or the device losing power. Reads
// come from a copy loaded at open, since this process is the file's only writer.
class SqliteStore final : public SettingsStore {
  public:
    // Opens (creating as needed, including parent folders) the store file. Never throws and never
    // fails the game; what it could not do is said in exactly one line to log.error(), naming
    // the file.
    //
    // Only damage moves the file aside: SQLite refusing it (not a database, corrupt), PRAGMA
    // quick_check reporting anything but "ok", a "settings" table with other columns, types or
    // key collation than the game creates, or a row the game could not have written (a non-text
    // key, a value that is not a 32-bit integer). Such a file is not ours to repair: it is
    // renamed beside itself to "<file>.damaged-<UTC yyyymmddThhmmss>" (with its -wal, -shm and
    // -journal companions, and a "-2", "-3"... counter if that name is taken), kept for whoever
    // wants to look at it, and a fresh empty store is created in its place.
    //
    // A file that is fine but cannot be written (a full disk, a read-only file, folder or mount,
    // a folder that cannot be made, an I/O error) stays where it is, untouched: its values are
    // read without writing anything where they can be, play goes on with them in memory, and
    // every later set_int tries the file again, so progress is saved as soon as it can be.
    // Another process holding the file locked is left alone too; that run keeps its settings in
    // memory only.
    //
    // A WAL beside the file that is not the store's own (store_wal.hpp) would replace the
    // store's pages for good when checkpointed: it is moved aside as
    // "<file>.foreign-wal-<stamp>" (with its -shm) before the store is opened.
    static std::unique_ptr<SettingsStore> open(const std::filesystem::path& file, Log& log);

    ~SqliteStore() override;
    SqliteStore(const SqliteStore&) = delete;
    SqliteStore& operator=(const SqliteStore&) = delete;

    std::int32_t get_int(std::string_view key) const override;
    // A write that fails (disk full, file gone read-only...) still changes the value in memory
    // so play goes on, and is written again after the next write that succeeds. Only the first
    // failure after a success is logged, so a full disk does not flood the log.
    void set_int(std::string_view key, std::int32_t value) override;
    std::vector<std::pair<std::string, std::int32_t>> entries() const override;

  private:
    // `connection` null: the file could not be opened for writing (already said in the log).
    SqliteStore(std::unique_ptr<settings_file::Connection> connection, MemoryStore values,
                std::string file, Log& log);
    bool write(std::string_view key, std::int32_t value);
    // Opens the file for writing again, after it could not be; true once it is open.
    bool reopen();

    std::unique_ptr<settings_file::Connection> connection_;
    MemoryStore values_;
    std::set<std::string, std::less<>> unsaved_;  // in memory only, after failed writes
    std::string file_;
    Log& log_;
    bool failing_ = false;
};

// The folder for the game's data on desktop: $XDG_DATA_HOME/haulroad, where an unset, empty or
// relative XDG_DATA_HOME means $HOME/.local/share (the XDG base-directory rules, which
// SDL_GetPrefPath does not follow). An unset or empty HOME falls back to the password database;
// with no home at all the result is empty, i.e. the working directory. Does not create the folder.
std::filesystem::path default_data_dir();

// The store's file name inside a data folder.
inline constexpr const char* kSettingsFileName = "settings.sqlite3";

}  // namespace hr
