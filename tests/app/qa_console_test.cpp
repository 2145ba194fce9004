// The headless runner as QA and the end-to-end tests use it: the console in-process, and the real
// program in a child process.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

#include "app/game.hpp"
#include "app/game_console.hpp"
#include "engine/settings_store.hpp"
#include "state/progress.hpp"
#include "support/temp_dir.hpp"
#include "support/test_world.hpp"

namespace hr {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::TempDir;

// Runs the headless game in two ways. ConsoleRun builds a Game and its QaConsole in this process
// and feeds them scripts through string streams, which leaves the store, audio, input and log open
// to direct checks. run_program starts the real binary through the shell with files for its input
// and output, to check exit codes and what lasts from one run to the next. Both print one JSON
// value per line, and lines_of parses them; a line that is not valid JSON throws and so fails the
// test.
std::vector<json> lines_of(const std::string& out) {
    std::vector<json> v;
    std::istringstream ss(out);
    std::string line;
    while (std::getline(ss, line)) {
        if (!line.empty()) v.push_back(json::parse(line));
    }
    return v;
}

// Members are destroyed in reverse order, so the console goes before the game it drives and the
// stream it prints to, and the data folder goes last. `more` lets a test register extra components
// before the first scene opens.
struct ConsoleRun {
    TempDir dir;
    std::ostringstream out;
    std::unique_ptr<Game> game;
    std::unique_ptr<QaConsole> console;
    explicit ConsoleRun(const std::string& scene = "",
                        const std::function<void(ComponentRegistry&)>& more = {}) {
        Options o;
        o.headless = true;
        o.assets = HR_TEST_DATA_DIR;
        o.data_dir = dir.path.string();
        o.scene = scene;
        o.device_memory_mb = 3000;
        game = std::make_unique<Game>(o, "haulroad", more);
        // An ASSERT cannot be used in a constructor, since it returns from the function, so a
        // failure is recorded here and construction goes on.
        EXPECT_TRUE(game->open_first_scene());
        console = make_game_console(*game, out);
    }
    // The output stream is never cleared, so the result holds each line printed since this
    // ConsoleRun was built. After a second call, a test has to index past the earlier lines or
    // take the last one.
    std::vector<json> run(const std::string& script) {
        std::istringstream in(script);
        console->run(in);
        return lines_of(out.str());
    }
};

TEST(QaConsole, WaitAdvancesWholeFramesAndStateReportsTheGame) {
    ConsoleRun r;
    // Only the two state commands print. At 60 frames a second, wait 3 is 180 frames, and the two
    // extra frames make 182.
    auto lines = r.run("wait 3\nstate\nframes 2\nstore TotalCoins 250\nstate\n");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["scene"], "Sample");
    EXPECT_EQ(lines[0]["frame"], 180);
    EXPECT_NEAR(lines[0]["time"].get<double>(), 3.0, 1e-6);
    EXPECT_EQ(lines[1]["frame"], 182);
    EXPECT_EQ(lines[1]["store"], json({{"TotalCoins", 250}}));
    EXPECT_EQ(lines[1]["device_memory_mb"], 3000);
    EXPECT_EQ(lines[1]["fields"]["AudioSource"]["clip"], "click");
    EXPECT_EQ(lines[1]["flags"].size(), 7u);
    EXPECT_EQ(lines[1]["flags"]["Main_Manager.MainMenuCheck"], false);
    EXPECT_EQ(r.game->store().get_int("TotalCoins"), 250) << "written through to the store";
}

TEST(QaConsole, FlagsAreReportedAsTheyStand) {
    // The flags are static and shared by all tests in the process, so values left by an earlier
    // test are cleared first.
    reset_all_flags();
    ConsoleRun r;
    AdServiceFlags::Coin100Done = true;
    auto lines = r.run("state\n");
    // Reset before the checks, because a failing ASSERT returns at once and would leave the flag
    // set for later tests.
    reset_all_flags();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["flags"]["Coin100Done"], true);
    EXPECT_EQ(lines[0]["flags"]["SkipAD_Done"], false);
}

TEST(QaConsole, EachBadCommandPrintsOneErrorAndTheRunGoesOn) {
    // Besides missing and malformed arguments, some entries sit just past a limit: 1921 is one
    // beyond the screen's width of 1920, and 2147483648 is one more than a signed 32-bit integer
    // holds. The handler in "press stop" exists, but its button is on a hidden panel.
    const char* bad[] = {
        "bogus",
        "frames",
        "frames -1",
        "frames 1.5",
        "wait soon",
        "wait -2",
        "wait nan",
        "press",
        "press StopBtn",
        "press stop",
        "tap",
        "tap 10",
        "tap 10 twenty",
        "tap 1921 10",
        "tap -1 10",
        "key",
        "key Sideways",
        "key right",
        "store TotalCoins",
        "store TotalCoins 1e3",
        "store K 2147483648",
        "state now",
    };
    for (const char* cmd : bad) {
        ConsoleRun r;
        // The valid commands after the bad one show that the run survives: one error line, then a
        // state line at frame 1.
        auto lines = r.run(std::string(cmd) + "\nframes 1\nstate\n");
        ASSERT_EQ(lines.size(), 2u) << cmd;
        EXPECT_TRUE(lines[0].contains("error")) << cmd;
        EXPECT_EQ(lines[1]["frame"], 1) << cmd << ": the run did not go on";
        EXPECT_TRUE(lines[1]["store"].empty()) << cmd;
    }
}

