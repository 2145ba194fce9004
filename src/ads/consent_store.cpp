#include "ads/consent_store.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>

#include "engine/json_text.hpp"
#include "engine/kept_aside.hpp"
#include "engine/log.hpp"

namespace hr {

namespace {
constexpr const char* kAccepted = "accepted";
constexpr const char* kDeclined = "declined";
// The decision and its one JSON object (its nesting bounded to match).
constexpr int kMaxDepth = 4;

std::string error_text() {
    return std::strerror(errno);
}

// Reads the whole file at `fd`, at most `cap` bytes; false if there is more (or it fails).
bool read_capped(int fd, std::string& out, std::size_t cap) {
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        out.append(chunk, static_cast<std::size_t>(n));
        if (out.size() > cap) return false;
    }
}

// What the file holds, or why it is no decision (`why` set). Empty `why` and no decision: none
// was kept.
std::optional<ConsentDecision> read_decision(const std::filesystem::path& file, std::string& why,
                                             bool& damaged) {
    // Non-blocking: a FIFO in the file's place must not hold the start until something writes
    // to it. Regular files read the same either way.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT) why = "cannot be read: " + error_text();
        return std::nullopt;
    }
    struct stat st {};
    std::string text;
    if (::fstat(fd, &st) != 0) {
        why = "cannot be read: " + error_text();
    } else if (!S_ISREG(st.st_mode)) {
        why = "is not a regular file";
        damaged = true;
    } else if (!read_capped(fd, text, ConsentStore::kMaxFileBytes)) {
        why = text.size() > ConsentStore::kMaxFileBytes
                  ? "is larger than " + std::to_string(ConsentStore::kMaxFileBytes) + " bytes"
                  : "cannot be read: " + error_text();
        damaged = text.size() > ConsentStore::kMaxFileBytes;
    }
    ::close(fd);
    if (!why.empty()) return std::nullopt;
    try {
        const nlohmann::json doc = parse_json_text(text, HugeNumbers::Refuse, kMaxDepth);
        if (doc.is_object() && doc.contains("decision") && doc["decision"].is_string()) {
            const std::string d = doc["decision"].get<std::string>();
            if (d == kAccepted) return ConsentDecision::Accepted;
            if (d == kDeclined) return ConsentDecision::Declined;
        }
        why = "holds no decision";
    } catch (const JsonTextError& e) {
        why = std::string("is not valid JSON: ") + e.what();
    }
    damaged = true;
    return std::nullopt;
}

}  // namespace

std::optional<ConsentDecision> ConsentStore::load(Log& log) const {
    std::string why;
    bool damaged = false;
    const std::optional<ConsentDecision> decision = read_decision(file_, why, damaged);
    if (why.empty()) return decision;
    std::string line = "consent: the decision file '" + file_.string() + "' " + why;
    if (damaged) {
        // Kept as it was, beside its place, so the next decision does not overwrite it.
        const std::filesystem::path kept = kept_aside_name(file_, "damaged");
        if (::rename(file_.c_str(), kept.c_str()) == 0) {
            sync_folder(file_.parent_path());
            line += "; kept it as '" + kept.string() + "'";
        } else {
            line += " and could not be moved aside (" + error_text() + ")";
        }
    }
    log.error(line + "; asking for consent again");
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
                  "': " + error_text());
        return false;
    };
    // Created afresh, never opened through whatever has the name already: a link planted there
    // would have the decision written over the file it points to. What is there (a leftover of a
    // crash, such a link) is removed first; unlinking a link never touches its target.
    constexpr int kCreate = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::open(tmp.c_str(), kCreate, 0644);
    if (fd < 0 && errno == EEXIST && ::unlink(tmp.c_str()) == 0)
        fd = ::open(tmp.c_str(), kCreate, 0644);
    if (fd < 0) return fail("create");
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            fail("write");
            ::unlink(tmp.c_str());
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) {
        ::close(fd);
        fail("sync");
        ::unlink(tmp.c_str());
        return false;
    }
    ::close(fd);
    if (::rename(tmp.c_str(), file_.c_str()) != 0) {
        fail("rename");
        ::unlink(tmp.c_str());
        return false;
    }
    // The rename is in the folder's entries: without this a power cut can undo it.
    if (!sync_folder(file_.parent_path())) {
        log.error("consent: cannot sync the folder of '" + file_.string() + "': " + error_text());
    }
    return true;
}

}  // namespace hr
