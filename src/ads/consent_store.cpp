#include "ads/consent_store.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/log.hpp"

namespace hr {

namespace {
constexpr const char* kAccepted = "accepted";
constexpr const char* kDeclined = "declined";
}  // namespace

std::optional<ConsentDecision> ConsentStore::load(Log& log) const {
    std::error_code ec;
    if (!std::filesystem::exists(file_, ec)) return std::nullopt;
    std::ifstream in(file_, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    const nlohmann::json doc = nlohmann::json::parse(text.str(), nullptr, false);
    if (doc.is_object() && doc.contains("decision") && doc["decision"].is_string()) {
        const std::string d = doc["decision"].get<std::string>();
        if (d == kAccepted) return ConsentDecision::Accepted;
        if (d == kDeclined) return ConsentDecision::Declined;
    }
    log.error("consent: the decision file '" + file_.string() +
              "' is damaged; asking for consent again");
    return std::nullopt;
}

bool ConsentStore::save(ConsentDecision decision, Log& log) const {
    const std::string text =
        nlohmann::json{{"decision", decision == ConsentDecision::Accepted ? kAccepted : kDeclined}}
            .dump() +
        "\n";
    std::error_code ec;
    if (file_.has_parent_path()) std::filesystem::create_directories(file_.parent_path(), ec);
    const std::filesystem::path tmp = file_.string() + ".tmp";
    auto fail = [&](const char* what) {
        log.error("consent: cannot " + std::string(what) + " '" + tmp.string() +
                  "': " + std::strerror(errno));
        ::unlink(tmp.c_str());
        return false;
    };
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return fail("create");
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return fail("write");
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) {
        ::close(fd);
        return fail("sync");
    }
    ::close(fd);
    if (::rename(tmp.c_str(), file_.c_str()) != 0) return fail("rename");
    return true;
}

}  // namespace hr