// A script cannot hold the run for longer than a day of game time, by frames as by seconds.
TEST(QaConsole, FramesAndWaitAreBoundedToADay) {
    // A day is 60 * 86400 = 5184000 frames, so the first entry is one frame over.
    // 9223372036854775808 is 2^63, one more than a signed 64-bit integer holds, and must be
    // refused rather than wrap round.
    for (const char* cmd : {"frames 5184001", "frames 99999999999", "frames 9223372036854775808",
                            "wait 86400.5", "wait 1e300"}) {
        ConsoleRun r;
        auto lines = r.run(std::string(cmd) + "\nstate\n");
        ASSERT_EQ(lines.size(), 2u) << cmd;
        EXPECT_TRUE(lines[0].contains("error")) << cmd;
        // Frame 0 shows that the command was refused outright, not shortened to the limit.
        EXPECT_EQ(lines[1]["frame"], 0) << cmd;
    }
}

// Console output is JSON, which is UTF-8; whatever bytes reach it must not end the run: a typed
// line, a key kept by an earlier run, the data folder's path, a scene file's parse error.
TEST(QaConsole, BytesThatAreNotUtf8AreReplacedAndKeysMustBePlainAscii) {
    const std::string long_key(65, 'k');
    // Not all of these are broken UTF-8: "caf\xc3\xa9" is well formed but not ASCII, \x01 is a
    // control character, and the long key is one character over the limit of 64. \xc0\x80 is an
    // overlong form that UTF-8 forbids.
    const std::string typed[] = {
        "bo\xffgus",           "press \xff\xfe", "down caf\xe9",     "store \xff 1",
        "store caf\xc3\xa9 1", "store K\x01 1",  "store \xc0\x80 1", "store " + long_key + " 1",
    };
    for (const std::string& cmd : typed) {
        ConsoleRun r;
        auto lines = r.run(cmd + "\nframes 1\nstate\n");
        ASSERT_EQ(lines.size(), 2u) << cmd;
        EXPECT_TRUE(lines[0].contains("error")) << cmd;
        EXPECT_EQ(lines[1]["frame"], 1) << cmd << ": the run did not go on";
        EXPECT_TRUE(lines[1]["store"].empty()) << cmd;
    }
    {
        ConsoleRun r;
        // A store command that succeeds prints nothing, so the state line is the only output.
        auto lines = r.run("store " + std::string(64, 'k') + " 3\nstore ~Total_Coins.2 4\nstate\n");
        ASSERT_EQ(lines.size(), 1u) << "keys of printable ASCII up to 64 characters are taken";
        EXPECT_EQ(lines[0]["store"].size(), 2u);
    }

    const std::string replaced = "\xef\xbf\xbd";  // U+FFFD
    TempDir data;
    {
        Log log(false);
        // Written straight to the store, because the console would refuse such a key. The literal
        // is split because a hex escape takes in as many hex digits as follow, and the C of Coins
        // is one.
        SqliteStore::open(data.path / kSettingsFileName, log)
            ->set_int(
                "\xff\xfe"
                "Coins",
                5);
    }
    // The data folder asked for below lies under this plain file, so it cannot be created, and the
    // logged error has to print a path with a raw byte in it.
    const fs::path blocked = data.path / "blocked\xff";
    std::ofstream(blocked) << "a file where a folder should be";
    TempDir assets;
    fs::create_directories(assets.path / "scenes");
    // The build list names only the scene whose file holds the bad bytes, so opening the first
    // scene must run into the parse error.
    std::ofstream(assets.path / "scenes" / "build.json") << R"({"scenes": ["Bad"]})";
    std::ofstream(assets.path / "scenes" / "Bad.json") << "{\"objects\": [\"\xfe\xff\"]}";

    struct Start {
        const char* name;
        fs::path data_dir;
        fs::path assets;
        std::string expected;  // in the store or the log, as printed
    };
    // Each bad byte is replaced by itself: the two in front of Coins become two replacement
    // characters.
    const Start starts[] = {
        {"KeptKey", data.path, HR_TEST_DATA_DIR, replaced + replaced + "Coins"},
        {"DataFolder", blocked / "sub", HR_TEST_DATA_DIR, "blocked" + replaced},
        {"SceneParseError", data.path, assets.path, replaced},
    };
    for (const Start& s : starts) {
        Options o;
        o.headless = true;
        o.assets = s.assets.string();
        o.data_dir = s.data_dir.string();
        Game game(o, "haulroad");
        // The result is not checked, because the broken scene cannot load; the console must still
        // answer state after that.
        game.open_first_scene();
        std::ostringstream out;
        auto console = make_game_console(game, out);
        std::istringstream in("state\n");
        console->run(in);
        const auto lines = lines_of(out.str());
        ASSERT_EQ(lines.size(), 1u) << s.name;
        EXPECT_NE(out.str().find(s.expected), std::string::npos) << s.name << ": " << out.str();
    }
}

