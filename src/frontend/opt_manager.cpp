/*
 * Runs the consent steps as a chain of completions: start() delays FuncStart() by a quarter
 * second, that asks for the consent information, and the answers lead through the form to
 * on_form_done(). A path that gets its answers ends in either load_next() or the ad service's
 * initialize().
 */
#include "frontend/opt_manager.hpp"

#include "engine/context.hpp"
#include "engine/engine.hpp"
#include "engine/log.hpp"

namespace hr {

void OptManager::reflect(Reflect<OptManager>& r) {
    r.handler("FuncStart", &OptManager::FuncStart);
}

void OptManager::loaded() {
    ads_ = &ad_service(ctx());
}

void OptManager::start() {
    invoke("FuncStart", 0.25);
}

// Goes by build order: from index 0 it loads scene 1.
void OptManager::load_next() {
    ctx().scenes.load(ctx().scenes.active_build_index() + 1, LoadMode::Background);
}

void OptManager::FuncStart() {
    ConsentRequestParameters params;
    params.tag_for_under_age_of_consent = false;
    std::weak_ptr<bool> alive = alive_;
    ads_->consent().request_consent_info_update(
        params, [this, alive](const std::optional<ConsentError>& error) {
            // The flag is checked before this object is touched, since the destructor clears and
            // releases it.
            if (auto a = alive.lock(); a && *a) OnConsentInfoUpdated(error);
        });
}

void OptManager::OnConsentInfoUpdated(const std::optional<ConsentError>& error) {
    if (error) {
        load_next();
        ctx().log.error("consent: " + std::to_string(error->code) + ": " + error->message);
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    ads_->consent().load_and_show_consent_form_if_required(
        [this, alive](const std::optional<ConsentError>& form_error) {
            if (auto a = alive.lock(); a && *a) on_form_done(form_error);
        });
}

void OptManager::on_form_done(const std::optional<ConsentError>& error) {
    if (error) {
        ctx().log.error("consent: " + std::to_string(error->code) + ": " + error->message);
        load_next();
        return;
    }
    if (ads_->consent().can_request_ads()) {
        ads_->initialize();
        // Returns without load_next(), because the ad service loads the next scene itself.
        return;
    }
    load_next();
}

}  // namespace hr
