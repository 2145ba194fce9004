// The settings store when its storage fails: a full disk, a read-only file, folder or mount, a
// WAL that is not its own. None of them is damage: the file stays where it is, what can be read
// of it is played with, one line says what is wrong, and the saved progress is still there at
// the next normal start.
//
// Each case runs its store in a child process, where it may lower a limit, give up root or
// mount a file system of its own without touching the tests around it.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/settings_store.hpp"
#include "support/temp_dir.hpp"

namespace hr {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Entries = std::vector<std::pair<std::string, std::int32_t>>;

// What the player had saved before the storage failed.
const Entries kProgress = {{"D_LevelUnlockNumber", 4}, {"T2", 1}, {"TotalCoins", 5200}};

void save_progress(const fs::path& file) {
    Log log(false);
    auto store = SqliteStore::open(file, log);
    for (const auto& [key, value] : kProgress)
        store->set_int(key, value);
}

std::vector<std::string> store_errors(const Log& log) {
    std::vector<std::string> out;
    for (const Log::Line& line : log.peek()) {
        if (line.level == Log::Level::Error) out.push_back(line.text);
    }
    return out;
}

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(dir))
        out.push_back(entry.path().filename());
    std::sort(out.begin(), out.end());
    return out;
}

std::string bytes_of(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What one start of the store saw: its error lines and its entries.
json start_of(const fs::path& file, const std::function<void(SettingsStore&)>& play = {}) {
    Log log(false);
    auto store = SqliteStore::open(file, log);
    json entries = json::object();
    for (const auto& [key, value] : store->entries())
        entries[key] = value;
    if (play) play(*store);
    return {{"errors", store_errors(log)}, {"entries", entries}};
}

json entries_json(const Entries& entries) {
    json out = json::object();
    for (const auto& [key, value] : entries)
        out[key] = value;
    return out;
}

// Runs `body` in a child process and returns the JSON it returns. A child that cannot report
// (it died) gives {"died": status}.
json in_child(const std::function<json()>& body) {
    int fds[2];
    if (pipe(fds) != 0) return {{"died", "no pipe"}};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        json out;
        try {
            out = body();
        } catch (const std::exception& e) {
            out = {{"died", e.what()}};
        }
        const std::string text = out.dump(-1, ' ', false, json::error_handler_t::replace);
        std::size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = write(fds[1], text.data() + done, text.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        _exit(0);
    }
    close(fds[1]);
    std::string text;
    char chunk[4096];
    ssize_t n;
    while ((n = read(fds[0], chunk, sizeof chunk)) > 0)
        text.append(chunk, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || text.empty()) return {{"died", status}};
    return json::parse(text);
}

// In a child: from here on, file permissions hold for it (root passes them all).
bool give_up_root() {
    if (geteuid() != 0) return true;
    constexpr uid_t kNobody = 65534;
    return setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 && setuid(kNobody) == 0;
}

// In a child: a mount namespace of its own, so whatever it mounts goes with it. Root has one
// for the asking; anyone else by way of a user namespace, where the kernel allows those.
std::string own_mount_namespace() {
    if (unshare(CLONE_NEWNS) != 0) {
        const uid_t uid = getuid();
        const gid_t gid = getgid();
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return std::string("no mount namespace to be had: ") + std::strerror(errno);
        std::ofstream("/proc/self/setgroups") << "deny";
        std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
        std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
    }
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("cannot make the mounts private: ") + std::strerror(errno);
    return {};
}

// Writes to `dir` until its file system is full.
void fill_up(const fs::path& dir) {
    const int fd = ::open((dir / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const std::vector<char> block(4096, 'x');
    while (fd >= 0 && ::write(fd, block.data(), block.size()) > 0) {
    }
    if (fd >= 0) ::close(fd);
}

// What every case must show: at the failing start, no file renamed or removed, one line naming
// the file and saying that progress is not saved, and the saved progress played with (where it
// can be read); at the next normal start, the progress is all there and nothing is said.
void expect_kept(const json& failing, const fs::path& file, bool readable = true) {
    ASSERT_FALSE(failing.contains("died")) << failing.dump();
    ASSERT_FALSE(failing.contains("skip")) << failing.dump();
    const auto& errors = failing["errors"];
    ASSERT_EQ(errors.size(), 1u) << failing.dump();
    const std::string line = errors[0];
    EXPECT_NE(line.find(file.string()), std::string::npos) << line;
    EXPECT_NE(line.find("progress will not be saved this run"), std::string::npos) << line;
    EXPECT_EQ(line.find("damaged"), std::string::npos) << line;
    if (readable) {
        EXPECT_EQ(failing["entries"], entries_json(kProgress)) << line;
    }
}

void expect_next_start_has_the_progress(const fs::path& file) {
    const json next = start_of(file);
    EXPECT_TRUE(next["errors"].empty()) << next.dump();
    EXPECT_EQ(next["entries"], entries_json(kProgress));
}

// Nothing renamed or removed: the store is there and nothing was put aside (SQLite's own index
// beside it may be).
void expect_nothing_moved(const json& names) {
    bool store = false;
    for (const std::string name : names) {
        store = store || name == kSettingsFileName;
        EXPECT_NE(name.rfind(std::string(kSettingsFileName) + ".", 0), 0u) << names.dump();
    }
    EXPECT_TRUE(store) << names.dump();
}

// The child lowers its largest file size below what SQLite needs for its index beside the
// store, which it meets as a full disk meets it; runs everywhere.
TEST(StoreStorage, AFullDiskKeepsTheProgressAndSavesItOnceThereIsRoom) {
    test::TempDir dir;
    const fs::path file = dir.path / kSettingsFileName;
    save_progress(file);
    const json run = in_child([&] {
        signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead of ending the process
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        const rlimit full{static_cast<rlim_t>(fs::file_size(file)), limit.rlim_max};
        setrlimit(RLIMIT_FSIZE, &full);
        json out = start_of(file, [&](SettingsStore& store) {
            store.set_int("TotalCoins", 5900);  // not saved yet
            setrlimit(RLIMIT_FSIZE, &limit);    // room again
            store.set_int("Level", 3);          // tries the file again: both are saved
        });
        out["names"] = names_in(dir.path);
        return out;
    });
    expect_kept(run, file);
    expect_nothing_moved(run["names"]);
    const json next = start_of(file);
    EXPECT_TRUE(next["errors"].empty()) << next.dump();
    EXPECT_EQ(
        next["entries"],
        entries_json({{"D_LevelUnlockNumber", 4}, {"Level", 3}, {"T2", 1}, {"TotalCoins", 5900}}));
}

// The same on a real full disk: a small tmpfs of the child's own, where it may mount one.
TEST(StoreStorage, AFullTmpfsKeepsTheProgressAndSavesItOnceThereIsRoom) {
    test::TempDir dir;
    const fs::path file = dir.path / kSettingsFileName;
    const json run = in_child([&]() -> json {
        if (const std::string why = own_mount_namespace(); !why.empty()) return {{"skip", why}};
        if (mount("tmpfs", dir.path.c_str(), "tmpfs", 0, "size=256k") != 0)
            return {{"skip", std::string("cannot mount a tmpfs: ") + std::strerror(errno)}};
        save_progress(file);
        fill_up(dir.path);
        json out = start_of(file, [&](SettingsStore& store) {
            store.set_int("TotalCoins", 5900);
            fs::remove(dir.path / "filler");
            store.set_int("Level", 3);
        });
        out["names"] = names_in(dir.path);
        out["next"] = start_of(file);
        return out;
    });
    if (run.contains("skip")) GTEST_SKIP() << run["skip"].get<std::string>();
    expect_kept(run, file);
    expect_nothing_moved(run["names"]);
    EXPECT_TRUE(run["next"]["errors"].empty()) << run.dump();
    EXPECT_EQ(
        run["next"]["entries"],
        entries_json({{"D_LevelUnlockNumber", 4}, {"Level", 3}, {"T2", 1}, {"TotalCoins", 5900}}));
}

struct ReadOnlyCase {
    const char* name;
    fs::perms file;
    fs::perms folder;
    bool mount_read_only;
    friend void PrintTo(const ReadOnlyCase& c, std::ostream* os) { *os << c.name; }
};

class StoreReadOnly : public testing::TestWithParam<ReadOnlyCase> {};

TEST_P(StoreReadOnly, KeepsTheFileWhereItIsAndPlaysWithItsProgress) {
    const ReadOnlyCase& c = GetParam();
    test::TempDir dir;
    const fs::path file = dir.path / kSettingsFileName;
    save_progress(file);
    const std::string before = bytes_of(file);
    fs::permissions(file, c.file);
    fs::permissions(dir.path, c.folder);
    const json run = in_child([&]() -> json {
        if (c.mount_read_only) {
            if (const std::string why = own_mount_namespace(); !why.empty()) return {{"skip", why}};
            if (mount(dir.path.c_str(), dir.path.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
                mount(nullptr, dir.path.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                      nullptr) != 0) {
                return {{"skip", std::string("cannot mount read-only: ") + std::strerror(errno)}};
            }
        } else if (!give_up_root()) {
            return {{"died", "cannot give up root"}};
        }
        json out = start_of(file, [](SettingsStore& store) { store.set_int("TotalCoins", 1); });
        out["names"] = names_in(dir.path);
        return out;
    });
    fs::permissions(dir.path, fs::perms::owner_all);
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    if (run.contains("skip")) GTEST_SKIP() << run["skip"].get<std::string>();
    expect_kept(run, file);
    expect_nothing_moved(run["names"]);
    EXPECT_EQ(bytes_of(file), before);
    expect_next_start_has_the_progress(file);
}

constexpr auto kReadable = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
constexpr auto kOpenFolder = fs::perms::all;
constexpr auto kClosedFolder = fs::perms::owner_read | fs::perms::owner_exec |
                               fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec;

INSTANTIATE_TEST_SUITE_P(
    Storage, StoreReadOnly,
    testing::Values(
        ReadOnlyCase{"ReadOnlyFile", kReadable, kOpenFolder, false},
        ReadOnlyCase{"ReadOnlyFolder", kReadable | fs::perms::owner_write, kClosedFolder, false},
        ReadOnlyCase{"ReadOnlyMount", kReadable | fs::perms::owner_write, kOpenFolder, true}),
    [](const testing::TestParamInfo<ReadOnlyCase>& row) { return std::string(row.param.name); });

// A WAL beside the store that another store left (a backup restored beside it, a copy from
// another device) must not replace the store's pages: it is moved aside, kept as it was.
TEST(StoreStorage, AForeignWalIsMovedAsideAndTheProgressStays) {
    test::TempDir dir, other;
    const fs::path file = dir.path / kSettingsFileName;
    save_progress(file);
    // The other store's WAL while it is open, as a crash would leave it.
    Log log(false);
    auto foreign = SqliteStore::open(other.path / kSettingsFileName, log);
    foreign->set_int("TotalCoins", 0);
    foreign->set_int("T2", 0);
    const std::string wal = bytes_of(other.path / (std::string(kSettingsFileName) + "-wal"));
    ASSERT_FALSE(wal.empty());
    foreign.reset();
    std::ofstream(file.string() + "-wal", std::ios::binary) << wal;

    const json first = start_of(file);
    ASSERT_EQ(first["errors"].size(), 1u) << first.dump();
    const std::string line = first["errors"][0];
    EXPECT_NE(line.find(file.string() + "-wal is not the store's own WAL"), std::string::npos)
        << line;
    EXPECT_EQ(first["entries"], entries_json(kProgress));
    const auto names = names_in(dir.path);
    std::vector<std::string> kept;
    for (const std::string& name : names) {
        if (name.rfind(std::string(kSettingsFileName) + ".foreign-wal-", 0) == 0)
            kept.push_back(name);
    }
    ASSERT_EQ(kept.size(), 1u) << json(names).dump();
    EXPECT_NE(line.find((dir.path / kept[0]).string()), std::string::npos) << line;
    EXPECT_EQ(bytes_of(dir.path / kept[0]), wal) << "kept as it was";
    expect_next_start_has_the_progress(file);
}

}  // namespace
}  // namespace hr
