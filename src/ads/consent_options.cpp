#include "ads/consent_options.hpp"

#include "ads/ad_onoff.hpp"
#include "ads/ad_service.hpp"
#include "engine/context.hpp"

namespace hr {

void ConsentOptions::reflect(Reflect<ConsentOptions>& r) {
    r.field("btnClickSound", &ConsentOptions::btnClickSound)
        .optional()
        .handler("privacy_options_btn", &ConsentOptions::privacy_options_btn);
}

void ConsentOptions::loaded() {
    ads_ = &ad_service(ctx());
}

void ConsentOptions::privacy_options_btn() {
    if (btnClickSound) btnClickSound->play();
    ads_->consent().show_privacy_options_form([](const std::optional<ConsentError>&) {});
}

void register_ads_components(ComponentRegistry& registry) {
    registry.add<AD_ONOFF>("AD_ONOFF");
    registry.add<ConsentOptions>("ConsentOptions");
}

}  // namespace hr