TEST(QaConsole, PressCallsTheHandlerOfAShownButtonOnly) {
    ConsoleRun r;
    // A press that works prints nothing, so the two lines are the error for the hidden button and
    // the state.
    auto lines = r.run("frames 1\npress play\npress stop\nstate\n");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["error"], "no shown button is bound to 'stop'") << "its panel is hidden";
    // The cast relies on a headless game using SilentAudio, which counts plays instead of making
    // sound.
    EXPECT_EQ(static_cast<SilentAudio&>(r.game->audio()).plays_of("click"), 1);
}

TEST(QaConsole, QuitEndsTheRunAndLogLinesAreReportedOnce) {
    ConsoleRun r;
    r.game->log().error("first");
    // The error was logged directly, not by a command, and goes out with the first state only. The
    // state after quit must not run, which leaves two lines.
    auto lines = r.run("state\nstate\nquit\nstate\n");
    ASSERT_EQ(lines.size(), 2u);
    ASSERT_EQ(lines[0]["log"].size(), 1u);
    EXPECT_EQ(lines[0]["log"][0]["text"], "first");
    EXPECT_TRUE(lines[1]["log"].empty());
}

// ---- The real program ----

struct Program {
    int exit_code;
    std::string out;
    std::string err;
};

// Blocks until the child ends, then returns everything it printed. Paths and arguments are put in
// single quotes for the shell, so spaces survive, but an argument must not contain a single quote
// itself. The input and output files live in a folder of their own, apart from the game's data
// folder.
Program run_program(const std::vector<std::string>& args, const std::string& script) {
    TempDir io;
    const fs::path in = io.path / "in.txt", out = io.path / "out.txt", err = io.path / "err.txt";
    std::ofstream(in) << script;
    std::string cmd = std::string("'") + HR_HAULROAD_BIN + "'";
    for (auto& a : args)
        cmd += " '" + a + "'";
    cmd += " < '" + in.string() + "' > '" + out.string() + "' 2> '" + err.string() + "'";
    const int status = std::system(cmd.c_str());
    auto slurp = [](const fs::path& p) {
        std::ifstream f(p);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    };
    // A child ended by a signal has no exit code and is given -1, which no test here expects.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(out), slurp(err)};
}

// The caller owns the data folder, so two runs given the same one share the saved progress.
std::vector<std::string> headless_args(const TempDir& data) {
    return {"--headless", "--assets", HR_TEST_DATA_DIR, "--data-dir", data.path.string()};
}

TEST(Program, ProgressWrittenInOneRunIsThereInTheNext) {
    TempDir data;
    Program first = run_program(headless_args(data), "store TotalCoins 1200\nstore T2 1\nquit\n");
    ASSERT_EQ(first.exit_code, 0) << first.err;
    // A new process with the same data folder: the values can only have come from disk.
    Program second = run_program(headless_args(data), "state\n");
    ASSERT_EQ(second.exit_code, 0) << second.err;
    auto lines = lines_of(second.out);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["store"], json({{"T2", 1}, {"TotalCoins", 1200}}));
}

