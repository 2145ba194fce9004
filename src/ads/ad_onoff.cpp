/*
 * Ties two corner banners to a panel's visibility and starts a timed routine ending in an
 * interstitial; loaded() must fetch the service before the other hooks use it.
 */
#include "ads/ad_onoff.hpp"

#include "ads/ad_service.hpp"
#include "engine/context.hpp"
#include "engine/scene_object.hpp"

namespace hr {

void AD_ONOFF::reflect(Reflect<AD_ONOFF>& r) {
    r.field("ADLoadingPanel", &AD_ONOFF::ADLoadingPanel).routine("LoadAD", &AD_ONOFF::LoadAD);
}

void AD_ONOFF::loaded() {
    ads_ = &ad_service(ctx());
}

void AD_ONOFF::on_shown() {
    ads_->show_top_left_banner();
    ads_->show_top_right_banner();
    banners_up_ = true;
    start_routine("LoadAD");
}

void AD_ONOFF::on_hidden() {
    ads_->hide_top_left_banner();
    ads_->hide_top_right_banner();
    banners_up_ = false;
}

AD_ONOFF::~AD_ONOFF() {
    // The flag prevents a second hide after on_hidden(), and a call through a null ads_ if the
    // panel never showed.
    if (banners_up_) on_hidden();
}

Routine AD_ONOFF::LoadAD() {
    ADLoadingPanel->show();
    co_await seconds(3);
    ads_->show_interstitial();
    ADLoadingPanel->hide();
}

}  // namespace hr
