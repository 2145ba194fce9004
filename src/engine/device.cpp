#include "engine/device.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "engine/log.hpp"

extern char** environ;

namespace hr {

bool is_web_address(std::string_view url) {
    auto starts = [&](std::string_view p) {
        if (url.size() < p.size()) return false;
        for (std::size_t i = 0; i < p.size(); ++i) {
            if (std::tolower(static_cast<unsigned char>(url[i])) != p[i]) return false;
        }
        return true;
    };
    std::size_t rest;
    if (starts("https://")) {
        rest = 8;
    } else if (starts("http://")) {
        rest = 7;
    } else {
        return false;
    }
    if (url.size() <= rest) return false;
    const char host0 = url[rest];
    if (host0 == '/' || host0 == '?' || host0 == '#') return false;
    for (char ch : url) {
        const auto u = static_cast<unsigned char>(ch);
        if (u <= 0x20 || u == 0x7f) return false;  // spaces and control characters
    }
    return true;
}

bool Device::open_url(std::string_view url) {
    if (!is_web_address(url)) {
        log_->error("refused to open '" + std::string(url) + "': not an http or https address");
        return false;
    }
    opened_.emplace_back(url);
    return opener_ ? opener_(std::string(url)) : true;
}

int Device::system_memory_mb() {
    std::ifstream in("/proc/meminfo");
    std::string key;
    long long kb = 0;
    std::string unit;
    while (in >> key >> kb >> unit) {
        if (key == "MemTotal:") return static_cast<int>(kb / 1024);
    }
    return 0;
}

bool open_url_with_desktop(const std::string& url) {
    // The address is one argument of xdg-open: no shell ever parses it.
    std::string prog = "xdg-open";
    char* argv[] = {prog.data(), const_cast<char*>(url.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) return false;
    // The game does not wait for the browser: reap the opener on a thread of its own, so that
    // no zombie is left whether it exits at once or stays with the browser.
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
    return true;
}

}  // namespace hr
