#include "ads/ad_onoff.hpp"

#include "ads/ad_service.hpp"
#include "engine/context.hpp"
#include "engine/scene_object.hpp"

namespace hr {

void AD_ONOFF::reflect(Reflect<AD_ONOFF>& r) {
    r.field("ADLoadingPanel", &AD_ONOFF::ADLoadingPanel).routine("LoadAD", &AD_ONOFF::LoadAD);
}

AdService* AD_ONOFF::ads() const {
    return ctx().services.find<AdService>();
}

void AD_ONOFF::on_shown() {
    if (AdService* a = ads()) {
        a->show_top_left_banner();
        a->show_top_right_banner();
    }
    banners_up_ = true;
    start_routine("LoadAD");
}

void AD_ONOFF::on_hidden() {
    if (AdService* a = ads()) {
        a->hide_top_left_banner();
        a->hide_top_right_banner();
    }
    banners_up_ = false;
}

AD_ONOFF::~AD_ONOFF() {
    if (banners_up_) on_hidden();
}

Routine AD_ONOFF::LoadAD() {
    ADLoadingPanel->show();
    co_await seconds(3);
    if (AdService* a = ads()) a->show_interstitial();
    ADLoadingPanel->hide();
}

}  // namespace hr
