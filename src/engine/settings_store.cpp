#include "engine/settings_store.hpp"

#include <pwd.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <limits>
#include <system_error>

#include "engine/kept_aside.hpp"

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

// Long enough to ride out a checkpoint by a second copy of the game, short enough not to
// freeze a frame for long.
constexpr int kBusyTimeoutMs = 1000;

// Files SQLite keeps beside the store; a stale one left next to a fresh store would be replayed
// into it, so they move aside with a damaged file.
constexpr const char* kCompanions[] = {"-wal", "-shm", "-journal"};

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

struct DbCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StmtFinalizer {
    void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using Db = std::unique_ptr<sqlite3, DbCloser>;
using Stmt = std::unique_ptr<sqlite3_stmt, StmtFinalizer>;

struct Opened {
    Db db;
    Stmt upsert;
    MemoryStore values;
    std::string failure;  // why the file cannot be the store; empty when it can
    bool busy = false;    // another process holds it: not damage, so it must not be moved
};

std::string column_text(sqlite3_stmt* stmt, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)))
                : std::string();
}

Opened open_file(const fs::path& file) {
    Opened out;
    auto failed = [&out](int rc, std::string why) {
        out.failure = why.empty() ? "unknown error" : std::move(why);
        out.busy = (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED;
        return std::move(out);
    };
    auto error = [&out](int rc) {
        return std::string(out.db ? sqlite3_errmsg(out.db.get()) : sqlite3_errstr(rc));
    };

    sqlite3* raw = nullptr;
    int rc =
        sqlite3_open_v2(file.c_str(), &raw,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    out.db.reset(raw);
    if (rc != SQLITE_OK) return failed(rc, error(rc));
    sqlite3* db = out.db.get();
    sqlite3_busy_timeout(db, kBusyTimeoutMs);

    // Runs sql and hands each result row to on_row; false from on_row stops early.
    auto each_row = [db](const char* sql, auto on_row) {
        sqlite3_stmt* stmt_raw = nullptr;
        int code = sqlite3_prepare_v2(db, sql, -1, &stmt_raw, nullptr);
        const Stmt stmt(stmt_raw);
        while (code == SQLITE_OK && (code = sqlite3_step(stmt_raw)) == SQLITE_ROW) {
            code = on_row(stmt_raw) ? SQLITE_OK : SQLITE_DONE;
        }
        return code == SQLITE_DONE ? SQLITE_OK : code;
    };

    // Everything is checked before anything is written, so a damaged file is kept as found.
    std::string check;
    rc = each_row("PRAGMA quick_check", [&check](sqlite3_stmt* row) {
        check = column_text(row, 0);
        return false;
    });
    if (rc != SQLITE_OK) return failed(rc, error(rc));
    if (check != "ok") return failed(rc, "quick_check: " + check);

    std::string columns, collation;
    rc = each_row(kShapeSql, [&](sqlite3_stmt* row) {
        columns = column_text(row, 0);
        collation = column_text(row, 1);
        return false;
    });
    if (rc != SQLITE_OK) return failed(rc, error(rc));
    if (!columns.empty() && (columns != kColumns || collation != kKeyCollation)) {
        return failed(rc, "unexpected settings table (" + columns + " " + collation + ")");
    }

    // journal_mode answers with the mode it ended up in; a file system without shared memory
    // stays in rollback mode, which is as durable with synchronous=FULL, only slower.
    rc = each_row("PRAGMA journal_mode=WAL", [](sqlite3_stmt*) { return false; });
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_exec(db,
                          "CREATE TABLE IF NOT EXISTS settings("
                          "key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL) WITHOUT ROWID",
                          nullptr, nullptr, nullptr);
    }
    if (rc != SQLITE_OK) return failed(rc, error(rc));

    bool rows_ok = true;
    rc = each_row("SELECT key, value FROM settings", [&](sqlite3_stmt* row) {
        // Types first: reading a column as a number converts it.
        rows_ok = sqlite3_column_type(row, 0) == SQLITE_TEXT &&
                  sqlite3_column_type(row, 1) == SQLITE_INTEGER;
        const sqlite3_int64 value = sqlite3_column_int64(row, 1);
        rows_ok = rows_ok && value >= std::numeric_limits<std::int32_t>::min() &&
                  value <= std::numeric_limits<std::int32_t>::max();
        if (rows_ok) out.values.set_int(column_text(row, 0), static_cast<std::int32_t>(value));
        return rows_ok;
    });
    if (rc != SQLITE_OK) return failed(rc, error(rc));
    if (!rows_ok) return failed(rc, "a row that is not a text key with a 32-bit value");

    sqlite3_stmt* upsert = nullptr;
    rc = sqlite3_prepare_v3(db,
                            "INSERT INTO settings(key, value) VALUES(?1, ?2) "
                            "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                            -1, SQLITE_PREPARE_PERSISTENT, &upsert, nullptr);
    out.upsert.reset(upsert);
    if (rc != SQLITE_OK) return failed(rc, error(rc));
    return out;
}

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

}  // namespace

std::unique_ptr<SettingsStore> SqliteStore::open(const fs::path& file, Log& log) {
    const std::string name = file.string();
    const std::string in_memory = "; keeping settings in memory for this run";
    auto store = [&](Opened& opened) {
        return std::unique_ptr<SettingsStore>(new SqliteStore(
            opened.db.release(), opened.upsert.release(), std::move(opened.values), name, log));
    };

    std::error_code ec;
    if (file.has_parent_path()) fs::create_directories(file.parent_path(), ec);
    if (ec) {
        log.error("settings: cannot create the folder for " + name + " (" + ec.message() + ")" +
                  in_memory);
        return std::make_unique<MemoryStore>();
    }
    const bool existed = name_taken(file);
    const Companions found = companions_beside(file);
    Opened opened = open_file(file);
    if (opened.failure.empty()) return store(opened);
    if (opened.busy || !existed) {
        log.error("settings: cannot open " + name + " (" + opened.failure + ")" + in_memory);
        return std::make_unique<MemoryStore>();
    }

    // Closing must not checkpoint a damaged file's WAL into it, nor delete the WAL: both are kept
    // as they were found. (The -shm is only an index SQLite rebuilds on open; it may have been.)
    if (opened.db) sqlite3_db_config(opened.db.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    opened.upsert.reset();
    opened.db.reset();
    std::string line = "settings: " + name + " is damaged (" + opened.failure + ")";
    const fs::path kept = move_aside(file, found, ec);
    if (ec) {
        log.error(line + " and could not be moved aside (" + ec.message() + ")" + in_memory);
        return std::make_unique<MemoryStore>();
    }
    line += "; kept it as " + kept.string();
    Opened fresh = open_file(file);
    if (!fresh.failure.empty()) {
        log.error(line + "; cannot create a fresh store (" + fresh.failure + ")" + in_memory);
        return std::make_unique<MemoryStore>();
    }
    log.error(line + " and started a fresh store");
    return store(fresh);
}

SqliteStore::SqliteStore(sqlite3* db, sqlite3_stmt* upsert, MemoryStore values, std::string file,
                         Log& log)
    : db_(db), upsert_(upsert), values_(std::move(values)), file_(std::move(file)), log_(log) {}

SqliteStore::~SqliteStore() {
    sqlite3_finalize(upsert_);
    sqlite3_close_v2(db_);
}

std::int32_t SqliteStore::get_int(std::string_view key) const {
    return values_.get_int(key);
}

std::vector<std::pair<std::string, std::int32_t>> SqliteStore::entries() const {
    return values_.entries();
}

bool SqliteStore::write(std::string_view key, std::int32_t value) {
    // A default-constructed string_view has no data, and binding a null pointer would store
    // NULL rather than the empty key.
    sqlite3_bind_text64(upsert_, 1, key.data() ? key.data() : "", key.size(), SQLITE_STATIC,
                        SQLITE_UTF8);
    sqlite3_bind_int(upsert_, 2, value);
    const int rc = sqlite3_step(upsert_);
    if (rc != SQLITE_DONE && !failing_) {
        log_.error("settings: cannot write to " + file_ + " (" + sqlite3_errmsg(db_) +
                   "); keeping changes in memory until a write succeeds");
    }
    failing_ = rc != SQLITE_DONE;
    sqlite3_reset(upsert_);
    sqlite3_clear_bindings(upsert_);  // the key's bytes are only borrowed for the step
    return rc == SQLITE_DONE;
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
