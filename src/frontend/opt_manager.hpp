#pragma once

#include <memory>
#include <optional>

#include "ads/ad_service.hpp"
#include "engine/component.hpp"

namespace hr {

// The consent gate's controller: asks the consent facility for the user's consent to
// advertising, then starts the ad service, which loads the next scene (the splash) itself. On
// every other outcome (a consent step failed, ads may not be requested) the gate
// loads the splash in the background on its own, so the game never stops on a blank screen.
class OptManager : public Component {
  public:
    static void reflect(Reflect<OptManager>& r);

    void loaded() override;
    void start() override;
    void FuncStart();
    void OnConsentInfoUpdated(const std::optional<ConsentError>& error);
    ~OptManager() override { *alive_ = false; }

  private:
    void load_next();
    void on_form_done(const std::optional<ConsentError>& error);
    // Completions may come after this scene has gone (a QA scene switch); they check this first.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    AdService* ads_ = nullptr;
};

}  // namespace hr
