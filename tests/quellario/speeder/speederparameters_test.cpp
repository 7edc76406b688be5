#include "quellario/speeder/speederparameters.h"

#include "quellario/speeder/componentproperties.h"
#include "vexlor/assertion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>

namespace {

// Four property blocks, one per kind, drivable as they stand; a test replaces
// single lines by prepending them (the first line of a key wins).
class Handling : public ::testing::Test {
protected:
    std::string body = "mass=100\ncamera_stability=100\n";
    std::string engine = "mass=50\nthrust=1000\nboost_gain=2\n";
    std::string cooler = "mass=30\ncooler_time=4\n";
    std::string seat = "mass=20\nattached_max_speed=10000\n";

    SpeederParameters derive()
    {
        parse();
        return derive_parameters(installed());
    }

    void parse()
    {
        parsed[component_body] = ComponentProperties::parse(body, "body");
        parsed[component_engine] = ComponentProperties::parse(engine, "engine");
        parsed[component_cooler] = ComponentProperties::parse(cooler, "cooler");
        parsed[component_seat] = ComponentProperties::parse(seat, "seat");
    }

    InstalledProperties installed() { return {&parsed[0], &parsed[1], &parsed[2], &parsed[3]}; }

    ComponentProperties parsed[component_kind_count];
};

TEST_F(Handling, FieldsComeFromTheirKindAndScale)
{
    // Every key in every block, with a value per kind (body 2, engine 3,
    // cooler 5, seat 7): a field reading the wrong kind, key or scale shows.
    const char* keys[] = {"payload", "control_stability", "camera_stability", "attach_zangle", "attach_yangle",
                          "cooler_stability", "pitch", "yaw", "roll", "break_resistance", "thrust_resistance",
                          "boost_resistance", "attached_base_resistance", "attached_max_speed", "wall_resistance",
                          "wall_heat", "thrust", "attach_loss", "boost_gain", "booster_load_time",
                          "booster_max_fuel", "booster_fuel_use", "booster_fuel_loss", "booster_fill_speed",
                          "booster_use_threshold", "base_heat", "thrust_heat", "boost_heat", "attach_force",
                          "booster_disrupt_range", "cooler_base", "cooler_cool", "track_cooler_cool", "cooler_time",
                          "cooler_resistance", "collision_heat_damage", "max_heat", "strafe_thrust", "drag"};
    auto all = [&](const char* value) {
        std::string text;
        for (const char* key : keys)
            text += std::string(key) + "=" + value + "\n";
        return text;
    };
    body = "mass=100\n" + all("2");
    engine = "mass=50\n" + all("3");
    cooler = "mass=30\n" + all("5");
    seat = "mass=20\n" + all("7");
    const SpeederParameters p = derive();

    const float cos2 = std::cos(2.0f * 0.017453294f);
    const float expected[40] = {
        2.0f,  200.0f, 2.0f, 2.0f, cos2, cos2,                  // payload .. attach_yangle
        7.0f,  14.0f, 14.0f, 0.0f,                              // pitch, yaw, roll, strafe_thrust
        7.0f,  7.0f, 7.0f, 7.0f, 3.0f / 7.0f - 7.0f,            // resistances, max speed, drag
        7.0f,  7.0f, 7.0f,                                      // boost and wall resistance, wall heat
        3.0f,  1.0f, 3.0f, 6.0f, 3.0f, 6.0f, 6.0f, 4.5f, 3.0f,  // thrust .. booster_use_threshold
        3.0f,  3.0f, 4.5f, 3.0f, 6.0f,                          // heats, disrupt range, attach_force
        5.0f,  20.0f, 10.0f, 5.0f, 20.0f,                       // cooler_base .. cooler_resistance
        2.0f,  5.0f, 5.0f,                                      // cooler_stability, damage, max_heat
    };
    for (std::size_t i = 0; i < parameter_fields.size(); ++i) {
        const float* field = &(p.*parameter_fields[i].member);
        const auto offset = reinterpret_cast<const char*>(field) - reinterpret_cast<const char*>(&p);
        ASSERT_EQ(offset, std::ptrdiff_t(i * sizeof(float))) << "the name table follows the block's order";
        EXPECT_FLOAT_EQ(*field, expected[i]) << parameter_fields[i].name;
    }
}

TEST_F(Handling, DerivationExamples)
{
    body = "attach_zangle=60\n" + body;   // no attach_yangle: cos 0
    seat = "attached_base_resistance=0.02\n" + seat;
    SpeederParameters p = derive();
    EXPECT_NEAR(p.attach_zangle, 0.5f, 1e-6f);
    EXPECT_EQ(p.attach_yangle, 1.0f);
    EXPECT_FLOAT_EQ(p.drag, 0.08f);       // 1000 / 10000 - 0.02
    EXPECT_EQ(p.mass, 200.0f);            // 100 + 50 + 30 + 20

    for (const auto& [loss, stored] : {std::pair{"1.7", 1.0f}, std::pair{"-0.2", -0.2f}, std::pair{"1", 1.0f}}) {
        engine = std::string("attach_loss=") + loss + "\nmass=50\nthrust=1000\nboost_gain=2\n";
        EXPECT_EQ(derive().attach_loss, stored) << loss;
    }

    // A component without a mass adds nothing.
    cooler = "cooler_time=4\n";
    EXPECT_EQ(derive().mass, 170.0f);
}

TEST_F(Handling, RefusesUndrivableBlocks)
{
    const struct {
        const char* field;
        std::string* block;
        const char* line;
    } cases[] = {
        {"mass", &body, "mass=-200\n"},
        {"mass", &body, "mass=-100\n"},                // the sum is 0
        {"thrust", &engine, "thrust=0\n"},
        {"attached_max_speed", &seat, "attached_max_speed=0\n"},
        {"camera_stability", &body, "camera_stability=0\n"},
        {"cooler_time", &cooler, "cooler_time=-0\n"},
        {"boost_gain", &engine, "boost_gain=1\n"},
        {"yaw", &seat, "yaw=3e38\n"},                  // doubled past float range
        {"attach_force", &engine, "attach_force=2e38\n"}, // doubled past float range
        {"drag", &seat, "attached_max_speed=1e-45\n"}, // 1 / a denormal
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string kept = *c.block;
        *c.block = c.line + kept;
        try {
            derive();
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& error) {
            const std::string message = error.what();
            EXPECT_EQ(message.find(std::string("SpeederParameters - ") + c.field + " "), 0u) << message;
        }
        *c.block = kept;
    }
    // Absent keys read 0: a missing thrust is refused too.
    engine = "mass=50\nboost_gain=2\n";
    EXPECT_THROW(derive(), std::runtime_error);
}

TEST_F(Handling, EveryKindMustBeInstalled)
{
    parse();
    InstalledProperties missing = installed();
    missing[component_seat] = nullptr;
    EXPECT_THROW(derive_parameters(missing), vlx::AssertionException);
}

TEST_F(Handling, DerivedLazilyIntoOneBlock)
{
    SpeederHandling handling;
    EXPECT_TRUE(handling.dirty());
    parse();
    SpeederParameters& block = handling.parameters(installed());
    EXPECT_FALSE(handling.dirty());
    EXPECT_EQ(block.thrust, 1000.0f);

    // A caller's change lasts; a new engine shows only after the next derivation.
    block.thrust *= 0.5f;
    parsed[component_engine] = ComponentProperties::parse("mass=50\nthrust=4000\nboost_gain=2\n", "new engine");
    EXPECT_EQ(handling.parameters(installed()).thrust, 500.0f);
    handling.mark_dirty();
    EXPECT_EQ(&handling.parameters(installed()), &block);
    EXPECT_EQ(block.thrust, 4000.0f);
    EXPECT_FLOAT_EQ(block.drag, 0.4f);

    // A refused derivation leaves the block and the flag as they were.
    parsed[component_engine] = ComponentProperties::parse("mass=50\nboost_gain=2\n", "no thrust");
    handling.mark_dirty();
    EXPECT_THROW(handling.parameters(installed()), std::runtime_error);
    EXPECT_TRUE(handling.dirty());
    EXPECT_EQ(block.thrust, 4000.0f);
}

}  // namespace
