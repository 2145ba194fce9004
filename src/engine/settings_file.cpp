#include "engine/settings_file.hpp"

#include <sqlite3.h>

#include <cstring>
#include <limits>

#include "engine/store_wal.hpp"

namespace hr::settings_file {

namespace fs = std::filesystem;

namespace {

// Long enough to ride out a checkpoint by a second copy of the game, short enough not to
// freeze a frame for long.
constexpr int kBusyTimeoutMs = 1000;

// How kShapeSql describes the table this game creates: columns as name:type:notnull:pk, then the
// collation of the key. BINARY keeps "music" and "Music" apart.
constexpr std::string_view kColumns = "key:TEXT:1:1,value:INTEGER:1:0";
constexpr std::string_view kKeyCollation = "BINARY";
constexpr const char* kShapeSql = R"(
    SELECT (SELECT group_concat(name || ':' || upper(type) || ':' || "notnull" || ':' || pk)
              FROM pragma_table_info('settings')),
           (SELECT group_concat(x.coll)
              FROM pragma_index_list('settings') AS i, pragma_index_xinfo(i.name) AS x
             WHERE i.origin = 'pk' AND x.key AND x.name = 'key'))";

std::string column_text(sqlite3_stmt* stmt, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)))
                : std::string();
}

// What SQLite says went wrong, with the system's own reason where there is one: "disk I/O
// error" alone does not say that the disk is full.
std::string error_of(sqlite3* db, int rc) {
    std::string why = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    if (const int os = db ? sqlite3_system_errno(db) : 0; os != 0)
        why += std::string(": ") + std::strerror(os);
    return why;
}

// A file: URI of `file` (every byte but the unreserved ones escaped), with `query`.
std::string file_uri(const fs::path& file, const char* query) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (const char c : fs::absolute(file).string()) {
        const auto b = static_cast<unsigned char>(c);
        const bool plain = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') ||
                           (b >= '0' && b <= '9') || b == '/' || b == '-' || b == '.' || b == '_' ||
                           b == '~';
        if (plain) {
            uri += c;
        } else {
            uri += '%';
            uri += kHex[b >> 4];
            uri += kHex[b & 15];
        }
    }
    return uri + "?" + query;
}

// Runs sql and hands each result row to on_row; false from on_row stops early.
template <class F>
int each_row(sqlite3* db, const char* sql, F on_row) {
    sqlite3_stmt* raw = nullptr;
    int code = sqlite3_prepare_v2(db, sql, -1, &raw, nullptr);
    while (code == SQLITE_OK && (code = sqlite3_step(raw)) == SQLITE_ROW)
        code = on_row(raw) ? SQLITE_OK : SQLITE_DONE;
    sqlite3_finalize(raw);
    return code == SQLITE_DONE ? SQLITE_OK : code;
}

class Opener {
  public:
    explicit Opener(Opened& out) : out_(out) {}

    // Records why the file cannot be used. Only SQLite refusing it as a database, or a check of
    // the store's, is damage; a full disk, a read-only file or folder, a missing folder, an I/O
    // error or a lock are not, and the file must stay where it is.
    bool failed(sqlite3* db, int rc, std::string why = {}) {
        if (why.empty()) why = error_of(db, rc);
        out_.failure = why.empty() ? "unknown error" : std::move(why);
        const int primary = rc & 0xff;
        out_.busy = primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
        out_.damaged = out_.damaged || primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
        return false;
    }
    bool damaged(std::string why) {
        out_.damaged = true;
        return failed(nullptr, SQLITE_OK, std::move(why));
    }

    // Checks that the file is the store and reads its values. Nothing is written.
    bool read(sqlite3* db) {
        std::string check;
        int rc = each_row(db, "PRAGMA quick_check", [&check](sqlite3_stmt* row) {
            check = column_text(row, 0);
            return false;
        });
        if (rc != SQLITE_OK) return failed(db, rc);
        if (check != "ok") return damaged("quick_check: " + check);

        std::string columns, collation;
        rc = each_row(db, kShapeSql, [&](sqlite3_stmt* row) {
            columns = column_text(row, 0);
            collation = column_text(row, 1);
            return false;
        });
        if (rc != SQLITE_OK) return failed(db, rc);
        if (!columns.empty() && (columns != kColumns || collation != kKeyCollation))
            return damaged("unexpected settings table (" + columns + " " + collation + ")");
        if (columns.empty()) return true;  // a fresh file: the table comes with the first write

        bool rows_ok = true;
        rc = each_row(db, "SELECT key, value FROM settings", [&](sqlite3_stmt* row) {
            // Types first: reading a column as a number converts it.
            rows_ok = sqlite3_column_type(row, 0) == SQLITE_TEXT &&
                      sqlite3_column_type(row, 1) == SQLITE_INTEGER;
            const sqlite3_int64 value = sqlite3_column_int64(row, 1);
            rows_ok = rows_ok && value >= std::numeric_limits<std::int32_t>::min() &&
                      value <= std::numeric_limits<std::int32_t>::max();
            if (rows_ok) out_.values.set_int(column_text(row, 0), static_cast<std::int32_t>(value));
            return rows_ok;
        });
        if (rc != SQLITE_OK) return failed(db, rc);
        if (!rows_ok) return damaged("a row that is not a text key with a 32-bit value");
        return true;
    }

