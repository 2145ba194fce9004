/*
 * Tests a store of 32-bit integers under string keys, first through a contract that the in-memory
 * and the SQLite kinds both meet, then through what the file adds: durability, locks, damage and
 * where the data folder lies. A test usually opens a store in a folder of its own, writes, closes
 * it and opens the file again, because a value read through the same store does not prove that it
 * reached the disk. Outcomes are judged from three places: the store's entries, the error lines in
 * the log, and the names and bytes left in the folder. The store goes on logging after it is
 * opened, so the log and the folder are declared before it and outlive it.
 */
#include "engine/settings_store.hpp"

#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/env_guard.hpp"

namespace hr {
namespace {

namespace fs = std::filesystem;
using Entries = std::vector<std::pair<std::string, std::int32_t>>;

// Shorter than any kept name, so it matches a damaged file, its companions and its numbered
// variants alike, but not the live store, which has no such suffix.
constexpr std::string_view kDamagedPrefix = "settings.sqlite3.damaged-";

// A fresh folder for each test, removed with everything in it when the object goes. Declare it
// before any store that lives inside, so that the store closes its file first.
class StoreDir {
  public:
    StoreDir() {
        std::string name = (fs::temp_directory_path() / "hr-settings-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, which is why the template is a writable string and
        // why the path is taken from it only afterwards.
        if (!mkdtemp(name.data())) throw std::runtime_error("mkdtemp failed");
        path_ = name;
    }
    ~StoreDir() {
        // The overload with an error code keeps a failed removal from throwing out of a
        // destructor.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    // A copy would remove the same folder a second time, possibly while the first owner still uses
    // it.
    StoreDir(const StoreDir&) = delete;
    StoreDir& operator=(const StoreDir&) = delete;

    const fs::path& path() const { return path_; }
    // Only names the file. Nothing is created, so a test can first put bytes of its own there.
    fs::path store() const { return path_ / kSettingsFileName; }

  private:
    fs::path path_;
};

using test::EnvGuard;

// A file that cannot be opened reads as an empty string, just like an empty file, so a test for
// which that matters has to check for it.
std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const fs::path& path, const std::string& bytes) {
    // The temporary stream is destroyed at the end of the statement, so the bytes are flushed and
    // the file is closed before a store opens it.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Compares a file with the bytes it should hold without printing kilobytes of binary.
testing::AssertionResult holds_bytes(const fs::path& path, const std::string& expected) {
    const std::string actual = read_bytes(path);
    if (actual == expected) return testing::AssertionSuccess();
    // With both ends given, the search stops at the shorter string. If one is a prefix of the
    // other, say 4096 bytes of 8192, the reported position is 4096.
    const auto diff = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
    return testing::AssertionFailure()
           << path.filename() << " holds " << actual.size() << " bytes, expected "
           << expected.size() << ", first difference at " << (diff.first - actual.begin());
}

std::string random_bytes(std::size_t size, std::uint32_t seed) {
    // A fixed seed gives the same garbage on each run, and different seeds keep the main file and
    // its companions distinguishable.
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    std::string out(size, '\0');
    for (char& c : out)
        c = static_cast<char>(byte(rng));
    return out;
}

// A second connection to the store file, as another copy of the game or a backup tool would hold.
class OtherConnection {
  public:
    // Opening creates the file if it is absent, which the damage cases that build a table from
    // nothing rely on.
    explicit OtherConnection(const fs::path& file) { sqlite3_open(file.c_str(), &db_); }
    // Closing ends whatever lock or open transaction the connection still has, so the object's
    // lifetime decides how long it stands in the store's way.
    ~OtherConnection() { sqlite3_close(db_); }
    OtherConnection(const OtherConnection&) = delete;
    OtherConnection& operator=(const OtherConnection&) = delete;

    // Runs one or more statements separated by semicolons and stops at the first that fails. An
    // empty result means that they succeeded.
    std::string run(const char* sql) {
        char* message = nullptr;
        const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
        // SQLite may report an error code without a message; the generic text for the code then
        // stands in, so a failure does not come back as an empty string.
        std::string error = rc == SQLITE_OK ? "" : message ? message : sqlite3_errstr(rc);
        sqlite3_free(message);
        return error;
    }

  private:
    sqlite3* db_ = nullptr;
};

// Runs SQL on its own connection, as another tool touching the file would; returns the error.
std::string run_sql(const fs::path& file, const char* sql) {
    // The temporary connection closes before the caller gets the result, so no lock outlasts the
    // call. If it is the last connection to a WAL database, closing it also folds the log into the
    // main file.
    return OtherConnection(file).run(sql);
}

// Looks at the log without emptying it, so counts from repeated calls on one log add up; a test
// that wants a fresh count uses a second Log.
std::vector<std::string> error_lines(const Log& log) {
    std::vector<std::string> out;
    for (const Log::Line& line : log.peek()) {
        if (line.level == Log::Level::Error) out.push_back(line.text);
    }
    return out;
}

std::vector<std::string> file_names(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(dir))
        out.push_back(entry.path().filename());
    // Directory order is unspecified. Sorting allows whole lists to be compared and puts a kept
    // file before its -shm and -wal companions.
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::string> damaged_names(const fs::path& dir) {
    std::vector<std::string> out;
    for (const std::string& name : file_names(dir)) {
        if (name.starts_with(kDamagedPrefix)) out.push_back(name);
    }
    return out;
}

// Names each case of a parameterised test after its row.
struct RowName {
    template <class Row>
    std::string operator()(const testing::TestParamInfo<Row>& row) const {
        // GoogleTest takes only letters, digits and underscores here and needs the names in a
        // suite to differ, which binds the name column of each case table.
        return row.param.name;
    }
};

// Formats a time as UTC whatever TZ says: time 0 gives 19700101T000000. The fields have fixed
// width with the largest unit first, so comparing two stamps as strings compares the times.
std::string utc_stamp(std::time_t when) {
    std::tm utc{};
    gmtime_r(&when, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%S", &utc);
    return text;
}

// Keys a careless store would mangle: SQL syntax, quoting, LIKE wildcards, parameter markers,
// multi-byte and invalid UTF-8, an embedded NUL, and the empty key.
const std::vector<std::string> kHostileKeys = {
    "'; DROP TABLE settings; --",
    "\"; DELETE FROM settings; --",
    "'",
    "\"",
    "a key with spaces",
    " padded ",
    "%",
    "_",
    "?1",
    ":value",
    "back\\slash",
    "ключ",
    "🚚 trailer",
    std::string("nul\0inside", 10),
    "nul",
    "\xff\xfe",
    "",
};

// ---------------------------------------------------------------------------------------------
// Behaviour every SettingsStore shares.

struct StoreKind {
    const char* name;
    // Takes the folder and the log for both kinds so that one fixture can open either; the
    // in-memory kind ignores them.
    std::function<std::unique_ptr<SettingsStore>(const StoreDir&, Log&)> open;
};

// Runs each contract test once per store kind. A new kind joins by adding a row to the
// instantiation below.
class StoreContractTest : public testing::TestWithParam<StoreKind> {
  protected:
    void SetUp() override { store_ = GetParam().open(dir_, log_); }
    // Holds for each test of the contract: ordinary use, odd keys included, must not log an error.
    void TearDown() override { EXPECT_TRUE(error_lines(log_).empty()); }

    // Members are destroyed in reverse order, so the store closes while its log and its folder
    // still exist.
    StoreDir dir_;
    Log log_{false};
    std::unique_ptr<SettingsStore> store_;
};

TEST_P(StoreContractTest, AbsentKeyReadsZero) {
    EXPECT_EQ(store_->get_int("never"), 0);
    EXPECT_TRUE(store_->entries().empty());

    store_->set_int("ab", 5);
    store_->set_int("x", -3);
    // Near misses of the stored keys: a prefix, an extension, another case and a trailing space. A
    // lookup by prefix, without case or with trimming would return 5 or -3 for one of them.
    for (const char* absent : {"a", "abc", "AB", "never", "", "x "}) {
        EXPECT_EQ(store_->get_int(absent), 0) << absent;
    }
    EXPECT_EQ(store_->get_int("ab"), 5);
    // Still two entries after the lookups: reading an absent key must not create it with the value
    // 0.
    EXPECT_EQ(store_->entries().size(), 2u);
}

TEST_P(StoreContractTest, KeysAreCaseSensitive) {
    store_->set_int("music", 1);
    store_->set_int("Music", 2);
    EXPECT_EQ(store_->get_int("music"), 1);
    EXPECT_EQ(store_->get_int("Music"), 2);
    EXPECT_EQ(store_->get_int("MUSIC"), 0);
    EXPECT_EQ(store_->entries(), (Entries{{"Music", 2}, {"music", 1}}));
}

TEST_P(StoreContractTest, EntriesAreSortedByKeyBytesWithLatestValues) {
    for (const auto& [key, value] :
         Entries{{"z", 1}, {"ab", 2}, {"é", 3}, {"B", 4}, {"a", 5}, {"", 6}, {"b", 7}, {"ab", 8}}) {
        store_->set_int(key, value);
    }
    // The order is by unsigned byte: the empty key first, then B (0x42) before a (0x61), and é
    // last because its first UTF-8 byte, 0xC3, is above z. Comparing signed chars would put é
    // before B. The key ab appears once, with the later value 8.
    EXPECT_EQ(store_->entries(),
              (Entries{{"", 6}, {"B", 4}, {"a", 5}, {"ab", 8}, {"b", 7}, {"z", 1}, {"é", 3}}));
}

TEST_P(StoreContractTest, HostileKeysAreOrdinaryKeys) {
    for (std::size_t i = 0; i < kHostileKeys.size(); ++i) {
        // Values start at 1 because 0 is also what an absent key reads; a key that was lost could
        // otherwise pass. Reading back waits for a second loop, so a key that overwrites another
        // shows up.
        store_->set_int(kHostileKeys[i], static_cast<std::int32_t>(i) + 1);
    }
    for (std::size_t i = 0; i < kHostileKeys.size(); ++i) {
        EXPECT_EQ(store_->get_int(kHostileKeys[i]), static_cast<std::int32_t>(i) + 1) << i;
    }
    // Equal counts mean that no two keys were merged. The list holds both nul and a key that
    // continues after an embedded NUL, which would collapse into one if a key were cut at the
    // first zero byte.
    EXPECT_EQ(store_->entries().size(), kHostileKeys.size());
    // A string_view without data is the empty key too.
    store_->set_int(std::string_view(), 99);
    // A default string_view has a null data pointer, and SQLite binds a null text pointer as NULL
    // rather than as an empty string. Reading 99 under the empty key and finding the count
    // unchanged shows that both forms name the same row.
    EXPECT_EQ(store_->get_int(""), 99);
    EXPECT_EQ(store_->entries().size(), kHostileKeys.size());
}

INSTANTIATE_TEST_SUITE_P(Stores, StoreContractTest,
                         testing::Values(StoreKind{"Memory",
                                                   [](const StoreDir&, Log&) {
                                                       return std::make_unique<MemoryStore>();
                                                   }},
                                         StoreKind{"Sqlite",
                                                   [](const StoreDir& dir, Log& log) {
                                                       return SqliteStore::open(dir.store(), log);
                                                   }}),
                         RowName());

// ---------------------------------------------------------------------------------------------
// What only the file-backed store promises.

// Forwards to the default VFS and counts syncs of WAL files, so a test can see what a commit
// forces to the disk without pulling the power.
class SyncCountingVfs {
  public:
    // Copies the default VFS and changes only its name, file size and open function, so the other
    // calls go straight to the real one. Build it before opening the store and destroy it after
    // the store has closed.
    SyncCountingVfs() {
        real_ = sqlite3_vfs_find(nullptr);
        vfs_ = *real_;
        vfs_.zName = "hr-sync-counting";
        // SQLite allocates this many bytes per open file: our record first, then the space the
        // real VFS wants. With a 16-byte File, the real one starts at byte 16.
        vfs_.szOsFile = static_cast<int>(sizeof(File)) + real_->szOsFile;
        vfs_.xOpen = &open;
        wal_syncs_ = 0;
        // The second argument makes this the default VFS, so a store that names no VFS is counted
        // without knowing it.
        sqlite3_vfs_register(&vfs_, 1);
    }
    // Registering the real VFS again with 1 makes it the default once more; after the
    // unregistering alone, which VFS becomes the default would be left open.
    ~SyncCountingVfs() {
        sqlite3_vfs_unregister(&vfs_);
        sqlite3_vfs_register(real_, 1);
    }
    SyncCountingVfs(const SyncCountingVfs&) = delete;
    SyncCountingVfs& operator=(const SyncCountingVfs&) = delete;

    int wal_syncs() const { return wal_syncs_; }

  private:
    struct File {
        // Must stay the first member: SQLite hands back a sqlite3_file pointer, and the casts to
        // File depend on both sharing one address.
        sqlite3_file base;
        bool is_wal;
    };
    // The real file lives right behind ours, in the space szOsFile asked for.
    static sqlite3_file* real(sqlite3_file* file) {
        return reinterpret_cast<sqlite3_file*>(reinterpret_cast<File*>(file) + 1);
    }
    static const sqlite3_io_methods* methods(sqlite3_file* file) { return real(file)->pMethods; }

    static int open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* out) {
        // SQLite calls xClose whenever pMethods is set, even after a failed open, so it has to be
        // null until the real open has decided.
        file->pMethods = nullptr;
        const int rc = real_->xOpen(real_, name, real(file), flags, out);
        // Follows the real file rather than the return code: if a failed open left something to
        // close, our table is installed and the close is passed on.
        if (real(file)->pMethods) file->pMethods = &kMethods;
        // SQLite marks the role of each file in the open flags, so the log is recognised without
        // looking at its name.
        reinterpret_cast<File*>(file)->is_wal = (flags & SQLITE_OPEN_WAL) != 0;
        return rc;
    }

    // The callbacks are plain function pointers with no object behind them, so the state is
    // static. Two instances at once would therefore share one counter and one registration.
    static inline sqlite3_vfs* real_ = nullptr;
    static inline sqlite3_vfs vfs_{};
    static inline int wal_syncs_ = 0;
    // The entries follow the field order of sqlite3_io_methods. Version 3 announces the
    // shared-memory calls that WAL uses and the two fetch calls, so the real file's table must
    // offer them too.
    static constexpr sqlite3_io_methods kMethods = {
        3,
        [](sqlite3_file* f) { return methods(f)->xClose(real(f)); },
        [](sqlite3_file* f, void* out, int n, sqlite3_int64 at) {
            return methods(f)->xRead(real(f), out, n, at);
        },
        [](sqlite3_file* f, const void* in, int n, sqlite3_int64 at) {
            return methods(f)->xWrite(real(f), in, n, at);
        },
        [](sqlite3_file* f, sqlite3_int64 size) { return methods(f)->xTruncate(real(f), size); },
        [](sqlite3_file* f, int flags) {
            // Counts the request before passing it on, whatever the real sync then returns.
            if (reinterpret_cast<File*>(f)->is_wal) ++wal_syncs_;
            return methods(f)->xSync(real(f), flags);
        },
        [](sqlite3_file* f, sqlite3_int64* size) { return methods(f)->xFileSize(real(f), size); },
        [](sqlite3_file* f, int lock) { return methods(f)->xLock(real(f), lock); },
        [](sqlite3_file* f, int lock) { return methods(f)->xUnlock(real(f), lock); },
        [](sqlite3_file* f, int* out) { return methods(f)->xCheckReservedLock(real(f), out); },
        [](sqlite3_file* f, int op, void* arg) {
            return methods(f)->xFileControl(real(f), op, arg);
        },
        [](sqlite3_file* f) { return methods(f)->xSectorSize(real(f)); },
        [](sqlite3_file* f) { return methods(f)->xDeviceCharacteristics(real(f)); },
        [](sqlite3_file* f, int page, int size, int extend, void volatile** out) {
            return methods(f)->xShmMap(real(f), page, size, extend, out);
        },
        [](sqlite3_file* f, int offset, int n, int flags) {
            return methods(f)->xShmLock(real(f), offset, n, flags);
        },
        [](sqlite3_file* f) { methods(f)->xShmBarrier(real(f)); },
        [](sqlite3_file* f, int remove) { return methods(f)->xShmUnmap(real(f), remove); },
        [](sqlite3_file* f, sqlite3_int64 at, int n, void** out) {
            return methods(f)->xFetch(real(f), at, n, out);
        },
        [](sqlite3_file* f, sqlite3_int64 at, void* page) {
            return methods(f)->xUnfetch(real(f), at, page);
        },
    };
};

// Power loss cannot be staged here, but what it needs can be seen: every set_int has forced
// the write-ahead log to the disk before it returns.
TEST(SqliteStoreTest, EverySetIntSyncsTheWalBeforeReturning) {
    StoreDir dir;
    Log log(false);
    SyncCountingVfs vfs;
    auto store = SqliteStore::open(dir.store(), log);
    for (std::int32_t i = 1; i <= 10; ++i) {
        const int before = vfs.wal_syncs();
        store->set_int("odometer", i);
        // The count may rise by more than one per write, so only an increase is required. A SQLite
        // connection in WAL mode with synchronous at NORMAL would commit without this sync and
        // fail here.
        EXPECT_GT(vfs.wal_syncs(), before) << "write " << i;
    }
    EXPECT_TRUE(error_lines(log).empty());
}

TEST(SqliteStoreTest, ValuesSurviveReopen) {
    const Entries values = {{"zero", 0},
                            {"minus_one", -1},
                            {"min", std::numeric_limits<std::int32_t>::min()},
                            {"max", std::numeric_limits<std::int32_t>::max()},
                            {"answer", 42}};
    StoreDir dir;
    Log log(false);
    {
        // Neither folder exists yet, so opening has to create both levels.
        auto store = SqliteStore::open(dir.path() / "nested" / "folder" / kSettingsFileName, log);
        // Written twice so the reopened file shows updates, not just first inserts.
        for (const auto& [key, value] : values)
            store->set_int(key, value ^ 0x5a5a);
        // The first pass stored a different number under each key, since XOR with a nonzero
        // constant changes any value: 0 became 23130. A reopened store that kept the first insert
        // would show those numbers.
        for (const auto& [key, value] : values)
            store->set_int(key, value);
    }
    auto store = SqliteStore::open(dir.path() / "nested" / "folder" / kSettingsFileName, log);
    for (const auto& [key, value] : values)
        EXPECT_EQ(store->get_int(key), value) << key;
    Entries sorted = values;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(store->entries(), sorted);
    EXPECT_TRUE(error_lines(log).empty());
}

TEST(SqliteStoreTest, HostileKeysSurviveReopenAndLeaveTheTableIntact) {
    StoreDir dir;
    Log log(false);
    {
        auto store = SqliteStore::open(dir.store(), log);
        for (std::size_t i = 0; i < kHostileKeys.size(); ++i) {
            store->set_int(kHostileKeys[i], -static_cast<std::int32_t>(i) - 1);
        }
    }
    // Fails if the table is gone, as it would be had the key containing DROP TABLE been run as
    // SQL.
    EXPECT_EQ(run_sql(dir.store(), "SELECT 1 FROM settings"), "");
    auto store = SqliteStore::open(dir.store(), log);
    for (std::size_t i = 0; i < kHostileKeys.size(); ++i) {
        EXPECT_EQ(store->get_int(kHostileKeys[i]), -static_cast<std::int32_t>(i) - 1) << i;
    }
    EXPECT_EQ(store->entries().size(), kHostileKeys.size());
    EXPECT_TRUE(error_lines(log).empty());
    EXPECT_TRUE(damaged_names(dir.path()).empty());
}

TEST(SqliteStoreTest, ZeroByteFileIsANewStoreNotDamage) {
    StoreDir dir;
    // SQLite itself takes a file of zero length for an empty database, so there is nothing here to
    // keep aside.
    write_bytes(dir.store(), "");
    Log log(false);
    {
        auto store = SqliteStore::open(dir.store(), log);
        EXPECT_TRUE(store->entries().empty());
        store->set_int("volume", 7);
    }
    EXPECT_EQ(SqliteStore::open(dir.store(), log)->get_int("volume"), 7);
    EXPECT_TRUE(error_lines(log).empty());
    EXPECT_TRUE(damaged_names(dir.path()).empty());
}

TEST(SqliteStoreTest, UncreatableFolderFallsBackToMemory) {
    StoreDir dir;
    // A regular file where a folder is needed makes the creation fail for root as well, which
    // withdrawn permissions would not.
    write_bytes(dir.path() / "blocker", "not a folder");
    Log log(false);
    const fs::path file = dir.path() / "blocker" / "data" / kSettingsFileName;
    auto store = SqliteStore::open(file, log);
    store->set_int("music", 3);
    store->set_int("Music", -4);
    EXPECT_EQ(store->get_int("music"), 3);
    EXPECT_EQ(store->entries(), (Entries{{"Music", -4}, {"music", 3}}));

    const auto errors = error_lines(log);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(file.string()), std::string::npos) << errors[0];
    EXPECT_EQ(file_names(dir.path()), std::vector<std::string>{"blocker"});
    EXPECT_EQ(read_bytes(dir.path() / "blocker"), "not a folder");
}

// Another program holding the file stands in for a full disk: its trigger refuses every write
// while the switch is on, and the store cannot tell the difference.
TEST(SqliteStoreTest, FailedWritesStayInMemoryAreLoggedOnceAndWrittenLater) {
    StoreDir dir;
    Log log(false);
    auto store = SqliteStore::open(dir.store(), log);
    store->set_int("a", 1);
    // The switch and the trigger live in the database file, so they bind the store's connection
    // although another one created them.
    ASSERT_EQ(run_sql(dir.store(),
                      "CREATE TABLE switch(on_ INTEGER); INSERT INTO switch VALUES(0);"
                      "CREATE TRIGGER refuse BEFORE INSERT ON settings "
                      "WHEN (SELECT on_ FROM switch) BEGIN SELECT RAISE(ABORT, 'disk full'); END"),
              "");
    // An ASSERT inside the lambda returns from the lambda alone. The test body goes on after a
    // failed switch.
    auto set_switch = [&](bool on) {
        ASSERT_EQ(
            run_sql(dir.store(), on ? "UPDATE switch SET on_ = 1" : "UPDATE switch SET on_ = 0"),
            "");
    };

    set_switch(true);
    store->set_int("a", 2);
    store->set_int("b", 3);
    EXPECT_EQ(store->get_int("a"), 2);
    EXPECT_EQ(store->get_int("b"), 3);
    auto errors = error_lines(log);
    // Two writes failed but one line was logged: a run of failures is reported at its start.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(dir.store().string()), std::string::npos) << errors[0];

    set_switch(false);
    // A write that succeeds also carries the values still waiting in memory, here a = 2 and b = 3.
    // The next one to succeed, e, does the same for d.
    store->set_int("c", 4);
    set_switch(true);
    store->set_int("d", 5);
    EXPECT_EQ(error_lines(log).size(), 2u) << "a failure after a success is news again";
    set_switch(false);
    store->set_int("e", 6);
    EXPECT_EQ(error_lines(log).size(), 2u);

    store.reset();
    // A second log, so the two expected errors above do not hide one from the reopening. The
    // entries then come from the file and include the values whose first write was refused.
    Log reopen_log(false);
    store = SqliteStore::open(dir.store(), reopen_log);
    EXPECT_EQ(store->entries(), (Entries{{"a", 2}, {"b", 3}, {"c", 4}, {"d", 5}, {"e", 6}}));
    EXPECT_TRUE(error_lines(reopen_log).empty());
}

TEST(SqliteStoreTest, WriteWaitsOutABriefLockByAnotherConnection) {
    StoreDir dir;
    Log log(false);
    auto store = SqliteStore::open(dir.store(), log);
    std::promise<void> locked;
    std::thread holder([&] {
        OtherConnection other(dir.store());
        // BEGIN IMMEDIATE takes the write lock at once instead of at the first change, so the lock
        // is held when the promise is set.
        EXPECT_EQ(other.run("BEGIN IMMEDIATE; INSERT INTO settings VALUES('other', 1)"), "");
        locked.set_value();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(other.run("COMMIT"), "");
    });
    // Without this wait the store could write before the other thread has the lock, and the test
    // would pass without any contention.
    locked.get_future().wait();
    // Arrives while the lock has up to 200 ms to go. The store has to wait longer than that before
    // it gives up, since no error may be logged.
    store->set_int("music", 5);
    holder.join();
    EXPECT_TRUE(error_lines(log).empty());
    store.reset();
    EXPECT_EQ(SqliteStore::open(dir.store(), log)->get_int("music"), 5);
}

// Another copy of the game holding the file is no damage: its file must stay where it is.
TEST(SqliteStoreTest, FileLockedByAnotherConnectionIsLeftAloneAndPlayGoesOnInMemory) {
    StoreDir dir;
    Log log(false);
    SqliteStore::open(dir.store(), log)->set_int("music", 5);
    OtherConnection other(dir.store());
    // In exclusive mode the connection keeps its lock after the insert has committed, until it is
    // closed at the end of the test.
    ASSERT_EQ(other.run("PRAGMA locking_mode=EXCLUSIVE; INSERT INTO settings VALUES('other', 1)"),
              "");

    auto store = SqliteStore::open(dir.store(), log);
    store->set_int("volume", 2);
    // The music value in the file is absent here: the store could not read the file and plays from
    // memory alone.
    EXPECT_EQ(store->entries(), (Entries{{"volume", 2}}));
    EXPECT_EQ(error_lines(log).size(), 1u);
    EXPECT_TRUE(damaged_names(dir.path()).empty());
}

// ---------------------------------------------------------------------------------------------
// A write that set_int acknowledged survives the process dying at any moment.

// Reads one acknowledgement; false at end of pipe.
bool read_ack(int fd, std::int32_t& value) {
    char* out = reinterpret_cast<char*>(&value);
    std::size_t got = 0;
    // A pipe may deliver fewer bytes than asked for, so the loop gathers a whole value. On false
    // the value may be partly overwritten and must not be used.
    while (got < sizeof value) {
        const ssize_t n = read(fd, out + got, sizeof value - got);
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

TEST(SqliteStoreKillTest, AcknowledgedWritesSurviveSigkill) {
    constexpr int kRounds = 40;
    StoreDir dir;
    // Kill points differ from run to run; the trace prints the seed with a failure so that the
    // same choices can be made again. The timing of the processes still varies.
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    std::int32_t stored = 0;
    int rounds_with_acks = 0;

    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(fds[0]);
            Log log(false);
            auto store = SqliteStore::open(dir.store(), log);
            // _exit skips destructors and exit handlers, which in this forked copy would remove
            // the parent's folder. The codes 2 and 3 tell a failed open from a failed
            // acknowledgement.
            if (!error_lines(log).empty()) _exit(2);
            for (std::int32_t value = store->get_int("k") + 1;; ++value) {
                // The value is sent only after set_int has returned, so one that reaches the
                // parent was acknowledged by the store. The loop has no end of its own; the parent
                // kills it.
                store->set_int("k", value);
                if (write(fds[1], &value, sizeof value) != sizeof value) _exit(3);
            }
        }
        // End of pipe comes only once each write end is closed. With the parent's copy open, the
        // draining loop below would wait forever after the kill.
        close(fds[1]);

        // Half the rounds kill after a number of acknowledgements, half after a delay that
        // may land while the child is still opening (or creating) the file.
        std::int32_t acked = stored;
        std::int32_t value = 0;
        if (round % 2 == 0) {
            const int wanted = std::uniform_int_distribution<int>(0, 24)(rng);
            for (int i = 0; i < wanted; ++i) {
                ASSERT_TRUE(read_ack(fds[0], value)) << "child died after " << i << " writes";
                acked = value;
            }
        } else {
            const int delay_us = std::uniform_int_distribution<int>(0, 4000)(rng);
            std::this_thread::sleep_for(std::chrono::microseconds(delay_us));
        }
        ASSERT_EQ(kill(pid, SIGKILL), 0);
        // Collects acknowledgements that were still in the pipe. If the parent had read 3 while
        // the child had sent 6, the file would hold 6 or 7, and the upper bound computed from 3
        // would wrongly fail.
        while (read_ack(fds[0], value))
            acked = value;
        close(fds[0]);
        int status = 0;
        // Waits until the child is gone, and its locks with it, before the file is opened again.
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // Any other ending means that the child stopped by itself, for instance with code 2, and
        // the round proved nothing about the kill.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
        if (acked != stored) ++rounds_with_acks;

        Log log(false);
        const std::int32_t previous = stored;
        // Becomes the starting point of the next round, so the 40 kills hit one file in turn and a
        // loss in an earlier round cannot be covered by a new file.
        stored = SqliteStore::open(dir.store(), log)->get_int("k");
        EXPECT_TRUE(error_lines(log).empty());
        ASSERT_TRUE(damaged_names(dir.path()).empty());
        // At most the one write in flight when the kill came can be on disk unacknowledged.
        ASSERT_GE(stored, acked) << "previous " << previous;
        ASSERT_LE(stored, acked + 1) << "previous " << previous;
    }
    // With no acknowledgements the bounds above hold almost by themselves, so at least 10 of the
    // 40 rounds must have seen one.
    EXPECT_GE(rounds_with_acks, kRounds / 4) << "the kills mostly missed the writing loop";
}

// ---------------------------------------------------------------------------------------------
// A damaged file is moved aside as it was, and a fresh store takes its place.

// A store the game created, filled past its first few pages.
void write_full_store(const fs::path& file) {
    Log log(false);
    // The store creates the table, so its layout is the real one; the temporary closes before the
    // rows are added by plain SQL.
    SqliteStore::open(file, log)->set_int("first", 1);
    ASSERT_EQ(
        run_sql(file,
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
                "INSERT INTO settings SELECT 'career.delivery.' || i, i FROM n"),
        "");
}

// Reads the big-endian page size at bytes 16 and 17 of the SQLite header: 0x10 0x00 gives 4096.
// The value 65536 does not fit in two bytes and is written as 1. The casts keep bytes above 0x7F
// from turning negative.
std::size_t page_size_of(const std::string& db) {
    const auto size = static_cast<std::size_t>(static_cast<unsigned char>(db[16]) << 8 |
                                               static_cast<unsigned char>(db[17]));
    return size == 1 ? 65536 : size;
}

// Keeps the first `kept` bytes of a real store and replaces the rest with garbage.
void garble_after(const fs::path& file, std::size_t kept) {
    const std::string db = read_bytes(file);
    // Makes sure that there is something to garble and that the subtraction below cannot wrap
    // around.
    ASSERT_GT(db.size(), kept);
    write_bytes(file, db.substr(0, kept) + random_bytes(db.size() - kept, 2));
}

struct DamageKind {
    const char* name;
    // Returns nothing because GoogleTest's ASSERT macros need a void function. Each maker gets a
    // path where no file exists yet.
    std::function<void(const fs::path&)> make;
};

const DamageKind kDamageKinds[] = {
    {"Garbage", [](const fs::path& f) { write_bytes(f, random_bytes(8192, 1)); }},
    {"HeaderThenGarbage",
     [](const fs::path& f) {
         write_full_store(f);
         // The first 100 bytes are the database header, so the file still identifies itself as
         // SQLite but its first page is unreadable.
         garble_after(f, 100);
     }},
    {"FirstPageThenGarbagePages",
     [](const fs::path& f) {
         write_full_store(f);
         // Keeps the schema on the first page intact, so the damage shows only when the pages
         // holding rows are read.
         garble_after(f, page_size_of(read_bytes(f)));
     }},
    // Reads fine; only the integrity check notices the tree does not account for every page.
    {"PageOutsideTheTree",
     [](const fs::path& f) {
         write_full_store(f);
         std::string db = read_bytes(f);
         // The header has to count the added page too. A file of 4 pages gives 5, which the loop
         // stores big-endian at bytes 28 to 31 as 0, 0, 0, 5; a zeroed page that belongs to no
         // table is then appended.
         const std::size_t pages = db.size() / page_size_of(db) + 1;
         for (int byte = 0; byte < 4; ++byte)
             db[28 + byte] = static_cast<char>(pages >> (24 - 8 * byte));
         write_bytes(f, db + std::string(page_size_of(db), '\0'));
     }},
    {"WrongColumns",
     [](const fs::path& f) {
         ASSERT_EQ(run_sql(f, "CREATE TABLE settings(x); INSERT INTO settings VALUES(1)"), "");
     }},
    // Would silently merge "music" and "Music".
    {"CaseBlindKeys",
     [](const fs::path& f) {
         ASSERT_EQ(run_sql(f,
                           "CREATE TABLE settings(key TEXT COLLATE NOCASE PRIMARY KEY NOT NULL, "
                           "value INTEGER NOT NULL) WITHOUT ROWID"),
                   "");
     }},
    {"ValueBeyondInt32",
     [](const fs::path& f) {
         write_full_store(f);
         // This is 2 to the power 32: narrowed to 32 bits it would silently read as 0, the value
         // of an absent key.
         ASSERT_EQ(run_sql(f, "INSERT INTO settings VALUES('big', 4294967296)"), "");
     }},
    {"TextValue",
     [](const fs::path& f) {
         write_full_store(f);
         // An ordinary SQLite column type is only a preference, so text that is no number is
         // stored as text even in an integer column.
         ASSERT_EQ(run_sql(f, "INSERT INTO settings VALUES('word', 'loud')"), "");
     }},
};

class DamagedStoreTest : public testing::TestWithParam<DamageKind> {};

TEST_P(DamagedStoreTest, IsMovedAsideIntactAndReplacedByAFreshStore) {
    StoreDir dir;
    // An ASSERT that fails inside a maker ends only the maker; this wrapper ends the test as well.
    ASSERT_NO_FATAL_FAILURE(GetParam().make(dir.store()));
    const std::string damaged = read_bytes(dir.store());
    // An empty file would be taken for a new store, and nothing would be moved aside.
    ASSERT_FALSE(damaged.empty());
    EnvGuard env;
    env.set("TZ", "HRT-5:30");  // local time far from UTC, which the kept name must not use

    Log log(false);
    const std::string before = utc_stamp(std::time(nullptr));
    {
        auto store = SqliteStore::open(dir.store(), log);
        const std::string after = utc_stamp(std::time(nullptr));
        EXPECT_TRUE(store->entries().empty());
        // One of the 300 rows that several makers wrote. The replacement starts empty even where
        // part of the old content could still be read.
        EXPECT_EQ(store->get_int("career.delivery.7"), 0);
        store->set_int("fresh", 11);

        const auto kept = damaged_names(dir.path());
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_TRUE(holds_bytes(dir.path() / kept[0], damaged));
        // "settings.sqlite3.damaged-" then a UTC stamp yyyymmddThhmmss taken during the open.
        const std::string prefix = "settings.sqlite3.damaged-";
        ASSERT_EQ(kept[0].rfind(prefix, 0), 0u) << kept[0];
        const std::string stamp = kept[0].substr(prefix.size());
        ASSERT_EQ(stamp.size(), 15u) << kept[0];
        for (std::size_t i = 0; i < stamp.size(); ++i) {
            if (i == 8) {
                EXPECT_EQ(stamp[i], 'T') << kept[0];
            } else {
                EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(stamp[i]))) << kept[0];
            }
        }
        // The stamps taken just before and after the open bracket the name. A local-time stamp
        // under the TZ set above would be five and a half hours ahead and fall outside.
        EXPECT_GE(stamp, before);
        EXPECT_LE(stamp, after);

