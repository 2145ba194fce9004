// The fuzz targets run as a test: a few thousand inputs made by a seeded mutator from a corpus
// taken from the assets, the same every run. Any crash or sanitizer report fails it. (With
// clang the same targets build as libFuzzer programs for longer runs: tests/fuzz/README.md.)
//
// The cases run in a child process whose standard error (the game's log lines, thousands of
// refusals) is kept and shown only if the child does not finish, so a crash's report is there.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/fuzz_targets.hpp"
#include "fuzz/mutator.hpp"

namespace hr::fuzz {
namespace {

namespace fs = std::filesystem;

std::string bytes_of(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The scene files and prefabs of the game, but for the driving world and the scene that places
// it: each case would build the whole world (a second under the sanitizers).
std::vector<std::string> scene_corpus() {
    std::vector<std::string> out;
    for (const char* folder : {"scenes", "prefabs"}) {
        for (const auto& entry : fs::directory_iterator(assets_dir() / folder)) {
            const std::string name = entry.path().stem().string();
            if (entry.path().extension() != ".json" || name == "world" || name == "GamePlay" ||
                name == "build")
                continue;
            out.push_back(bytes_of(entry.path()));
        }
    }
    std::sort(out.begin(), out.end());  // the same order on every machine
    return out;
}

// Lines of the console's every command, as the README and the tests write them.
std::vector<std::string> console_corpus() {
    return {"frames 3",
            "wait 2.5",
            "press consent_accept",
            "press play_btn",
            "press Level_1",
            "press garage_btn",
            "down horn_pointer_down",
            "up horn_pointer_up",
            "store TotalCoins 250",
            "store Level 4",
            "state",
            "ad fill on",
            "ad fill off",
            "ad earn",
            "ad close",
            "drive 1 0 0",
            "drive -1 0.5 1",
            "drive off",
            "hitch 0 1",
            "hitch 5 2",
            "autopilot on",
            "autopilot off",
            "teleport pickup",
            "teleport destination",
            "tap 960 540",
            "key Enter",
            "key Escape",
            "press single_trailer_btn",
            "press double_trailer_btn",
            "press open_world_btn",
            "press pause_btn",
            "press resume_btn",
            "press restart_btn",
            "wait 1",
            "frames 60",
            "# a comment",
            "quit",
            "frames 0"};
}

struct Run {
    long cases = 0;
    double seconds = 0.0;
};

// Runs `cases` inputs through `target` in a child; fails the test (with the child's last
// standard error) if the child does not come back.
Run run_in_child(const std::vector<std::string>& corpus, std::uint64_t seed, long cases,
                 const std::function<void(std::string_view)>& target) {
    int err[2], done[2];
    if (pipe(err) != 0 || pipe(done) != 0) {
        ADD_FAILURE() << "no pipe";
        return {};
    }
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        close(err[0]);
        close(done[0]);
        dup2(err[1], STDERR_FILENO);
        Mutator mutator(seed);
        for (long i = 0; i < cases; ++i) {
            // Which case it was, should it be the last: the seed and the index remake it.
            std::fprintf(stderr, "case %ld of seed %llu\n", i,
                         static_cast<unsigned long long>(seed));
            target(mutator.next(corpus));
        }
        const char ok = 1;
        if (write(done[1], &ok, 1) != 1) _exit(3);
        _exit(0);
    }
    close(err[1]);
    close(done[1]);
    // Keep the last 64 KB of what it said: a sanitizer's report comes last.
    std::string said;
    char chunk[4096];
    ssize_t n;
    while ((n = read(err[0], chunk, sizeof chunk)) > 0) {
        said.append(chunk, static_cast<std::size_t>(n));
        if (said.size() > 128 * 1024) said.erase(0, said.size() - 64 * 1024);
    }
    close(err[0]);
    char ok = 0;
    const bool finished = read(done[0], &ok, 1) == 1 && ok == 1;
    close(done[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(finished && WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the fuzz run did not come back (status " << status << "); it said last:\n"
        << said.substr(said.size() > 16 * 1024 ? said.size() - 16 * 1024 : 0);
    return {cases, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()};
}

void report(const char* what, const Run& run) {
    if (testing::Test::HasFailure()) return;
    std::printf("%s: %ld cases in %.1f s, none crashed\n", what, run.cases, run.seconds);
    testing::Test::RecordProperty("cases", std::to_string(run.cases));
}

TEST(Fuzz, SceneFilesFromTheAssetsMutated) {
    const std::vector<std::string> corpus = scene_corpus();
    ASSERT_GT(corpus.size(), 20u);
    report("scene files", run_in_child(corpus, 14, 2000, scene_file));
}

TEST(Fuzz, ConsoleLinesMutated) {
    report("console lines", run_in_child(console_corpus(), 14, 3000, console_line));
}

TEST(Fuzz, ConsoleLinesInTheDrivingSceneMutated) {
    report("console lines while driving",
           run_in_child(console_corpus(), 15, 2000, console_line_driving));
}

}  // namespace
}  // namespace hr::fuzz
