// Fog keys from "fog.txt" and the fog blend along the lap.

#include "quellario/track/trackfog.h"

#include "support/checkplace.h"
#include "vexlor/assertion.h"
#include "vexlor/modelfixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using ::testing::StartsWith;

// The track folder as load_fog_keys takes it, with backslashes and capitals, while write_fog puts
// fog.txt under the data directory's tracks/oval; every load here depends on those two naming the
// same file.
constexpr const char* kFolder = "Tracks\\Oval\\";

// One key of a fog.txt, CR LF line ends as the track files have.
std::string key_text(int index, const char* density, const char* position, const char* colour)
{
    // Keys are named key0, key1 and so on by index, so a count higher than the keys written leaves
    // a name undefined, which the "fewer keys than counted" case relies on.
    const std::string name = "key" + std::to_string(index);
    return "namespace [" + name + "]={\r\n\tfloat [density]=" + density + ";\r\n\tfloat [position]=" + position +
           ";\r\n\tinteger [color]=" + colour + ";\r\n}\r\n";
}

// Key 0 at 0.0: 0xFF4000, density 0.004; key 1 at 10.0: 0x0010FF, density 0.002.
const std::string kTwoKeys =
    "integer [total fogkeys]=2;\r\n" + key_text(0, "0.004", "0.0", "16728064") + key_text(1, "0.002", "10.0", "4351");

// Each test writes its own fog.txt and calls the functions under test directly on the fixture's
// device and rendering environment.
class TrackFogTest : public test::RenderFixture {
protected:
    void write_fog(const std::string& text)
    {
        test::make_dirs(data("tracks/oval"));
        test::write_file(data("tracks/oval/fog.txt"), text);
    }

    std::vector<FogKey> load(const std::string& text)
    {
        write_fog(text);
        return load_fog_keys(kFolder);
    }

    // The message load_fog_keys throws for the text.
    std::string load_error(const std::string& text)
    {
        // Any std::exception from the load is returned as its message; "(loaded)" is returned only
        // when the load succeeds.
        write_fog(text);
        try {
            load_fog_keys(kFolder);
        } catch (const std::exception& error) {
            return error.what();
        }
        return "(loaded)";
    }

    // The environment's fog colour in the clear colour's packing (the fog
    // sources hand the device red in bits 16-23, the clear colour has it in 0-7).
    std::uint32_t fog_colour() const
    {
        const std::uint32_t c = environment->fog_colour;
        // Swaps the red and blue bytes, for example 0x112233 becomes 0x332211, so the result can
        // be compared with the clear colour and with the cases' packed colours.
        return (c & 0xFFu) << 16 | (c & 0xFF00u) | (c >> 16 & 0xFFu);
    }

    // Fog state a call must not touch.
    void set_sentinel_state()
    {
        environment->fog_enabled = false;
        environment->fog_density = 7.0f;
        environment->fog_colour = 0x123456u;
        // The clear colour is set too, because update_fog writes the fog colour into it as well.
        device->set_clear_color(0xABCDEFu);
    }

    void expect_sentinel_state()
    {
        EXPECT_FALSE(environment->fog_enabled);
        EXPECT_EQ(environment->fog_density, 7.0f);
        EXPECT_EQ(environment->fog_colour, 0x123456u);
        EXPECT_EQ(device->clear_color, 0xABCDEFu);
    }
};

