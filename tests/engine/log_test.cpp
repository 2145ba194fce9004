// The game's log: what is echoed as it is written, and what is kept for the QA console.
#include "engine/log.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace hr {
namespace {

std::string echoed(std::FILE* f) {
    std::fflush(f);
    std::rewind(f);
    std::string out;
    for (int c; (c = std::fgetc(f)) != EOF;)
        out.push_back(static_cast<char>(c));
    return out;
}

TEST(Log, ALineWrittenInARowIsEchoedOnceWithItsCountButKeptEveryTime) {
    std::FILE* sink = std::tmpfile();
    ASSERT_NE(sink, nullptr);
    {
        Log log(sink);
        for (int i = 0; i < 60; ++i)
            log.debug("Straight Road");
        log.debug("Slop Up");
        log.error("Slop Up");  // another level is another line
        log.debug("Slop Up");
        log.debug("Slop Up");
        EXPECT_EQ(log.peek().size(), 64u) << "every line is kept";
        EXPECT_EQ(echoed(sink),
                  "[debug] Straight Road\n[debug] (the line above 59 more times)\n"
                  "[debug] Slop Up\n[error] Slop Up\n[debug] Slop Up\n");
    }
    // The last run's count is echoed when the log ends.
    EXPECT_EQ(echoed(sink).substr(echoed(sink).rfind("[debug] Slop Up")),
              "[debug] Slop Up\n[debug] (the line above 1 more time)\n");
    std::fclose(sink);
}

}  // namespace
}  // namespace hr
