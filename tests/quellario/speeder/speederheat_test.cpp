/*
 * Checks a speeder controller's heat and its special volumes. update_heat is run over one-second
 * frames from hand-set thrust, attachment, contact and cooler fields; reaching max_heat destroys
 * the speeder once, and a retired one never explodes. In the Zones tests collide records entering
 * or leaving a volume by tag, with a time into the current step, and step() then runs
 * update_zones, which turns those times into cooling, booster refill, money-zone awards and the
 * slowdown bit. The rig records explosions, finishes, awards and display effects so that they can
 * be counted.
 */
#include "speederrig.h"

#include <gtest/gtest.h>

namespace {

class Heat : public ::testing::Test {
protected:
    test::TestController& speeder()
    {
        test::TestController& c = rig.add();
        rig.place(c, 1.0f);
        return c;
    }
    // The delta is the frame's length, so a 1.0 s frame makes the heat change equal to the
    // per-second rate.
    static vlx::FrameTime frame(double delta) { return vlx::FrameTime{0.0, delta, false}; }

    test::SpeederRig rig;
};

TEST_F(Heat, RatesOfANewPilotAtPro)
{
    const SpeederParameters& p = rig.block;
    struct Case {
        const char* what;
        float thrust;
        bool attached, contact, cooler;
        float rate;   // per second
    };
    // Worked case: on the wall at speed 10000 the rate is 0.5 + 10000 * 0.0007 * 0.2 = 1.9 per
    // second.
    const Case cases[] = {
        {"idle", 0.0f, true, false, false, -1.5f},
        {"full thrust", p.thrust, true, false, false, 0.5f},
        {"boosting, attached", 2 * p.thrust, true, false, false, 4.5f},   // boost heat doubled
        {"boosting, free", 2 * p.thrust, false, false, false, 1.5f},
        {"full thrust on the wall at 10000", p.thrust, true, true, false, 0.5f + 10000 * 0.0007f * 0.2f},
        {"full thrust, cooler on", p.thrust, true, false, true, 0.5f - p.cooler_cool / p.cooler_time},
    };
    test::TestController& c = speeder();
    for (const Case& k : cases) {
        // Heat, speed, cooler time and stability are reset for every case, so no case carries over
        // into the next.
        c._heat = 50.0f;
        c._thrust = k.thrust;
        c._attached = k.attached;
        c._events = k.contact ? speeder_event::contact : 0u;
        c._speed = 10000.0f;
        // Two seconds of cooler outlast the one-second frame: after the frame one second is left
        // and stability holds cooler_stability.
        c._cooler_time = k.cooler ? 2.0f : 0.0f;
        c._stability = 1.0f;
        c.update_heat(frame(1.0));
        EXPECT_NEAR(c._heat - 50.0f, k.rate, 1e-4f) << k.what;
        if (k.cooler) {
            EXPECT_FLOAT_EQ(c._cooler_time, 1.0f);
            EXPECT_FLOAT_EQ(c._stability, p.cooler_stability);
        }
    }
}

TEST_F(Heat, ExplodesOnceAtExactlyMaxHeat)
{
    test::TestController& c = speeder();
    c._thrust = rig.block.thrust;   // +0.5 per second
    // Half a unit below max_heat plus half a unit lands exactly on max_heat, so reaching it is
    // enough to explode; the ride speed then falls from 8000 to 2000.
    c._heat = rig.block.max_heat - 0.5f;
    c._ride_speed = 8000.0f;
    c.update_heat(frame(1.0));
    EXPECT_TRUE(c._destroyed);
    EXPECT_EQ(c._race_state, SpeederController::out);
    EXPECT_TRUE(c._events & speeder_event::destroyed);
    EXPECT_EQ(c._heat, 0.0f);
    EXPECT_EQ(c._ride_speed, 2000.0f);
    EXPECT_EQ(c.finishes, 1);
    EXPECT_EQ(rig.models[0]->explosions, 1);

    c._heat = 2 * rig.block.max_heat;   // a destroyed speeder gains no heat and never explodes again
    c.update_heat(frame(1.0));
    EXPECT_EQ(c._heat, 2 * rig.block.max_heat);
    EXPECT_EQ(rig.models[0]->explosions, 1);
    EXPECT_EQ(c.finishes, 1);
}

TEST_F(Heat, RetiredSpeederNeverExplodes)
{
    test::TestController& c = speeder();
    // Even with heat above max_heat and full thrust, the retired flag keeps the explosion and the
    // finish away.
    c._retired = 1;
    c._thrust = rig.block.thrust;
    c._heat = rig.block.max_heat + 10.0f;
    c.update_heat(frame(1.0));
    EXPECT_FALSE(c._destroyed);
    EXPECT_EQ(rig.models[0]->explosions, 0);
    EXPECT_EQ(c.finishes, 0);
}

class Zones : public Heat {
protected:
    // One physics step of s seconds as the frame sees it.
    void step(test::TestController& c, float s)
    {
        // update_zones reads _step_time as the length of the step it accounts for.
        c._step_time = s;
        c.update_zones();
    }
};

TEST_F(Zones, CoolingCountsOnlyTheTimeSpentInside)
{
    test::TestController& c = speeder();
    const float cool = rig.block.track_cooler_cool;
    rig.race.track_.in_cooler = true;
    c._heat = 50.0f;
    // Worked case: entering 0.01 s into a 0.02 s step cools for 0.01 s, a whole step adds 0.02 s,
    // and leaving 0.005 s into the next adds 0.005 s, for 0.035 s in all.
    c.collide(0.01f, 0, 0, 9, volume_tag::cooler_zone, false, {}, {});   // 0.01 s into a 0.02 s step
    step(c, 0.02f);
    EXPECT_NEAR(c._heat, 50.0f - 0.01f * cool, 1e-4f);
    step(c, 0.02f);   // a whole step inside
    EXPECT_NEAR(c._heat, 50.0f - 0.03f * cool, 1e-4f);
    rig.race.track_.in_cooler = false;
    c.collide(0.005f, 0, 0, 9, volume_tag::cooler_zone, true, {}, {});    // left 0.005 s into the step
    step(c, 0.02f);
    EXPECT_NEAR(c._heat, 50.0f - 0.035f * cool, 1e-4f);
    step(c, 0.02f);   // gone: no more cooling
    EXPECT_NEAR(c._heat, 50.0f - 0.035f * cool, 1e-4f);
    EXPECT_EQ(rig.race.display_.effects, (std::vector<int>{1, 1, 1}));
}

TEST_F(Zones, LeavingACoolerZoneKeepsTheBoosterZoneCount)
{
    // The booster zone's sphere touches a sphere of the speeder while its
    // centre lies outside every booster zone; leaving a cooler zone at the
    // same time must not end the refill.
    test::TestController& c = speeder();
    // Only the player's driver collects booster fuel.
    c.driver_kind = SpeederController::player;
    c.collide(0.01f, 0, 0, 9, volume_tag::booster_zone, false, {}, {});
    c.collide(0.01f, 0, 0, 8, volume_tag::cooler_zone, false, {}, {});
    step(c, 0.02f);
    // The cooler leave comes from sphere 8's record; the booster count must not drop with it.
    c.collide(0.005f, 0, 0, 8, volume_tag::cooler_zone, true, {}, {});
    step(c, 0.02f);
    EXPECT_EQ(c._booster_zone_count, 1);
    const float fuel = c._fuel;
    step(c, 0.02f);
    // A whole step inside the booster zone adds 0.02 s of booster_fill_speed.
    EXPECT_NEAR(c._fuel - fuel, 0.02f * rig.block.booster_fill_speed, 1e-4f);
}

TEST_F(Zones, LeavesWithoutTheirEnterNeverRefillForever)
{
    test::TestController& c = speeder();
    c.driver_kind = SpeederController::player;
    const float fill = rig.block.booster_fill_speed;
    // A sphere that started inside a zone only ever leaves it.
    c.collide(0.01f, 0, 0, 9, volume_tag::booster_zone, true, {}, {});
    step(c, 0.02f);
    step(c, 0.02f);
    EXPECT_EQ(c._booster_zone_count, 0);
    EXPECT_EQ(c._fuel, 0.0f);
    // Two spheres inside for over a second: the next enter forgets the
    // count, and the two leaves that follow must not take it below 0.
    c.collide(0.01f, 0, 0, 9, volume_tag::booster_zone, false, {}, {});
    c.collide(0.01f, 1, 1, 9, volume_tag::booster_zone, false, {}, {});
    // Sixty steps, 1.2 s, keep both spheres inside for more than a second.
    for (int i = 0; i < 60; ++i)
        step(c, 0.02f);
    c.collide(0.01f, 2, 2, 8, volume_tag::booster_zone, false, {}, {});
    EXPECT_EQ(c._booster_zone_count, 0);
    c.collide(0.015f, 0, 0, 9, volume_tag::booster_zone, true, {}, {});
    c.collide(0.015f, 1, 1, 9, volume_tag::booster_zone, true, {}, {});
    step(c, 0.02f);
    const float fuel = c._fuel;
    step(c, 0.02f);
    step(c, 0.02f);
    EXPECT_EQ(c._booster_zone_count, 0);
    EXPECT_EQ(c._fuel, fuel);
    // The fill totals 1.2 s: 0.01 s, then 59 whole steps, then 0.01 s, and after that the fuel
    // stays put.
    EXPECT_NEAR(fuel, (0.01f + 59 * 0.02f + 0.01f) * fill, 1e-3f);
}

TEST_F(Zones, EntryAndExitTimesCountDownWhileFlyingFree)
{
    test::TestController& c = speeder();
    c.driver_kind = SpeederController::player;
    // While free, cooling and refill stop, yet each entry and exit time drops by the step: 0.01 -
    // 0.02 = -0.01 and 0.015 - 0.02 = -0.005.
    c._attached = 0;
    c.collide(0.01f, 0, 0, 9, volume_tag::cooler_zone, false, {}, {});
    c.collide(0.01f, 0, 0, 9, volume_tag::cooler_zone, true, {}, {});
    c.collide(0.015f, 0, 0, 8, volume_tag::booster_zone, false, {}, {});
    c.collide(0.015f, 0, 0, 8, volume_tag::booster_zone, true, {}, {});
    const float heat = c._heat;
    step(c, 0.02f);
    EXPECT_EQ(c._heat, heat);   // no cooling or refill while free ...
    EXPECT_EQ(c._fuel, 0.0f);
    EXPECT_NEAR(c._cooler_zone_entry, -0.01, 1e-6);   // ... but the times run on
    EXPECT_NEAR(c._cooler_zone_exit, -0.01, 1e-6);
    EXPECT_NEAR(c._booster_zone_entry, -0.005, 1e-6);
    EXPECT_NEAR(c._booster_zone_exit, -0.005, 1e-6);
    // Attached again, the stale exits give nothing.
    c._attached = 1;
    step(c, 0.02f);
    EXPECT_EQ(c._heat, heat);
    EXPECT_EQ(c._fuel, 0.0f);
}

TEST_F(Zones, MissedLeaveIsForgottenAfterASecondAndOthersIgnoreBoosters)
{
    test::TestController& c = speeder();
    c.collide(0.0f, 0, 0, 9, volume_tag::cooler_zone, false, {}, {});
    // A second enter 1.5 s after the first, with no leave between, counts as a missed leave: the
    // count falls back to zero and the exit time becomes 1.5.
    c.collide(1.5f, 0, 0, 9, volume_tag::cooler_zone, false, {}, {});   // the leave never came
    EXPECT_EQ(c._cooler_zone_count, 0);
    EXPECT_EQ(c._cooler_zone_exit, 1.5);
    // driver_kind keeps its default here, so the booster enter is ignored.
    c.collide(0.0f, 0, 0, 8, volume_tag::booster_zone, false, {}, {});   // not the player's driver
    EXPECT_EQ(c._booster_zone_count, 0);
}

TEST_F(Zones, SpecialVolumesAreNeverSolid)
{
    test::TestController& c = speeder();
    c._heat = 80.0f;
    // collide returns false for every special volume: the mega cooler clears the heat, the mega
    // booster gives 10 s, and the score gate adds 1000 only on entering.
    EXPECT_FALSE(c.collide(0.0f, 0, 0, 9, volume_tag::mega_cooler, false, {}, {}));
    EXPECT_EQ(c._heat, 0.0f);
    EXPECT_FALSE(c.collide(0.0f, 0, 0, 9, volume_tag::mega_booster, false, {}, {}));
    EXPECT_EQ(c._mega_boost_time, 10.0);
    EXPECT_FALSE(c.collide(0.0f, 0, 0, 9, volume_tag::score_gate, false, {}, {}));
    EXPECT_EQ(c._score, 1000);
    EXPECT_TRUE(c._events & speeder_event::in_score_gate);
    EXPECT_FALSE(c.collide(0.0f, 0, 0, 9, volume_tag::score_gate, true, {}, {}));
    EXPECT_EQ(c._score, 1000);
    EXPECT_FALSE(c._events & speeder_event::in_score_gate);
    // Only the race's first controller is heard.
    EXPECT_EQ(rig.race.display_.effects, (std::vector<int>{3, 2, 5}));
    // The second controller's score gate adds no display effect.
    test::TestController& second = rig.add(SpeederController::base, 1);
    second.collide(0.0f, 0, 0, 9, volume_tag::score_gate, false, {}, {});
    EXPECT_EQ(rig.race.display_.effects.size(), 3u);
}

TEST_F(Zones, MoneyZoneAwardsOnceOnLeavingAndSlowdownSetsItsBit)
{
    test::TestController& c = speeder();
    rig.race.track_.in_money = true;
    c._speed = 12000.0f;
    step(c, 0.02f);
    c._speed = 5000.0f;
    step(c, 0.02f);
    EXPECT_TRUE(c._in_money_zone);
    EXPECT_TRUE(c._money_zone_fast);
    // The top speed keeps 12000 after the slowdown to 5000, and the fast flag stays set.
    EXPECT_EQ(c._money_zone_top_speed, 12000.0f);
    rig.race.track_.in_money = false;
    step(c, 0.02f);
    step(c, 0.02f);
    EXPECT_EQ(c.awards, 1);
    EXPECT_FALSE(c._in_money_zone);
    EXPECT_FALSE(c._money_zone_fast);
    rig.race.track_.in_slowdown = true;
    // The slowdown bit is set even while the speeder flies free.
    c._attached = 0;   // also while free
    step(c, 0.02f);
    EXPECT_TRUE(c._events & speeder_event::slowdown);
}

}  // namespace
