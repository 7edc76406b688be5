// Reading personalities: the sample file's values and derived forms, and a
// table of broken files that fail with the reader's own messages.

#include "quellario/drivers/aipersonality.h"

#include "quellario/config/configdatabase.h"
#include "support/sampledatadir.h"
#include "support/testsupport.h"
#include "vexlor/gamefixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <stdexcept>
#include <string>

namespace {

// One name per value of a personality; personality_text writes one float line for each, in this
// order.
const char* const keys[] = {
    "Number", "Minimum attach distance", "Maximum attach distance", "Safe area radius", "Collision slowdown",
    "Heat threshold", "Low loss factor", "High loss factor", "Attention regain speed", "Low attention threshold",
    "High attention threshold", "Thrust change step", "Roll change cost", "Roll change loss", "Pitch change cost",
    "Pitch change loss", "Yaw change cost", "Yaw change loss", "Low cooler cost", "Low cooler loss",
    "High cooler cost", "High cooler loss", "Boost initiation cost", "Boost initiation loss", "Powerup catch cost",
    "Powerup catch loss", "Obstacle avoid cost", "Obstacle avoid loss", "Attach initiation cost",
    "Attach initiation loss", "Race resuming cost", "Race resuming loss", "Obstacle weight", "Booster weight",
    "Cooler weight", "Cooler release time", "Heat paranoia", "Boost level requirement", "Obstacle avoidance angle",
    "Obstacle safe distance", "Powerup pass distance", "Idle speed", "Idle disturbance chance", "Thrust cruising",
    "Catchup thrust", "Slowdown thrust", "Thrust step"};
// Adding a value to AIPersonality without adding its key here stops the build instead of leaving
// every generated file one key short.
static_assert(sizeof keys / sizeof keys[0] == AIPersonality::value_count, "every key");

// A key and the text written after its "=", used verbatim so a case can give a number that a float
// cannot hold.
struct Value {
    const char* key;
    const char* text;
};

// "Test_1" with every key 0.5 but the values given, and one key left out.
std::string personality_text(std::initializer_list<Value> values = {}, const std::string& missing_key = "")
{
    // Lines end in CRLF, so the reader is exercised on that form.
    std::string text = "namespace [Test_1]={\r\n";
    for (const char* key : keys) {
        // The const char* is compared by content against the std::string; the default empty name
        // matches none of the keys, so nothing is left out.
        if (key == missing_key)
            continue;
        std::string value = "0.5";
        // There is no break: if a key is given twice, the later text wins.
        for (const Value& v : values)
            if (std::string(v.key) == key)
                value = v.text;
        text += std::string("\tfloat [") + key + "]=" + value + ";\r\n";
    }
    return text + "}\r\n";
}

class PersonalityFiles : public test::GameFixture {};

TEST_F(PersonalityFiles, TheSampleClassesAndDerivedValues)
{
    // Easy_1 and Hard_7 are read without a folder, so the sample "common" data must be where the
    // reader looks by default.
    test::provide_sample_data(dirs.data(), {"common"}, false);
    const AIPersonality easy("Easy_1");
    EXPECT_FLOAT_EQ(easy.number, 1.0f);
    EXPECT_FLOAT_EQ(easy.thrust_cruising, 1.05f);
    EXPECT_FLOAT_EQ(easy.catchup_thrust, 1.2f);
    EXPECT_FLOAT_EQ(easy.slowdown_thrust, 0.85f);
    EXPECT_FLOAT_EQ(easy.safe_area_radius, 250.0f);
    EXPECT_FLOAT_EQ(easy.min_attach_distance, 3000.0f);
    // Derived, not read: a range of 3000 above a minimum of 3000 means the file's maximum is 6000.
    EXPECT_FLOAT_EQ(easy.attach_distance_range, 3000.0f) << "maximum minus minimum";
    EXPECT_FLOAT_EQ(easy.loss_factor_range, 0.4f) << "high minus low";
    // The file holds 60 degrees; 0.017453294 is pi/180, so the expected cosine is about 0.5.
    EXPECT_NEAR(easy.avoidance_cosine, std::cos(60.0f * 0.017453294f), 1e-6f) << "degrees in the file";

    const AIPersonality hard("Hard_7");
    EXPECT_FLOAT_EQ(hard.number, 21.0f);
    EXPECT_FLOAT_EQ(hard.thrust_cruising, 1.25f);
    EXPECT_FLOAT_EQ(hard.heat_paranoia, 1.5f);
    EXPECT_LT(hard.powerup_catch_cost, 1.0f) << "every cost can be afforded";
}

TEST(PersonalityReading, BrokenFilesFailWithTheirReason)
{
    struct Case {
        const char* what;
        std::string text;   // empty: no file at all
        std::string message_start;
    };
    // The reader's own failures begin with this prefix; a missing key instead passes on the config
    // database's message.
    const std::string prefix = "AISpeederController::Personality::Personality - ";
    // 1e39 is beyond the largest float, about 3.4e38, so it reads as infinite. -3e38 and 3e38 each
    // fit in a float, but their difference of 6e38 does not, so only the derived range fails.
    const Case cases[] = {
        {"no file", "", prefix + "Could not find Personalities.txt"},
        {"a missing key", personality_text({}, "Heat paranoia"), "ConfigDatabase -- "},
        {"an infinite value", personality_text({{"Safe area radius", "1e39"}}),
         prefix + "Test_1.Safe area radius is not a finite number"},
        {"a range beyond a float",
         personality_text({{"Minimum attach distance", "-3e38"}, {"Maximum attach distance", "3e38"}}),
         prefix + "Test_1 has a range that is not a finite number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh folder, so a file written for one case cannot be read by the
        // next.
        test::TempDir folder("personalities");
        // Empty text writes no file at all, which gives the "Could not find" case.
        if (!c.text.empty())
            test::write_file(folder / "Personalities.txt", c.text);
        try {
            AIPersonality("Test_1", folder.path() + "/");
            // Reaching this line means the broken file was accepted.
            ADD_FAILURE() << "read";
        } catch (const std::runtime_error& e) {
            // rfind with a start of 0 can only match at position 0, so this checks that the
            // message begins with the expected text.
            EXPECT_EQ(std::string(e.what()).rfind(c.message_start, 0), 0u) << e.what();
        }
    }
}

TEST(PersonalityReading, ValuesAreTakenAsTheyStand)
{
    test::TempDir folder("personalities");
    test::write_file(folder / "Personalities.txt",
                     personality_text({{"Obstacle avoidance angle", "180"}}));
    const AIPersonality p("Test_1", folder.path() + "/");
    // The largest angle, 180 degrees, gives a cosine of -1.
    EXPECT_FLOAT_EQ(p.avoidance_cosine, -1.0f);
    // Every other key is 0.5, so the minimum and maximum attach distances are equal and their
    // range is 0.
    EXPECT_FLOAT_EQ(p.attach_distance_range, 0.0f) << "equal ends give a fixed release distance";
    // The 0.5 is kept exactly as written, with no scaling.
    EXPECT_FLOAT_EQ(p.attention_regain_speed, 0.5f);
}

}  // namespace
