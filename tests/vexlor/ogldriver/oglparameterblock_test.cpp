// Display-mode choice of the OpenGL device's parameter block, from given
// SDL answers.

#include "vexlor/ogldriver/oglparameterblock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vlx::DisplayMode;
using vlx::ModeSize;
using vlx::OGLParameterBlock;

// Records each callback as one line of text, so a test can compare the whole run of notifications,
// in order, with a single vector comparison; the parameter number comes after the event word, then
// the value or index.
struct Recorder : vlx::ParameterChangeCallback {
    std::vector<std::string> events;
    void changed(std::int32_t p, bool v) override { events.push_back("changed " + std::to_string(p) + " " + std::to_string(v)); }
    void choices_changed(std::int32_t p, const std::vector<std::string>& choices) override
    {
        std::string text = "choices " + std::to_string(p);
        for (const std::string& c : choices)
            text += " [" + c + "]";
        events.push_back(text);
    }
    void selection_changed(std::int32_t p, std::int32_t i) override
    {
        events.push_back("selected " + std::to_string(p) + " " + std::to_string(i));
    }
};

// Gives width, "x", height and then "w" for a windowed record or "f" for a full-screen one, so an
// 800 by 600 windowed record reads "800x600w".
std::string describe(const DisplayMode& m)
{
    return std::to_string(m.width) + "x" + std::to_string(m.height) + (m.windowed ? "w" : "f");
}

// The expected list drops 512x384. It holds the other three sizes in rising order as full-screen
// records, then the same sizes again as windowed records, six in all. The default is the largest
// full-screen record, and each size counts once among the resolutions.
TEST(OGLParameterBlock, ModeListSortedFullScreenFirstAndDefaultChoice)
{
    OGLParameterBlock block(nullptr, {{800, 600}, {512, 384}, {1024, 768}, {640, 480}}, false);
    std::vector<std::string> modes;
    for (const DisplayMode& m : block.modes())
        modes.push_back(describe(m));
    const std::vector<std::string> expected = {"640x480f", "800x600f", "1024x768f",
                                               "640x480w", "800x600w", "1024x768w"};
    EXPECT_EQ(modes, expected);
    ASSERT_NE(block.current(), nullptr);
    EXPECT_EQ(describe(*block.current()), "1024x768f");
    EXPECT_EQ(block.resolutions().size(), 3u);
    EXPECT_EQ(block.refresh_rates(), std::vector<std::uint32_t>{60});
    EXPECT_TRUE(block.windowed_offered());
}

TEST(OGLParameterBlock, ChoiceOfTheDefaultRequest)
{
    // Each row gives the sizes as SDL would report them, the block's third constructor argument,
    // and the record and size the block must choose.
    struct Case {
        std::vector<ModeSize> sizes;
        bool any_size;
        const char* chosen;
        int width, height;
    };
    // The second row has no listed sizes but the third argument set, and still gets 640x480. The
    // third row lists one size twice.
    const Case cases[] = {
        {{{1280, 1024}, {1600, 1200}}, false, "1280x1024f", 1280, 1024},   // only larger: nearest
        {{}, true, "640x480f", 640, 480},                                  // any size
        {{{800, 600}, {800, 600}}, false, "800x600f", 800, 600},
    };
    for (const Case& c : cases) {
        OGLParameterBlock block(nullptr, c.sizes, c.any_size);
        ASSERT_NE(block.current(), nullptr) << c.chosen;
        EXPECT_EQ(describe(*block.current()), c.chosen);
        EXPECT_EQ(block.width(), c.width);
        EXPECT_EQ(block.height(), c.height);
    }
    // A listed size twice: the later record wins the tie.
    OGLParameterBlock twice(nullptr, {{800, 600}, {800, 600}}, false);
    // The test compares addresses, not values: with two equal 800x600 records, the current record
    // must be the second element itself.
    EXPECT_EQ(twice.current(), &twice.modes()[1]);
}

// With only 320x240 reported, the block has no records and no current one. It still writes its
// 39-character text and offers no "Windowed" parameter. Reading text afterwards returns 1 and
// creates a current 800x600 record; a third field of 0 reads as windowed.
TEST(OGLParameterBlock, EmptyModeListStillTakesTheGamesText)
{
    OGLParameterBlock block(nullptr, {{320, 240}}, false);
    EXPECT_TRUE(block.modes().empty());
    EXPECT_EQ(block.current(), nullptr);
    EXPECT_EQ(block.to_string().size(), 39u);
    std::vector<vlx::ParameterDescriptor> params;
    block.parameters(params);
    for (const auto& p : params)
        EXPECT_NE(p.name, "Windowed");
    EXPECT_EQ(block.from_string("800 600 0 libGL.so.1"), 1);
    ASSERT_NE(block.current(), nullptr);
    EXPECT_TRUE(block.windowed());
    EXPECT_EQ(block.width(), 800);
}

