#pragma once

#include <filesystem>
#include <optional>

namespace hr {

class Log;

enum class ConsentDecision { Accepted, Declined };

// The user's consent decision, kept in the consent facility's own small file in the data
// folder (never in the settings store). Writes go to a temporary file beside it that is then
// renamed over the old one, so a crash mid-write leaves the old decision or the new one, never a
// torn file. A file that cannot be read as a decision counts as no decision (the form is shown
// again) and is replaced at the next decision; one error line says so.
class ConsentStore {
  public:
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
