/*
 * Checks what building the head-up display over the fixture's sample data leaves behind: the
 * models in file order and the icon each is sorted into, textures from the HUD folder already on
 * the device, starting fields and layout placements, voices and effects from their folders,
 * options read once at construction, and the message thrown when a model file or the nose cone's
 * node is missing. Every display comes from make_hud, so the player pointers are set only in tests
 * that call add_racer first; icon_for is static and needs no fixture.
 */
#include "hudfixture.h"

#include "vexlor/controller.h"
#include "vexlor/model.h"
#include "vexlor/objectdatabase.h"
#include "vexlor/texture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Adds two helpers to the fixture: one turns a failed construction into its message, one reads
// what the recording sound device kept for a playback.
class HUDTest : public test::HUDFixture {
protected:
    // What construction throws, or "" when it builds.
    std::string construction_error()
    {
        // Only std::runtime_error is caught, so any other exception escapes and the test errors; a
        // build that succeeds is thrown away at once.
        try {
            make_hud();
        } catch (const std::runtime_error& error) {
            return error.what();
        }
        // An empty result means nothing was thrown, so callers can compare it directly with the
        // expected message.
        return std::string();
    }

    // Gives the folder, file name, volume and play count the recording device noted when it handed
    // out this playback.
    const test::RecordedVoice& record_of(const vlx::Sound::PlaybackInterface* voice) const
    {
        return sounds.record_of(voice);
    }
};

TEST_F(HUDTest, BuildsFromTheSampleData)
{
    // The racer must exist before make_hud, which sets the player only when the race lists one.
    test::TestController& player = add_racer("ACE");
    (void)player;
    std::unique_ptr<HUD> hud = make_hud();
    // The later test expects 25 here, so both pass only while no_voice is 25.
    EXPECT_EQ(hud->_current_voice, HUD::no_voice);
    // 23 is the length of the file-order list checked in the next test.
    EXPECT_EQ(hud->_models.size(), 23u);
    EXPECT_EQ(hud->_controllers.size(), 1u);
    // Only icons up to drake_icon get an instance at construction; the ones after it start with
    // none, as the start-values test checks.
    for (int i = 0; i <= HUD::drake_icon; ++i) {
        EXPECT_EQ(hud->_icons[std::size_t(i)].instance_count(), 1u) << i;
        EXPECT_GE(hud->_icons[std::size_t(i)].model_count(), 1u) << i;
    }
}

TEST(HUDIconRules, NamesGoToTheFirstIconWhoseRuleTheyMeet)
{
    struct Case {
        const char* name;
        int icon;
    };
    // The first icon whose rule a name meets wins, so "coolthing" takes coolthing_icon although
    // coolthingX shows the parts rule also accepts longer names; rules compare case-sensitively,
    // and -1 means no rule matched.
    const Case cases[] = {
        {"center", HUD::center_icon},
        {"center01", -1},                        // whole names only
        {"accbar", HUD::accbar_icon},
        {"bobar", HUD::accbar_icon},
        {"coolthing", HUD::coolthing_icon},
        {"coolthing_ring", HUD::coolthing_parts_icon},
        {"coolthingX", HUD::coolthing_parts_icon},
        {"Grid01", HUD::grid_icon},
        {"Grid", HUD::grid_icon},
        {"grid01", -1},                          // case-sensitive
        {"drake", HUD::drake_icon},
        {"rpm", HUD::rpm_icon},
        {"gear", HUD::gear_icon},
        {"acc", HUD::acc_icon},
        {"accelerator", -1},
        {"booster", HUD::booster_icon},
        {"booster01", -1},                       // only the marker's rule takes a beginning
        {"heat", HUD::heat_icon},
        {"heater", HUD::heater_icon},
        {"heatsink", -1},
        {"glow", HUD::glow_icon},
        {"detach", HUD::detach_icon},
        {"pointer", HUD::pointer_icon},
        {"rotator1", HUD::rotator1_icon},
        {"rotator2", HUD::rotator2_icon},
        {"rotator3", -1},
        {"iobstk", HUD::iobstk_icon},
        {"iobstk01", HUD::iobstk_icon},
        {"iobstx01", HUD::iobstx_icon},
        {"iobsti01", HUD::iobsti_icon},
        {"ibooster01", HUD::ibooster_icon},
        {"icooler01", HUD::icooler_icon},
        {"Icooler01", -1},
        {"", -1},
    };
    // The name is quoted in the failure message so an empty name stays visible.
    for (const Case& c : cases)
        EXPECT_EQ(HUD::icon_for(c.name), c.icon) << '"' << c.name << '"';
}

