// The garage of the real "MainMenu" scene end to end, pressed as a finger would: browsing the
// four trucks, buying with coins, selecting, and the paint the driving scene's truck then wears.
#include <gtest/gtest.h>

#include "engine/scene.hpp"
#include "game_run.hpp"
#include "vehicle/truck_catalog.hpp"

namespace hr::test {
namespace {

using nlohmann::json;

GameRun::Setup garage_menu(std::function<void(SettingsStore&)> store = {}) {
    GameRun::Setup s;
    s.scene = "MainMenu";
    s.store = std::move(store);
    s.first_frames = 1;
    return s;
}

// The textures on the two painted materials, cab first.
json paint(const json& menu) {
    return {menu["TruckMaterial"][0]["texture"], menu["TruckMaterial"][1]["texture"]};
}
json paint(int truck) {
    const std::string t = "TruckPaint" + std::to_string(truck);
    return {t, t};
}

// The garage's marks and buttons as the player sees them.
struct Shown {
    bool left, right, buy, select, locked, unlocked, selected, price;
};
Shown shown(const json& m) {
    return {m["LeftBtn"],   m["RightBtn"],    m["BuyBtn"],    m["SelectBtn"],
            m["LockedImg"], m["UnlockedImg"], m["SelectImg"], m["UnlockAmountImg"]};
}
void expect_shown(const json& m, const Shown& want, const std::string& where) {
    const Shown got = shown(m);
    EXPECT_EQ(got.left, want.left) << where;
    EXPECT_EQ(got.right, want.right) << where;
    EXPECT_EQ(got.buy, want.buy) << where;
    EXPECT_EQ(got.select, want.select) << where;
    EXPECT_EQ(got.locked, want.locked) << where;
    EXPECT_EQ(got.unlocked, want.unlocked) << where;
    EXPECT_EQ(got.selected, want.selected) << where;
    EXPECT_EQ(got.price, want.price) << where;
}

TEST(Garage, BrowsingShowsEachTrucksMarksAndPaintAndBackLeavesTheSelection) {
    // Truck 2 owned, truck 3's key holds 2 (not bought), truck 1 absent; truck 0 selected.
    GameRun r(garage_menu([](SettingsStore& st) {
        st.set_int(keys::truck_owned(2), 1);
        st.set_int(keys::truck_owned(3), 2);
    }));
    r.press("garage_btn");
    const struct {
        const char* price;  // the price label, "" where it is left as it was
        Shown marks;
    } trucks[] = {
        {"", {false, true, false, true, false, false, true, false}},
        {"10000", {true, true, true, false, true, false, false, true}},
        {"15000", {true, true, false, true, false, true, false, false}},
        {"20000", {true, false, true, false, true, false, false, true}},
    };
    for (int i = 0; i < 4; ++i) {
        if (i > 0) r.press("IncrementCounter");
        const json s = r.state();
        const json& m = s["fields"]["Main_Manager"];
        expect_shown(m, trucks[i].marks, "truck " + std::to_string(i));
        EXPECT_EQ(m["counter"], i);
        EXPECT_EQ(paint(m), paint(i)) << i;
        if (*trucks[i].price) {
            EXPECT_EQ(s["labels"]["unlockamount_txt"], trucks[i].price) << i;
        }
    }
    ASSERT_TRUE(r.errors.empty()) << r.errors.front();
    // The arrows hide at the ends of the catalogue, so no finger takes the count past them.
    r.run("press IncrementCounter\n");
    EXPECT_EQ(r.errors.size(), 1u) << "the right arrow is hidden on truck 3";
    EXPECT_EQ(r.menu()["counter"], 3);

    r.press("garage_to_main");
    const json m = r.menu();
    EXPECT_EQ(r.game->store().get_int(keys::TruckNumber), 0) << "browsing selects nothing";
    EXPECT_EQ(m["counter"], 0);
    EXPECT_EQ(m["main_pnl"], true);
    EXPECT_EQ(paint(m), paint(0)) << "the selected truck's paint is back on both materials";
    r.press("garage_btn");
    r.run("press DecrementCounter\n");
    EXPECT_EQ(r.errors.size(), 2u) << "the left arrow is hidden on truck 0";
}

TEST(Garage, BuyingTruck1TakesItsPriceFromThoseWhoHaveItAndRefusesOthers) {
    const struct {
        int coins;
        bool bought;
        int left;
    } cases[] = {{10000, true, 0}, {10001, true, 1}, {9999, false, 9999}};
    for (const auto& c : cases) {
        GameRun r(garage_menu([&](SettingsStore& st) { st.set_int(keys::TotalCoins, c.coins); }));
        r.press("garage_btn");
        r.press("IncrementCounter");
        r.press("buy_btn_fun");
        ASSERT_TRUE(r.errors.empty()) << r.errors.front();
        const json s = r.state();
        const json& m = s["fields"]["Main_Manager"];
        SettingsStore& store = r.game->store();
        EXPECT_EQ(store.get_int(keys::TotalCoins), c.left) << c.coins;
        EXPECT_EQ(store.get_int(keys::truck_owned(1)), c.bought ? 1 : 0) << c.coins;
        EXPECT_EQ(s["labels"]["totalcoin_txt"], std::to_string(c.left)) << c.coins;
        EXPECT_EQ(m["purchaseImg"], c.bought) << c.coins;
        EXPECT_EQ(m["unabletopurchaseimg"], !c.bought) << c.coins;
        // Bought: owned now, selectable, but not selected until the player says so.
        expect_shown(m, {true, true, !c.bought, c.bought, !c.bought, c.bought, false, !c.bought},
                     "after buying with " + std::to_string(c.coins));
        EXPECT_EQ(store.get_int(keys::TruckNumber), 0);
        r.frames(120);  // a wait started between frames resumes in the routine step after
        EXPECT_EQ(r.menu()[c.bought ? "purchaseImg" : "unabletopurchaseimg"], true);
        r.frames(1);
        EXPECT_EQ(r.menu()["purchaseImg"], false) << "2 s after the press";
        EXPECT_EQ(r.menu()["unabletopurchaseimg"], false);
    }
}

TEST(Garage, SelectingOwnedTruck2PaintsItAndTheDrivingScenesTruckWearsIt) {
    GameRun r(garage_menu([](SettingsStore& st) { st.set_int(keys::truck_owned(2), 1); }));
    r.press("garage_btn");
    r.press("IncrementCounter");
    r.press("IncrementCounter");
    r.press("select_btn_fun");
    ASSERT_TRUE(r.errors.empty()) << r.errors.front();
    json m = r.menu();
    EXPECT_EQ(r.game->store().get_int(keys::TruckNumber), 2);
    EXPECT_EQ(m["garage_pnl"], false);
    EXPECT_EQ(m["mode_pnl"], true);
    EXPECT_EQ(paint(m), paint(2));

    r.press("single_trailer_btn");
    r.press("Level_1");
    r.seconds(8.1);
    ASSERT_EQ(r.scene(), "GamePlay");
    const json truck = r.state()["fields"]["Truck"];
    EXPECT_EQ(truck["cab_material"]["texture"], "TruckPaint2");
    EXPECT_EQ(truck["body_material"]["texture"], "TruckPaint2");
}

// The stored selection is applied as the menu starts, so a restarted game shows it at once and
// the driving scene wears it without the garage ever being opened; a number outside the
// catalogue leaves the default paint and opens the garage on truck 0.
TEST(Garage, TheStoredSelectionPaintsTheTruckFromTheMenusStart) {
    const struct {
        int stored;
        int painted, counter;
    } cases[] = {{3, 3, 3}, {1, 1, 1}, {7, 0, 0}, {-1, 0, 0}};
    for (const auto& c : cases) {
        GameRun r(garage_menu([&](SettingsStore& st) { st.set_int(keys::TruckNumber, c.stored); }));
        const json m = r.menu();
        EXPECT_EQ(paint(m), paint(c.painted)) << c.stored;
        EXPECT_EQ(m["counter"], c.counter) << c.stored;
        if (c.stored != 3) continue;
        r.press("play_btn");
        r.press("open_world_btn");
        r.seconds(8.1);
        ASSERT_EQ(r.scene(), "GamePlay");
        EXPECT_EQ(r.state()["fields"]["Truck"]["cab_material"]["texture"], "TruckPaint3");
    }
}

// The garage's four paints are the cab paints of the four truck settings (assets/trucks/), so a
// truck repainted there and not in the menu (or the other way round) is caught here.
TEST(Garage, EachTrucksPaintIsItsSettingsCabPaint) {
    GameRun r(garage_menu());
    const Scene& menu = *r.game->engine().active_scene();
    for (int i = 0; i < kGarageTrucks; ++i) {
        const TruckSettings* t = r.game->catalog().truck(truck_settings_name(i));
        ASSERT_NE(t, nullptr) << i;
        const Texture* tex = menu.find_texture("TruckPaint" + std::to_string(i));
        ASSERT_NE(tex, nullptr) << i;
        const json& want = t->cab_paint.recipe;  // read back through floats
        ASSERT_EQ(tex->recipe.size(), want.size()) << i << ": " << tex->recipe.dump();
        for (const auto& [key, value] : want.items()) {
            if (!value.is_array()) {
                EXPECT_EQ(tex->recipe[key], value) << "truck " << i << ", " << key;
                continue;
            }
            for (std::size_t c = 0; c < value.size(); ++c) {
                EXPECT_NEAR(tex->recipe[key][c].get<double>(), value[c].get<double>(), 1e-6)
                    << "truck " << i << ", " << key;
            }
        }
    }
}

}  // namespace
}  // namespace hr::test