// Text does not search the list for a match. It overwrites the first record in place and makes
// that record current. The library path ends at the first blank, and a third field of 1 turns
// windowed off.
TEST(OGLParameterBlock, FromStringRewritesTheFirstRecord)
{
    OGLParameterBlock block(nullptr, {{640, 480}, {1024, 768}}, false);
    block.from_string("800 600 0 lib GL.so");
    EXPECT_EQ(block.current(), &block.modes()[0]);
    EXPECT_EQ(describe(block.modes()[0]), "800x600w");
    EXPECT_EQ(block.library_path(), "lib") << "cut at the blank";
    block.from_string("800 600 1 libGL.so");
    EXPECT_FALSE(block.windowed());
    EXPECT_EQ(block.library_path(), "libGL.so");
}

// Reads the 24-byte record back out of the 5-bit text.
std::vector<std::uint8_t> decode(const std::string& text)
{
    // 'A' to 'V' stand for 0 to 21 and '0' to '9' for 22 to 31, giving five bits per character.
    // The bits are packed most significant first, so 'C' (2) adds 00010 and '0' (22) adds 10110.
    // The 39 characters carry 195 bits, and the 3 bits past 192 are dropped.
    std::vector<std::uint8_t> bytes(24, 0);
    int bit = 0;
    for (char c : text) {
        const int value = c >= 'A' && c <= 'V' ? c - 'A' : c - '0' + 22;
        for (int i = 4; i >= 0; --i, ++bit)
            if (bit < 192 && ((value >> i) & 1))
                bytes[std::size_t(bit / 8)] |= std::uint8_t(0x80 >> (bit % 8));
    }
    return bytes;
}

std::uint32_t word(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    // Reads four bytes as a little-endian 32-bit value. Only the top byte is cast before its shift
    // of 24, so a set high bit cannot overflow a signed int.
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | std::uint32_t(bytes[at + 3]) << 24;
}

TEST(OGLParameterBlock, TextFormEncodesTheChoiceInFiveBitGroups)
{
    OGLParameterBlock block(nullptr, {{640, 480}, {1024, 768}}, false);
    block.set_flag(1, 1);   // windowed, keeping 1024 x 768
    const std::string text = block.to_string();
    ASSERT_EQ(text.size(), 39u);
    for (char c : text)
        EXPECT_TRUE((c >= 'A' && c <= 'V') || (c >= '0' && c <= '9')) << c;
    // The decoded record holds zero at byte 4, the width at 8, the height at 12 and the refresh
    // rate at 16, all 32-bit values. Byte 20 holds the windowed flag.
    const std::vector<std::uint8_t> record = decode(text);
    EXPECT_EQ(word(record, 4), 0u);
    EXPECT_EQ(word(record, 8), 1024u);
    EXPECT_EQ(word(record, 12), 768u);
    EXPECT_EQ(word(record, 16), 60u);
    EXPECT_EQ(record[20], 1);
}

TEST(OGLParameterBlock, WindowedSwitchAndScreenAreaNotifyTheDialog)
{
    OGLParameterBlock block(nullptr, {{640, 480}, {800, 600}, {1024, 768}}, false);
    Recorder recorder;
    block.set_callback(&recorder);
    // Switching to windowed moves the current record to the last windowed one. The block then
    // reports the new selections: index 2 of parameter 2, the third size, and index 0 of parameter
    // 3, the only rate.
    block.set_flag(1, 1);
    EXPECT_EQ(describe(*block.current()), "1024x768w") << "the last windowed record";
    EXPECT_EQ(block.width(), 1024);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"selected 2 2", "selected 3 0"}));

    recorder.events.clear();
    // Choosing a screen area changes the width and height but not the current record, which still
    // reads 1024x768w. The area is therefore kept apart from the chosen record.
    block.select(2, 0);
    EXPECT_EQ(describe(*block.current()), "1024x768w");
    EXPECT_EQ(block.width(), 640);
    EXPECT_EQ(block.height(), 480);
    block.select(2, 7);   // outside the list: ignored
    EXPECT_EQ(block.width(), 640);

    recorder.events.clear();
    // Refreshing sends every list again, each followed by its selection, and then the windowed
    // flag's state last.
    block.refresh();
    const std::vector<std::string> expected = {
        "choices 2 [640 by 480 pixels] [800 by 600 pixels] [1024 by 768 pixels]", "selected 2 0",
        "choices 3 [60 Hertz]", "selected 3 0", "changed 1 1"};
    EXPECT_EQ(recorder.events, expected);
}

}  // namespace
