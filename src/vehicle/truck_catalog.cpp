/*
 * Loads truck and trailer settings from two folders of JSON files and serves them by name. A
 * folder is first parsed whole, then each file is resolved: its base's finished values are copied
 * and its own fields read over them. Finished settings are kept by name, so a base shared by
 * several files is read once. Loading ends with a check that the garage's trucks and the trailer
 * kinds are present, and a problem found on the way throws SettingsError instead of giving a
 * partial catalog.
 */
#include "vehicle/truck_catalog.hpp"

#include <algorithm>
#include <functional>

#include "vehicle/settings_reader.hpp"

namespace hr {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// One folder of settings files, each read over its base's values once the base is read.
template <class Settings>
class FolderReader {
  public:
    using Read = std::function<void(SettingsReader&, Settings&)>;

    FolderReader(const fs::path& assets, std::string folder, Read read)
        : folder_(std::move(folder)), read_(std::move(read)) {
        const fs::path dir = assets / folder_;
        std::error_code ec;
        if (!fs::is_directory(dir, ec)) throw SettingsError(folder_ + "/: no such folder");
        std::vector<fs::path> files;
        for (const fs::directory_entry& e : fs::directory_iterator(dir, ec)) {
            if (e.path().extension() != ".json") continue;
            files.push_back(e.path());
            // Checked after the push, so the 64th file is accepted and the 65th throws.
            if (files.size() > static_cast<std::size_t>(TruckCatalog::kMaxFiles)) {
                throw SettingsError(folder_ + "/: more than " +
                                    std::to_string(TruckCatalog::kMaxFiles) + " settings files");
            }
        }
        // Directory order is unspecified; sorting makes the same broken file be reported first on
        // every run.
        std::sort(files.begin(), files.end());
        for (const fs::path& f : files)
            docs_[f.stem().string()] = read_settings_file(f, shown(f.stem().string()));
    }

    // Moves the results out, so a reader is good for one call.
    std::map<std::string, Settings, std::less<>> read_all() {
        for (const auto& [name, _] : docs_)
            resolve(name, {});
        return std::move(done_);
    }

  private:
    std::string shown(const std::string& name) const { return folder_ + "/" + name + ".json"; }

    // Depth first: a base is finished before the file that names it. `chain` holds the names still
    // being resolved and is passed by value, so each call extends its own copy. The returned
    // reference survives later insertions because std::map does not move its elements.
    const Settings& resolve(const std::string& name, std::vector<std::string> chain) {
        if (auto it = done_.find(name); it != done_.end()) return it->second;
        const json& doc = docs_.at(name);
        Settings s{};
        bool complete = true;
        int depth = 0;
        if (auto b = doc.find("base"); b != doc.end()) {
            SettingsReader at(shown(name), doc, false);
            if (!b->is_string()) at.fail("base", "needs the name of a file of " + folder_ + "/");
            const std::string base = b->get<std::string>();
            chain.push_back(name);
            if (base == name) at.fail("base", "names this file itself");
            // With a based on b and b on a, the chain is a, b when a comes up again, and the
            // message reads "a -> b -> a". Without this check the recursion would not end.
            if (std::find(chain.begin(), chain.end(), base) != chain.end()) {
                std::string loop;
                for (const std::string& c : chain)
                    loop += c + " -> ";
                at.fail("base", "goes round in a circle: " + loop + base);
            }
            if (!docs_.count(base)) at.fail("base", "no file " + shown(base));
            s = resolve(base, chain);
            // A file without a base has depth 0, so one resting on 8 bases passes and one on 9
            // throws.
            depth = depth_.at(base) + 1;
            if (depth > TruckCatalog::kMaxBaseDepth) {
                at.fail("base",
                        "bases more than " + std::to_string(TruckCatalog::kMaxBaseDepth) + " deep");
            }
            complete = false;
        }
        SettingsReader r(shown(name), doc, complete);
        r.known("base");
        read_(r, s);
        r.finish();
        // Set after the read, because a copied base brings its own name along.
        s.name = name;
        depth_[name] = depth;
        return done_[name] = std::move(s);
    }

    std::string folder_;
    Read read_;
    std::map<std::string, json> docs_;
    std::map<std::string, int> depth_;  ///< how many bases lie below each file read
    std::map<std::string, Settings, std::less<>> done_;
};

}  // namespace

std::string truck_settings_name(int index) {
    return "truck" + std::to_string(index);
}

TruckCatalog TruckCatalog::from_folder(const fs::path& assets) {
    TruckCatalog c;
    c.trucks_ = FolderReader<TruckSettings>(assets, "trucks", read_truck_settings).read_all();
    c.trailers_ =
        FolderReader<TrailerSettings>(assets, "trailers", read_trailer_settings).read_all();
    for (int i = 0; i < kGarageTrucks; ++i) {
        if (!c.truck(truck_settings_name(i))) {
            throw SettingsError("trucks/" + truck_settings_name(i) +
                                ".json: no such file (the garage's truck " + std::to_string(i) +
                                ")");
        }
    }
    for (int k = 0; k < kTrailerKinds; ++k) {
        if (!c.trailer_kind(k)) {
            throw SettingsError(std::string("trailers/") + trailer_kind_file(k) +
                                ".json: no such file (trailer kind " + std::to_string(k) + ")");
        }
    }
    return c;
}

// Both maps stay empty, so lookups give null and Truck::loaded adds this text to its error.
TruckCatalog TruckCatalog::failed(std::string why) {
    TruckCatalog c;
    c.error_ = std::move(why);
    return c;
}

// The pointer is into the map, so it must not outlive the catalog; Truck keeps it as its tuning.
const TruckSettings* TruckCatalog::truck(std::string_view name) const {
    auto it = trucks_.find(name);
    return it == trucks_.end() ? nullptr : &it->second;
}

const TrailerSettings* TruckCatalog::trailer(std::string_view name) const {
    auto it = trailers_.find(name);
    return it == trailers_.end() ? nullptr : &it->second;
}

const TrailerSettings* TruckCatalog::trailer_kind(int kind) const {
    const char* file = trailer_kind_file(kind);
    return file ? trailer(file) : nullptr;
}

// In the map's text order, where "truck10" comes before "truck2".
std::vector<std::string> TruckCatalog::truck_names() const {
    std::vector<std::string> names;
    for (const auto& [n, _] : trucks_)
        names.push_back(n);
    return names;
}

}  // namespace hr
