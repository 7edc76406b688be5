// The sample settings files that mkdata writes load and give playable values.

#include "quellario/config/configdatabase.h"
#include "quellario/config/keybindings.h"
#include "quellario/config/options.h"
#include "quellario/input/inputsystem.h"
#include "tools/mkdata/sampledata.h"

#include "quellario/input/fakeinput.h"
#include "support/testsupport.h"
#include "vexlor/vectorstore.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Every test builds the sample settings into its own temporary directory through DataWriter before
// its body runs, so the tests do not share files.
class SampleConfig : public ::testing::Test {
protected:
    SampleConfig() { build_config(DataWriter(dir.path())); }

    // Reads one sample file, checks that it is nonempty and ends in CRLF, and parses it under its
    // own name. The ASSERT returns only from this helper, so the test continues with whatever the
    // database holds.
    void load(ConfigDatabase& database, const std::string& name)
    {
        std::string text = test::read_file(dir / ("common/" + name));
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text.substr(text.size() - 2), "\r\n");  // ends in white space
        std::vector<unsigned char> bytes = test::bytes_of(text);
        database.load(*test::reader(bytes, name.c_str()));
    }

    test::TempDir dir;
};

TEST_F(SampleConfig, OptionsAndBindingsLoad)
{
    ConfigDatabase options_file;
    load(options_file, "options.txt");
    Options options;
    options.read(options_file);
    // The sample options start at gamma 1.0 and the lowest difficulty.
    EXPECT_EQ(options._gamma, 1.0f);
    EXPECT_EQ(options._difficulty, 0);

    ConfigDatabase bindings_file;
    load(bindings_file, "bindings.txt");
    test::FakeInputBackend backend;
    InputSystem input(5, 16, backend);
    KeyBindings bindings;
    bindings.read(bindings_file, input);
    // Reading the sample bindings registers one binding per action, and each must be valid for the
    // input system.
    EXPECT_EQ(input.binding_count(), KeyBindings::ACTION_COUNT);
    EXPECT_EQ(bindings._steering_device, input.device_count() - 1);  // the mouse
    for (int i = 0; i < input.binding_count(); ++i)
        EXPECT_TRUE(input.is_valid(input.binding(i))) << i;
}

TEST_F(SampleConfig, EveryPersonalityHasEveryKey)
{
    ConfigDatabase database;
    load(database, "personalities.txt");
    // Every key the computer opponents read, in their order.
    const char* const keys[] = {
        "Number", "Minimum attach distance", "Maximum attach distance", "Safe area radius", "Collision slowdown",
        "Heat threshold", "Low loss factor", "High loss factor", "Attention regain speed",
        "Low attention threshold", "High attention threshold", "Thrust change step", "Roll change cost",
        "Roll change loss", "Pitch change cost", "Pitch change loss", "Yaw change cost", "Yaw change loss",
        "Low cooler cost", "Low cooler loss", "High cooler cost", "High cooler loss", "Boost initiation cost",
        "Boost initiation loss", "Powerup catch cost", "Powerup catch loss", "Obstacle avoid cost",
        "Obstacle avoid loss", "Attach initiation cost", "Attach initiation loss", "Race resuming cost",
        "Race resuming loss", "Obstacle weight", "Booster weight", "Cooler weight", "Cooler release time",
        "Heat paranoia", "Boost level requirement", "Obstacle avoidance angle", "Obstacle safe distance",
        "Powerup pass distance", "Idle speed", "Idle disturbance chance", "Thrust cruising", "Catchup thrust",
        "Slowdown thrust", "Thrust step",
    };
    // Fixes the list at 47 entries at compile time, so adding or dropping a key must also change
    // the count.
    static_assert(sizeof keys / sizeof keys[0] == 47, "47 keys");
    // Seven personalities at each of three levels, named like Easy_1, each checked for every key.
    for (const char* level : {"Easy", "Medium", "Hard"}) {
        for (int n = 1; n <= 7; ++n) {
            std::string name = std::string(level) + "_" + std::to_string(n);
            for (const char* key : keys) {
                // Starts as NaN, so the check fails unless get_float writes a finite value for the
                // key.
                float value = NAN;
                database.get_float(name + "." + key, value);
                EXPECT_TRUE(std::isfinite(value)) << name << "." << key;
            }
            float low = 0, high = 0, slow = 0, fast = 0;
            database.get_float(name + ".Minimum attach distance", low);
            database.get_float(name + ".Maximum attach distance", high);
            database.get_float(name + ".Slowdown thrust", slow);
            database.get_float(name + ".Catchup thrust", fast);
            // The minimum attach distance must not exceed the maximum, and slowdown thrust must
            // stay strictly below catchup thrust.
            EXPECT_LE(low, high) << name;
            EXPECT_LT(slow, fast) << name;
        }
    }
}

}  // namespace
