#pragma once

// The settings store's SQLite file: opening it for writing or only for reading, checking that it
// is the store, and the durable write of one value. The store's own piece; nothing else uses it.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "engine/settings_store.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace hr::settings_file {

// An open store file and the statements it writes with.
class Connection {
  public:
    explicit Connection(sqlite3* db) : db_(db) {}
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    sqlite3* db() const { return db_; }
    // Prepares the statements of write() for a store of this identity; false if it cannot.
    bool prepare(std::int32_t identity);
    // One transaction, durable once it returns true: the value, and the store's identity set
    // again so that the transaction's pages in the WAL include page 1 (store_wal.hpp).
    // False with `error` set if it failed; nothing of it is then in the file.
    bool write(std::string_view key, std::int32_t value, std::string& error);
    // Closing will neither checkpoint the WAL into the file nor delete it: both stay as found.
    void close_as_found();

  private:
    sqlite3* db_;
    sqlite3_stmt* begin_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
    sqlite3_stmt* mark_ = nullptr;
    sqlite3_stmt* commit_ = nullptr;
    sqlite3_stmt* rollback_ = nullptr;
};

struct Opened {
    std::unique_ptr<Connection> connection;  // open for writing (open_for_writing only)
    MemoryStore values;
    std::string failure;   // why it cannot be used as asked; empty when it can
    bool busy = false;     // another process holds it: not damage
    bool damaged = false;  // SQLite or the store's checks say it is not a store (see open())
};

// Opens (creating as needed) the file to read and write, as SqliteStore::open describes.
Opened open_for_writing(const std::filesystem::path& file);
// Only reads its values, never writing anything, not even SQLite's index beside it where it
// cannot: with `ignore_wal` (or where the WAL cannot be read without writing) the file is read as
// it stands, without the changes its WAL holds.
Opened open_for_reading(const std::filesystem::path& file, bool ignore_wal);

}  // namespace hr::settings_file