TEST_F(HUDTest, ListsEveryModelInFileOrderAndGivesEachIconItsModel)
{
    std::unique_ptr<HUD> hud = make_hud();

    // 23 names; grid_backdrop is the only one no icon rule accepts.
    const std::vector<std::string> file_order = {
        "Grid01",   "center",  "rotator1", "rotator2",   "gear",     "rpm",         "pointer",  "glow",
        "accbar",   "heat",    "heater",   "booster",    "acc",      "detach",      "coolthing", "coolthing_ring",
        "drake",    "grid_backdrop", "iobstk01", "iobstx01", "iobsti01", "ibooster01", "icooler01",
    };
    std::vector<std::string> listed;
    for (const vlx::Model* model : hud->_models)
        listed.push_back(model->name());
    EXPECT_EQ(listed, file_order);

    // Every icon takes exactly its one sample model; "grid_backdrop" is
    // listed but drawn by none.
    for (std::size_t i = 0; i < HUD::icon_count; ++i)
        EXPECT_EQ(hud->_icons[i].model_count(), 1u) << i;

    // The sample HUD file gives exactly one controller, of the TMController kind.
    ASSERT_EQ(hud->_controllers.size(), 1u);
    EXPECT_NE(dynamic_cast<vlx::TMController*>(hud->_controllers[0]), nullptr);

    // Images are read from the HUD's own folder; every texture is on the
    // device with all its levels before the race runs.
    std::size_t textures = 0, images = 0;
    const auto& preloaded = device->preloaded_textures;
    // Images and textures are counted separately; 17 of each means one image for every texture.
    for (vlx::PersistentObject* object : hud->_database.objects()) {
        if (auto* image = dynamic_cast<vlx::GeneralImageParser*>(object)) {
            ++images;
            // The image must resolve through the display's own locator, whose base is checked
            // below.
            EXPECT_EQ(image->locator(), &hud->_texture_locator) << image->name();
        } else if (auto* texture = dynamic_cast<vlx::SimpleTexture*>(object)) {
            ++textures;
            // Zero is the max_levels value the test requires of every texture the display loads.
            EXPECT_EQ(texture->max_levels, 0) << texture->name();
            // The recording device lists every texture preloaded on it; each of the HUD's must
            // appear there.
            EXPECT_NE(std::find(preloaded.begin(), preloaded.end(), texture), preloaded.end()) << texture->name();
        }
    }
    EXPECT_EQ(textures, 17u);
    EXPECT_EQ(images, 17u);
    EXPECT_EQ(hud->_texture_locator.base(), "HUD\\Textures\\");
}

