/*
 * Connects two scene components to the ad service: one reopens the consent form from a button, the
 * other picks its label's wording. Both look the service up in loaded(), which must run before
 * their other hooks.
 */
#include "ads/consent_options.hpp"

#include "ads/ad_onoff.hpp"
#include "ads/ad_service.hpp"
#include "engine/context.hpp"
#include "engine/scene_object.hpp"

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
    // The completion is empty, so an error from the form is dropped here.
    ads_->consent().show_privacy_options_form([](const std::optional<ConsentError>&) {});
}

void AdLoadingText::reflect(Reflect<AdLoadingText>& r) {
    r.field("with_ad", &AdLoadingText::with_ad).field("without_ad", &AdLoadingText::without_ad);
}

void AdLoadingText::loaded() {
    ads_ = &ad_service(ctx());
}

void AdLoadingText::on_shown() {
    // Chosen once per showing: a later change in serving() appears only at the next one.
    if (Widget* w = object().widget()) w->set_text(ads_->serving() ? with_ad : without_ad);
}

void register_ads_components(ComponentRegistry& registry) {
    registry.add<AD_ONOFF>("AD_ONOFF");
    registry.add<ConsentOptions>("ConsentOptions");
    registry.add<AdLoadingText>("AdLoadingText");
}

}  // namespace hr