TEST_F(TrackFogTest, LoadsKeysInFileOrderWithColourBytes)
{
    const std::vector<FogKey> keys = load(kTwoKeys);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].position, 0.0f);
    EXPECT_EQ(keys[0].density, 0.004f);
    // The integer colour carries red in bits 16-23: 16728064 is 0xFF4000, which gives red 0xFF,
    // green 0x40 and blue 0x00.
    EXPECT_EQ(keys[0].red, 0xFF);
    EXPECT_EQ(keys[0].green, 0x40);
    EXPECT_EQ(keys[0].blue, 0x00);
    EXPECT_EQ(keys[1].position, 10.0f);
    EXPECT_EQ(keys[1].density, 0.002f);
    EXPECT_EQ(keys[1].red, 0x00);
    EXPECT_EQ(keys[1].green, 0x10);
    EXPECT_EQ(keys[1].blue, 0xFF);

    // Nothing sorts: keys out of order stay as written. LF line ends read too.
    const std::vector<FogKey> unsorted = load("integer [total fogkeys]=2;\n" + key_text(0, "1", "7.5", "0") +
                                              key_text(1, "2", "2.5", "0"));
    ASSERT_EQ(unsorted.size(), 2u);
    EXPECT_EQ(unsorted[0].position, 7.5f);
    EXPECT_EQ(unsorted[1].position, 2.5f);

    EXPECT_TRUE(load("integer [total fogkeys]=0;\r\n").empty());
}

TEST_F(TrackFogTest, MissingAndDamagedFilesAreRefused)
{
    // This also leaves a fog.txt in place, so the remove below has a file to delete. The text
    // lacks CR LF line ends and still loads.
    EXPECT_EQ(load_error("integer [total fogkeys]=0;"), "(loaded)");
    ASSERT_EQ(std::remove(data("tracks/oval/fog.txt").c_str()), 0);
    try {
        load_fog_keys(kFolder);
        ADD_FAILURE() << "a missing fog.txt loaded";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Track::Track - Could not find fog.txt");
    }

    struct Case {
        const char* what;
        std::string text;
        std::string message_start;
    } cases[] = {
        {"syntax error", "integer [total fogkeys]=2\r\n" + key_text(0, "1", "0", "0"),
         "ConfigDatabase -- SyNTAx eRrOR"},
        {"no count", key_text(0, "1", "0", "0"), "ConfigDatabase -- Object not defined"},
        {"fewer keys than counted", "integer [total fogkeys]=2;\r\n" + key_text(0, "1", "0", "0"),
         "ConfigDatabase -- Object not defined"},
        {"key without position", "integer [total fogkeys]=1;\r\nnamespace [key0]={ float [density]=1; integer [color]=0; }",
         "ConfigDatabase -- Object not defined"},
        {"negative count", "integer [total fogkeys]=-1;\r\n", "Track::Track - fog.txt"},
        {"count beyond the file", "integer [total fogkeys]=2000000000;\r\n" + key_text(0, "1", "0", "0"),
         "Track::Track - fog.txt"},
    };
    // Only the start of each message is checked, since the messages can go on with more detail.
    for (const Case& c : cases)
        EXPECT_THAT(load_error(c.text), StartsWith(c.message_start)) << c.what;
}

// Two keys at 0.0 and 10.0 on a 20-segment lap.
TEST_F(TrackFogTest, BlendsBetweenTheKeysAroundThePosition)
{
    const std::vector<FogKey> keys = load(kTwoKeys);
    ASSERT_EQ(keys.size(), 2u);
    struct Case {
        const char* what;
        float position;
        std::uint32_t colour;   // packed blue << 16 | green << 8 | red
        float density;
    } cases[] = {
        {"half way, h 0.5", 5.0f, 0x7F287Fu, 0.003f},
        {"across the lap end, h 0.5", 15.0f, 0x7F287Fu, 0.003f},
        {"before the first key: 19.0, h 0.9", -1.0f, 0x193BE5u, 0.0038f},
        {"beyond the lap: h 1.5, channels clamped", 25.0f, 0x0058FFu, 0.005f},
        {"at the first key: that key", 0.0f, 0x0040FFu, 0.004f},
        {"at the last key: that key", 10.0f, 0xFF1000u, 0.002f},
    };
    for (const Case& c : cases) {
        set_sentinel_state();
        // The lap length is 20, so position 15 lies between key 1 at 10 and key 0 at 20. -1 is
        // read as 19, giving h = (19 - 10) / 10 = 0.9. Red is then 0 + 0.9 × 255 = 229.5, which
        // becomes 0xE5; green is 16 + 0.9 × 48 = 59.2, which becomes 0x3B; density is 0.002 + 0.9
        // × 0.002 = 0.0038. At 25, h is 1.5: red 382 is clamped to 0xFF and blue −127 is clamped
        // to 0.
        update_fog(keys, 20, *device, c.position);
        EXPECT_TRUE(environment->fog_enabled) << c.what;
        EXPECT_EQ(fog_colour(), c.colour) << c.what;
        // The clear colour follows the fog, so the background matches the fogged distance.
        EXPECT_EQ(device->clear_color, c.colour) << c.what;
        EXPECT_NEAR(environment->fog_density, c.density, 1e-7f) << c.what;
    }
}