    // Readies a file that passed read() for writing: WAL, full syncs, the table and the store's
    // identity, written only where they are missing (in one transaction, so every page 1 the WAL
    // ever holds carries the identity).
    bool ready_for_writing(sqlite3* db, std::int32_t& identity) {
        // journal_mode answers with the mode it ended up in; a file system without shared memory
        // stays in rollback mode, which is as durable with synchronous=FULL, only slower.
        int rc = each_row(db, "PRAGMA journal_mode=WAL", [](sqlite3_stmt*) { return false; });
        if (rc == SQLITE_OK)
            rc = sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) return failed(db, rc);
        bool has_table = false;
        rc = each_row(db, "SELECT 1 FROM sqlite_schema WHERE name = 'settings'",
                      [&](sqlite3_stmt*) { return !(has_table = true); });
        if (rc == SQLITE_OK) {
            rc = each_row(db, "PRAGMA user_version", [&](sqlite3_stmt* row) {
                identity = sqlite3_column_int(row, 0);
                return false;
            });
        }
        if (rc != SQLITE_OK) return failed(db, rc);
        if (has_table && identity != 0) return true;
        if (identity == 0) identity = new_store_identity();
        const std::string sql =
            "BEGIN IMMEDIATE; CREATE TABLE IF NOT EXISTS settings(key TEXT PRIMARY KEY NOT NULL, "
            "value INTEGER NOT NULL) WITHOUT ROWID; PRAGMA user_version = " +
            std::to_string(identity) + "; COMMIT";
        rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) {
            const bool ok = failed(db, rc);
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            return ok;
        }
        return true;
    }

  private:
    Opened& out_;
};

}  // namespace

Connection::~Connection() {
    for (sqlite3_stmt* s : {begin_, upsert_, mark_, commit_, rollback_})
        sqlite3_finalize(s);
    sqlite3_close_v2(db_);
}

bool Connection::prepare(std::int32_t identity) {
    const std::string mark = "PRAGMA user_version = " + std::to_string(identity);
    const std::pair<const char*, sqlite3_stmt**> statements[] = {
        {"BEGIN IMMEDIATE", &begin_},
        {"INSERT INTO settings(key, value) VALUES(?1, ?2) "
         "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
         &upsert_},
        {mark.c_str(), &mark_},
        {"COMMIT", &commit_},
        {"ROLLBACK", &rollback_},
    };
    for (const auto& [sql, stmt] : statements) {
        if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, stmt, nullptr) != SQLITE_OK)
            return false;
    }
    return true;
}

bool Connection::write(std::string_view key, std::int32_t value, std::string& error) {
    // A default-constructed string_view has no data, and binding a null pointer would store
    // NULL rather than the empty key.
    sqlite3_bind_text64(upsert_, 1, key.data() ? key.data() : "", key.size(), SQLITE_STATIC,
                        SQLITE_UTF8);
    sqlite3_bind_int(upsert_, 2, value);
    int rc = SQLITE_DONE;
    for (sqlite3_stmt* step : {begin_, upsert_, mark_, commit_}) {
        rc = sqlite3_step(step);
        sqlite3_reset(step);
        if (rc != SQLITE_DONE) break;
    }
    sqlite3_clear_bindings(upsert_);  // the key's bytes are only borrowed for the step
    if (rc == SQLITE_DONE) return true;
    error = error_of(db_, rc);
    if (!sqlite3_get_autocommit(db_)) {
        sqlite3_step(rollback_);
        sqlite3_reset(rollback_);
    }
    return false;
}

void Connection::close_as_found() {
    sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
}

Opened open_for_writing(const fs::path& file) {
    Opened out;
    Opener opener(out);
    sqlite3* db = nullptr;
    int rc =
        sqlite3_open_v2(file.c_str(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    out.connection = std::make_unique<Connection>(db);
    if (rc != SQLITE_OK) {
        opener.failed(db, rc);
        return out;
    }
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    // SQLite opens a file it may not write to read-only without a word.
    if (sqlite3_db_readonly(db, "main") == 1) {
        opener.failed(db, SQLITE_READONLY, "the file is read-only");
        return out;
    }
    // Everything is checked before anything is written, so a damaged file is kept as found.
    std::int32_t identity = 0;
    if (!opener.read(db) || !opener.ready_for_writing(db, identity)) return out;
    if (!out.connection->prepare(identity)) opener.failed(db, sqlite3_errcode(db));
    return out;
}

Opened open_for_reading(const fs::path& file, bool ignore_wal) {
    Opened out;
    Opener opener(out);
    // Read-only, the WAL is read only if SQLite can do so without writing its index; where it
    // cannot (a read-only folder, a full disk) the file is read as it stands.
    const char* queries[] = {"mode=ro", "mode=ro&immutable=1"};
    for (std::size_t i = ignore_wal ? 1 : 0; i < 2; ++i) {
        out = Opened();
        sqlite3* db = nullptr;
        const int rc =
            sqlite3_open_v2(file_uri(file, queries[i]).c_str(), &db,
                            SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
        bool ok = rc == SQLITE_OK;
        if (ok) {
            sqlite3_busy_timeout(db, kBusyTimeoutMs);
            ok = opener.read(db);
        } else {
            opener.failed(db, rc);
        }
        sqlite3_close_v2(db);
        if (ok || out.damaged || out.busy) return out;
    }
    return out;
}

}  // namespace hr::settings_file