TEST(Program, AGarbageStoreFileStartsTheGameWithAnEmptyStoreAndIsKeptAside) {
    TempDir data;
    std::vector<char> garbage(8192);
    // The fixed seed gives the same garbage on every run, so a failure can be repeated.
    std::mt19937 rng(1234);
    for (char& c : garbage)
        c = static_cast<char>(rng());
    std::ofstream(data.path / kSettingsFileName, std::ios::binary).write(garbage.data(), 8192);

    Program p = run_program(headless_args(data), "frames 2\nstate\nstore Level 4\nstate\n");
    ASSERT_EQ(p.exit_code, 0) << p.err;
    auto lines = lines_of(p.out);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0]["store"].empty());
    EXPECT_EQ(lines[0]["scene"], "Sample") << "the game started";
    // Exactly one error is wanted: silence would hide the loss of the store, and more would repeat
    // it.
    int error_lines = 0;
    for (auto& l : lines[0]["log"])
        error_lines += l["level"] == "error";
    EXPECT_EQ(error_lines, 1);
    EXPECT_EQ(lines[1]["store"]["Level"], 4);

    int kept = 0;
    for (auto& entry : fs::directory_iterator(data.path)) {
        const std::string name = entry.path().filename().string();
        // Other files in the folder, such as the new store, are passed over; only names starting
        // with the damaged prefix count.
        if (name.rfind(std::string(kSettingsFileName) + ".damaged-", 0) != 0) continue;
        ++kept;
        std::ifstream f(entry.path(), std::ios::binary);
        // The extra parentheses around the first iterator are needed: without them the line could
        // be read as declaring a function.
        std::vector<char> back((std::istreambuf_iterator<char>(f)), {});
        EXPECT_EQ(back, garbage) << "the damaged file is kept as it was";
    }
    EXPECT_EQ(kept, 1);
}

TEST(Program, CommandLineMistakesAreRefusedWithUsage) {
    for (const char* bad :
         {"--frobnicate", "--device-memory", "--device-memory lots", "--seed -"}) {
        std::vector<std::string> args;
        // Each entry is split at its spaces into separate arguments, so "--device-memory lots"
        // arrives as an option and its value.
        std::istringstream ss(bad);
        std::string w;
        while (ss >> w)
            args.push_back(w);
        Program p = run_program(args, "");
        EXPECT_EQ(p.exit_code, 2) << bad;
        EXPECT_NE(p.err.find("usage:"), std::string::npos) << bad;
    }
}

TEST(Program, AnUnknownFirstSceneFailsToStart) {
    TempDir data;
    auto args = headless_args(data);
    // Joined to the scenes folder, this path would lead back to the Sample scene's real file, so
    // the refusal shows that a scene name is not simply used as a path.
    args.insert(args.end(), {"--scene", "../scenes/Sample"});
    Program p = run_program(args, "state\n");
    EXPECT_EQ(p.exit_code, 1);
    EXPECT_TRUE(p.out.empty());
}

TEST(QaConsole, DownAndUpHoldAButtonAndLetGoOfWhatAFingerHolds) {
    ConsoleRun r("Horn", test::register_test_components);
    const auto horn = [](const json& state) { return state["fields"]["Horn"]; };
    // Four lines come out: two states, then an error for the handler that nothing is bound to and
    // one for the missing name.
    auto lines = r.run(
        "down horn_pointer_down\nframes 30\nstate\nup horn_pointer_up\nstate\n"
        "down nothing_bound\nup\n");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(horn(lines[0])["sounding"], true) << "held down, it sounds as long as it is held";
    EXPECT_EQ(horn(lines[0])["presses"], 1);
    EXPECT_EQ(horn(lines[1])["sounding"], false);
    EXPECT_EQ(horn(lines[1])["releases"], 1);
    EXPECT_TRUE(lines[2].contains("error")) << "no shown button is bound to it";
    EXPECT_TRUE(lines[3].contains("error")) << "a handler name is needed";

    // A finger on the button holds it; the console lets go of it, and the finger still resting
    // there does not sound it again.
    const glm::vec2 on_button{1920 - 200, 1080 - 200};
    // The touch is put straight into the game's input and stays there until the test clears it,
    // like a finger left resting on the button.
    r.game->input().touches.push_back({7, on_button, true});
    lines = r.run("frames 1\nstate\nup horn_pointer_up\nframes 10\nstate\n");
    // Four lines are left from the first run, so the two new states are at 4 and 5.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(horn(lines[4])["sounding"], true);
    EXPECT_EQ(horn(lines[4])["presses"], 2);
    EXPECT_EQ(horn(lines[5])["sounding"], false);
    EXPECT_EQ(horn(lines[5])["presses"], 2);

    // The reverse: held by the console, let go by a finger that lifts off it.
    r.game->input().touches.clear();
    // The frame before down lets the game see that the finger has gone, so the console's press is
    // a new one, the third.
    lines = r.run("frames 1\ndown horn_pointer_down\nframes 1\n");
    r.game->input().touches.push_back({8, on_button, true});
    lines = r.run("frames 5\nstate\n");
    EXPECT_EQ(horn(lines.back())["sounding"], true);
    EXPECT_EQ(horn(lines.back())["presses"], 3) << "one press: the finger joined a held button";
    r.game->input().touches.clear();
    lines = r.run("frames 1\nstate\n");
    EXPECT_EQ(horn(lines.back())["sounding"], false);
    // The three releases are the console's first up, its up under the resting finger, and now the
    // finger lifting from a button the console pressed.
    EXPECT_EQ(horn(lines.back())["releases"], 3);
}

}  // namespace
}  // namespace hr
