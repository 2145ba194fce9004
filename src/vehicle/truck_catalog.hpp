#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "vehicle/trailer_settings.hpp"
#include "vehicle/truck_settings.hpp"

namespace hr {

// The garage's trucks, by truck number (the stored "TruckNumber", 0..3).
inline constexpr int kGarageTrucks = 4;
// The settings name of truck number `index`: "truck0" to "truck3".
std::string truck_settings_name(int index);

// Every truck and trailer kind the game knows, read once from the assets folder at start and
// found by the vehicle components in their context's services. A settings file may name a
// `"base"` file of the same folder and give only what differs from it (four trucks that are four
// paints of one), to a depth of kMaxBaseDepth.
class TruckCatalog {
  public:
    static constexpr int kMaxFiles = 64;  ///< per folder
    static constexpr int kMaxBaseDepth = 8;

    // Reads ASSETS/trucks/*.json and ASSETS/trailers/*.json; the garage's trucks and every trailer
    // kind must be there. Throws SettingsError naming the file (relative to ASSETS) and field.
    static TruckCatalog from_folder(const std::filesystem::path& assets);
    // No settings, and why: what a component that looks for its settings reports.
    static TruckCatalog failed(std::string why);

    const TruckSettings* truck(std::string_view name) const;
    const TrailerSettings* trailer(std::string_view name) const;
    const TrailerSettings* trailer_kind(int kind) const;
    std::vector<std::string> truck_names() const;
    // Why the catalog is empty; empty when it was read.
    const std::string& error() const { return error_; }

  private:
    std::map<std::string, TruckSettings, std::less<>> trucks_;
    std::map<std::string, TrailerSettings, std::less<>> trailers_;
    std::string error_;
};

}  // namespace hr