        const auto errors = error_lines(log);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find(dir.store().string()), std::string::npos) << errors[0];
        EXPECT_NE(errors[0].find((dir.path() / kept[0]).string()), std::string::npos) << errors[0];
    }
    Log reopen_log(false);
    EXPECT_EQ(SqliteStore::open(dir.store(), reopen_log)->entries(), (Entries{{"fresh", 11}}));
    EXPECT_TRUE(error_lines(reopen_log).empty());
    // The second open found a sound file, so it moved nothing aside.
    EXPECT_EQ(damaged_names(dir.path()).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, DamagedStoreTest, testing::ValuesIn(kDamageKinds), RowName());

TEST(SqliteStoreTest, DamagedFileTakesItsCompanionsAlong) {
    StoreDir dir;
    const fs::path file = dir.store();
    const std::string main_bytes = random_bytes(8192, 3), wal_bytes = random_bytes(4096, 4);
    write_bytes(file, main_bytes);
    write_bytes(file.string() + "-wal", wal_bytes);
    write_bytes(file.string() + "-shm", random_bytes(32768, 5));

    Log log(false);
    auto store = SqliteStore::open(file, log);
    store->set_int("fresh", 1);
    const auto kept = damaged_names(dir.path());
    // The sorted names put the main file at 0, -shm at 1 and -wal at 2. The companions share the
    // main file's new base name, so SQLite would still find them beside it.
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_TRUE(holds_bytes(dir.path() / kept[0], main_bytes));
    EXPECT_EQ(kept[1], kept[0] + "-shm");  // only an index, which SQLite may rebuild on open
    EXPECT_EQ(kept[2], kept[0] + "-wal");
    EXPECT_TRUE(holds_bytes(dir.path() / kept[2], wal_bytes));
    EXPECT_EQ(error_lines(log).size(), 1u);
    store.reset();
    EXPECT_EQ(SqliteStore::open(file, log)->entries(), (Entries{{"fresh", 1}}));
    // The log is the same one as before, so a count still at 1 means that the reopening added no
    // error.
    EXPECT_EQ(error_lines(log).size(), 1u);
}

TEST(SqliteStoreTest, KeptNameGetsACounterWhenTaken) {
    StoreDir dir;
    const std::string garbage = random_bytes(8192, 6);
    write_bytes(dir.store(), garbage);
    // Taken for every second the open could fall in: the plain name, and "-2" through a
    // companion, so the first free name is "-3".
    std::vector<std::string> bases;
    for (std::time_t t = std::time(nullptr), end = t + 3; t <= end; ++t) {
        bases.push_back(std::string(kDamagedPrefix) + utc_stamp(t));
        write_bytes(dir.path() / bases.back(), "earlier");
        // Only a companion is taken here, not the -2 name itself. The store must check the
        // companion names too, or a later move could overwrite this one.
        write_bytes(dir.path() / (bases.back() + "-2-shm"), "earlier");
    }

    Log log(false);
    auto store = SqliteStore::open(dir.store(), log);
    const auto names = file_names(dir.path());
    std::vector<std::string> fresh;
    // Finds the newly kept file by content, since the earlier ones share its prefix. The result
    // can then be compared with the -3 name of each second that was prepared.
    std::copy_if(names.begin(), names.end(), std::back_inserter(fresh), [&](const auto& name) {
        return name.starts_with(kDamagedPrefix) && read_bytes(dir.path() / name) != "earlier";
    });
    ASSERT_EQ(fresh.size(), 1u);
    EXPECT_NE(std::find_if(bases.begin(), bases.end(),
                           [&](const auto& base) { return fresh[0] == base + "-3"; }),
              bases.end())
        << fresh[0];
    EXPECT_TRUE(holds_bytes(dir.path() / fresh[0], garbage));
    EXPECT_EQ(error_lines(log).size(), 1u);
}

// ---------------------------------------------------------------------------------------------

struct DataDirCase {
    const char* name;
    const char* xdg;   // nullptr: unset
    bool xdg_is_used;  // the value is then made absolute under the test's folder
};

class DefaultDataDirTest : public testing::TestWithParam<DataDirCase> {};

TEST_P(DefaultDataDirTest, FollowsXdgDataHome) {
    StoreDir home;
    // The name is read only when it will be used; building a path from the null pointer of the
    // Unset row would be undefined.
    const fs::path xdg = GetParam().xdg_is_used ? home.path() / GetParam().xdg : fs::path();
    EnvGuard env;
    env.set("HOME", home.path().c_str());
    env.set("XDG_DATA_HOME", GetParam().xdg_is_used ? xdg.c_str() : GetParam().xdg);
    // An empty or relative XDG_DATA_HOME counts as unset, so those rows expect the folder under
    // HOME.
    const fs::path expected =
        GetParam().xdg_is_used ? xdg / "haulroad" : home.path() / ".local" / "share" / "haulroad";
    EXPECT_EQ(default_data_dir(), expected);
    // Asking for the folder only works out its path; creating it is left to opening a store.
    EXPECT_FALSE(fs::exists(expected));
}

INSTANTIATE_TEST_SUITE_P(Env, DefaultDataDirTest,
                         testing::Values(DataDirCase{"Unset", nullptr, false},
                                         DataDirCase{"Empty", "", false},
                                         DataDirCase{"Relative", "rel/dir", false},
                                         DataDirCase{"Absolute", "xdgtest", true}),
                         RowName());

TEST(DefaultDataDirTest, WithoutHomeUsesThePasswordDatabase) {
    const passwd* pw = getpwuid(getuid());
    // Copied into a path at once, because getpwuid returns static storage that a later call may
    // overwrite. Without an entry, or with an empty home in it, the expected answer is an empty
    // path.
    const fs::path expected = pw && pw->pw_dir && *pw->pw_dir
                                  ? fs::path(pw->pw_dir) / ".local/share/haulroad"
                                  : fs::path();
    // The cast gives both list elements the type const char*; a bare nullptr beside a string
    // literal would leave the loop without a common element type.
    for (const char* home : {static_cast<const char*>(nullptr), ""}) {
        EnvGuard env;
        env.set("HOME", home);
        env.set("XDG_DATA_HOME", nullptr);
        EXPECT_EQ(default_data_dir(), expected) << (home ? "empty HOME" : "unset HOME");
    }
}

}  // namespace
}  // namespace hr