TEST_F(TrackFogTest, DensityRules)
{
    // A lone key's values stand as they are, a negative density too.
    set_sentinel_state();
    update_fog({{3.0f, -1.0f, 0x11, 0x22, 0x33}}, 20, *device, 12.0f);
    EXPECT_TRUE(environment->fog_enabled);
    EXPECT_EQ(environment->fog_density, -1.0f);
    EXPECT_EQ(fog_colour(), 0x332211u);
    EXPECT_EQ(device->clear_color, 0x332211u);
    // The raw environment value keeps red in the high byte, the reverse of the clear colour.
    EXPECT_EQ(environment->fog_colour, 0x112233u) << "the fog sources give the device red in bits 16-23";

    // A blend below zero becomes the smallest density.
    const std::vector<FogKey> falling = {{0.0f, 0.001f, 0, 0, 0}, {10.0f, -0.003f, 0, 0, 0}};
    // Half way the blend is 0.001 + 0.5 × (−0.004) = −0.001, which is below zero and so is
    // replaced by 1e-9.
    update_fog(falling, 20, *device, 5.0f);
    EXPECT_EQ(environment->fog_density, 1e-9f);
}

TEST_F(TrackFogTest, KeysAtOnePositionStayFinite)
{
    // Without a lap the span across the lap end is 0; its floor keeps h at 0.
    const std::vector<FogKey> keys = {{5.0f, 0.001f, 0xFF, 0, 0}, {5.0f, 0.002f, 0, 0, 0xFF}};
    update_fog(keys, 0, *device, 5.0f);
    // Both keys sit at position 5 and the lap length is 0. The result takes key 1's blue and its
    // density of 0.002, with h held at 0 rather than dividing by the zero span.
    EXPECT_EQ(fog_colour(), 0xFF0000u);
    EXPECT_EQ(environment->fog_density, 0.002f);
}

TEST_F(TrackFogTest, NoKeysLeaveTheFogAlone)
{
    set_sentinel_state();
    // An empty key list returns before any fog or clear-colour state is written.
    update_fog({}, 20, *device, 5.0f);
    expect_sentinel_state();
}

TEST_F(TrackFogTest, NeedsTheRenderingEnvironment)
{
    const std::vector<FogKey> keys = {{0.0f, 0.001f, 0xFF, 0, 0}, {10.0f, 0.002f, 0, 0, 0xFF}};
    device->set_clear_color(0xABCDEFu);
    // With the rendering environment gone, update_fog must fail its assertion rather than write
    // anywhere.
    environment.reset();
    try {
        update_fog(keys, 20, *device, 5.0f);
        ADD_FAILURE() << "fog set without an environment";
    } catch (const vlx::AssertionException& error) {
        EXPECT_EQ(error.expression(), "_instance!=0");
        EXPECT_TRUE(test::names_its_place(error, "vexlor/renderingenvironment.cpp"));
    }
    // The clear colour is unchanged, so the assertion fires before the clear colour is written.
    EXPECT_EQ(device->clear_color, 0xABCDEFu);
}

}  // namespace
