#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>

namespace hr {

class Log;

enum class ConsentDecision { Accepted, Declined };

// The user's consent decision, kept in the consent facility's own small file in the data
// folder (never in the settings store). Writes go to a temporary file created afresh beside it
// (never through a link or file already there), synced, then renamed over the old one and the
// folder synced, so a crash mid-write leaves the old decision or the new one, never a torn file.
//
// Only a regular file of at most kMaxFileBytes is read, opened without waiting (a FIFO in its
// place cannot hold the start). A file that is not a decision (not regular, too large, not the
// JSON of one) counts as no decision, so the form is shown again, and is kept aside as
// "<file>.damaged-<UTC stamp>" as the settings store keeps a damaged store; one error line says
// so. A file that cannot be read at all (no permission) is left where it is.
class ConsentStore {
  public:
    static constexpr std::size_t kMaxFileBytes = 64 * 1024;

    explicit ConsentStore(std::filesystem::path file) : file_(std::move(file)) {}

    std::optional<ConsentDecision> load(Log& log) const;
    // False, with the reason logged, if the decision could not be written (it then holds for
    // this run only).
    bool save(ConsentDecision decision, Log& log) const;
    const std::filesystem::path& file() const { return file_; }

  private:
    std::filesystem::path file_;
};

inline constexpr const char* kConsentFileName = "ad-consent.json";

}  // namespace hr