TEST_F(HUDTest, StartsWithTheDocumentedValues)
{
    // Without a racer, _player stays null.
    std::unique_ptr<HUD> hud = make_hud();   // no racer: built as the camera man builds it

    EXPECT_EQ(hud->_player, nullptr);
    EXPECT_EQ(hud->_view_mode, 0);
    EXPECT_EQ(hud->_current_voice, 25);
    // These starting values are compared exactly; the display test replaces _intro_start with 0 so
    // its power-up begins at engine time zero.
    EXPECT_EQ(hud->_award_time, -1000.0);
    EXPECT_EQ(hud->_award_name, nullptr);
    EXPECT_EQ(hud->_award_cash_shown, -1);
    EXPECT_EQ(hud->_intro_start, 100000.0);
    EXPECT_EQ(hud->_colour, 0u);
    EXPECT_EQ(hud->_standings_count, 0);
    EXPECT_TRUE(hud->_lap_times.empty());
    EXPECT_TRUE(hud->_standings.empty());
    EXPECT_FALSE(hud->_alarm_on);
    EXPECT_TRUE(hud->visible);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(hud->_intro_matrix.m[i], 0.0f) << i;

    // Instances exist only for icons up to drake_icon.
    for (std::size_t i = 0; i < HUD::icon_count; ++i)
        EXPECT_EQ(hud->_icons[i].instance_count(), i <= HUD::drake_icon ? 1u : 0u) << i;
    // Set-up colours: white and red where the table says, the (still 0)
    // HUD colour elsewhere.
    const std::uint32_t white = 0xffffffffu, red = 0xff0000ffu;
    // Centre and drake take the HUD colour, still 0 here since _colour starts at 0.
    EXPECT_EQ(hud->_icons[HUD::center_icon].colour(0), 0u);
    EXPECT_EQ(hud->_icons[HUD::rotator1_icon].colour(0), white);
    EXPECT_EQ(hud->_icons[HUD::booster_icon].colour(0), white);
    EXPECT_EQ(hud->_icons[HUD::heater_icon].colour(0), red);
    EXPECT_EQ(hud->_icons[HUD::glow_icon].colour(0), red);
    EXPECT_EQ(hud->_icons[HUD::drake_icon].colour(0), 0u);

    // Texts: clear corner colours and fixed strings; the award text white
    // and empty.
    auto corners_are = [](const vlx::Text& text, float value) {
        for (const float* corner : text.corner_colours)
            for (int c = 0; c < 4; ++c)
                if (corner[c] != value)
                    return false;
        return true;
    };
    // The lap label is the only text that starts with fixed words.
    for (std::size_t i = 0; i < HUD::text_count; ++i) {
        const vlx::Text& text = hud->_texts[i];
        EXPECT_TRUE(corners_are(text, 0.0f)) << i;
        EXPECT_FALSE(text.absolute_size) << i;
        EXPECT_EQ(text.font, &*font) << i;
        EXPECT_EQ(text.text, i == HUD::lap_label_index ? "LAP" : "") << i;
    }
    EXPECT_EQ(hud->_wrong_way_text.text, "WRONG WAY");
    EXPECT_TRUE(corners_are(hud->_wrong_way_text, 0.0f));
    EXPECT_TRUE(corners_are(hud->_award_text, 1.0f));
    EXPECT_EQ(hud->_award_text.text, "");
    EXPECT_EQ(hud->_award_text.font, &*font);

    // A few placements of the layout table.
    EXPECT_EQ(hud->_speed_text.size_x, 0.11f);
    EXPECT_EQ(hud->_speed_text.anchor_x, 0.5f);
    EXPECT_EQ(hud->_message_text.alignment, 0.5f);
    EXPECT_EQ(hud->_debug_texts[1].x, 0.9453125f);
    EXPECT_EQ(hud->_debug_texts[1].y, 0.61718756f);
    EXPECT_EQ(hud->_debug_texts[7].y, 0.46945313f);
    EXPECT_EQ(hud->_award_text.y, -0.4f);
    EXPECT_EQ(hud->_award_text.anchor_y, 0.0f);
    EXPECT_EQ(hud->_wrong_way_text.anchor_y, 0.5f);
}

TEST_F(HUDTest, LoadsItsSoundsFromTheirFolders)
{
    std::unique_ptr<HUD> hud = make_hud();

    // The fixture sets race events to 2, which selects the voice folder, as the option test shows.
    for (std::size_t i = 0; i < HUD::voice_count; ++i) {
        ASSERT_TRUE(hud->_voices[i].loaded()) << i;
        EXPECT_EQ(record_of(hud->_voices[i].voice()).folder, "HUD\\Sounds\\voice\\") << i;
    }
    EXPECT_EQ(record_of(hud->_voices[0].voice()).file_name, "one.wav");
    EXPECT_EQ(record_of(hud->_voices[23].voice()).file_name, "speedfreak.wav");
    for (std::size_t i = 0; i < HUD::effect_count; ++i) {
        ASSERT_TRUE(hud->_effects[i].loaded()) << i;
        EXPECT_EQ(record_of(hud->_effects[i].voice()).folder, "HUD\\Sounds\\effects\\") << i;
    }
    EXPECT_EQ(record_of(hud->_effects[5].voice()).file_name, "flip_score.wav");
    // After loading, the sound locator's base is the effects folder.
    EXPECT_EQ(hud->_sound_locator.base(), "HUD\\Sounds\\effects\\");

    // The signals come from beside the images; only the beep is quieter.
    struct Signal {
        const HUD::SignalSound& sound;
        const char* file;
        float decibels;
    };
    // The volume is in decibels; only the count beep is lowered, by 15.
    const Signal signals[] = {
        {hud->_alarm, "overheat_alarm.wav", 0.0f},
        {hud->_count_beep, "count_beep.wav", -15.0f},
        {hud->_count_end, "count_end.wav", 0.0f},
    };
    for (const Signal& s : signals) {
        ASSERT_NE(s.sound.playback, nullptr) << s.file;
        const test::RecordedVoice& voice = record_of(s.sound.playback);
        EXPECT_EQ(voice.file_name, s.file);
        EXPECT_EQ(voice.folder, "HUD\\Textures\\") << s.file;
        EXPECT_EQ(voice.volume, s.decibels) << s.file;
        // Loading alone must not start any signal.
        EXPECT_EQ(voice.plays, 0) << s.file;
    }
    EXPECT_EQ(sounds.playing_count(), 0);
}

TEST_F(HUDTest, ReadsItsOptionsAtConstruction)
{
    struct Case {
        float hue;
        float opacity;
        int race_events;
        float hue_after;
        int hue_int;
        float opacity_after;
        int opacity_percent;
        const char* voice_folder;
    };
    // Hues are reduced into [0, 360) and opacities kept in [0, 1].
    const Case cases[] = {
        {200.4f, 0.456f, 1, 200.4f, 200, 0.456f, 46, "HUD\\Sounds\\pling\\"},
        {200.6f, 1.7f, 0, 200.6f, 201, 1.0f, 100, "HUD\\Sounds\\voice\\"},
        {-30.0f, -0.25f, 2, 330.0f, 330, 0.0f, 0, "HUD\\Sounds\\voice\\"},
    };
    for (const Case& c : cases) {
        // Options are written before each build because the display reads them only at
        // construction.
        context->_options._hud_hue = c.hue;
        context->_options._hud_opacity = c.opacity;
        context->_options._race_events = c.race_events;
        std::unique_ptr<HUD> hud = make_hud();
        EXPECT_FLOAT_EQ(hud->_hue, c.hue_after) << c.hue;
        EXPECT_EQ(hud->_hue_int, c.hue_int) << c.hue;
        EXPECT_FLOAT_EQ(hud->_opacity, c.opacity_after) << c.opacity;
        EXPECT_EQ(hud->_opacity_percent, c.opacity_percent) << c.opacity;
        EXPECT_EQ(record_of(hud->_voices[2].voice()).folder, c.voice_folder) << c.race_events;
        EXPECT_EQ(record_of(hud->_voices[2].voice()).file_name, "three.wav");
    }
}

TEST_F(HUDTest, ConstructionEmptiesTheVoiceQueue)
{
    // Two voices are queued before any display exists; construction must drop both.
    queue_voice(HUD::voice_go);
    queue_voice(HUD::voice_first);
    ASSERT_EQ(voice_queue().size(), 2u);
    std::unique_ptr<HUD> hud = make_hud();
    EXPECT_TRUE(voice_queue().empty());
}

TEST_F(HUDTest, FailsWithoutItsModelFileOrItsNoseCone)
{
    const std::string hud_file = data("hud/hud.vexlor");
    // The model file is moved aside inside the sandbox, so the sample data itself stays untouched.
    std::filesystem::rename(hud_file, data("hud/elsewhere.vexlor"));
    EXPECT_EQ(construction_error(), "HUD::HUD - Could not find Hud.vexlor");
    // The model file must be back before the next steps so that only the cone's absence, and then
    // its content, can fail the build.
    std::filesystem::rename(data("hud/elsewhere.vexlor"), hud_file);

    const std::string cone_file = data("speeders/shared/nosecone.vexlor");
    std::filesystem::rename(cone_file, data("speeders/shared/elsewhere.vexlor"));
    EXPECT_EQ(construction_error(), "Could not find nosecone.vexlor");

    // A cone file without the node the cone hangs from.
    vlx::ObjectDatabase stream;
    // The node's name is anything but the one the cone hangs from, so the file exists and loads
    // but holds no cone.
    auto* node = new vlx::Object3D();
    node->set_name("SOMETHING_ELSE");
    stream.append(node);
    std::vector<unsigned char> bytes;
    stream.save_content(*test::writer(bytes), nullptr);
    // The new file goes where the cone was, leaving the real cone aside under the other name.
    test::write_file(cone_file, std::string(bytes.begin(), bytes.end()));
    EXPECT_EQ(construction_error(), "No nose cone model found!");

    // Nothing of a failed build is left playing or holding the queue.
    EXPECT_EQ(sounds.playing_count(), 0);
}

}  // namespace
