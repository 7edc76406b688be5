/*
 * Tests the game context. Construction reads the options before the speeder resource catalogue and
 * the pilot model, and makes the context the Context and SpeederContext instance, with its
 * resource database as the PilotCatalogue instance. A failed construction must leave none of these
 * instances behind. Further tests look up skins and components by name, save and reload the pilot
 * roster and the options, format through the context's own options, and hand the sound device to
 * SoundClip.
 */
#include "quellario/context/context.h"

#include "quellario/base/soundclip.h"
#include "quellario/config/textformat.h"
#include "quellario/speeder/pilot.h"
#include "quellario/speeder/pilotcatalogue.h"
#include "quellario/speeder/skin.h"
#include "quellario/speeder/speedercomponent.h"
#include "quellario/speeder/speederresourcedatabase.h"
#include "support/sampledatadir.h"
#include "vexlor/engineclasses.h"
#include "vexlor/material.h"
#include "vexlor/modelfixture.h"
#include "vexlor/recordingsounddevice.h"
#include "vexlor/soundparser.h"
#include "vexlor/texture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A sandboxed data directory with copies of the sample folders the context
// reads (copies, so a test may damage them), a running engine and a
// recording render device.
class ContextTest : public test::RenderFixture {
protected:
    void SetUp() override
    {
        // Engine classes and sound parsers are registered before the sample folders are copied.
        // Savegames and Common are created in the per-user directory so that the saves have
        // folders to write into.
        RenderFixture::SetUp();
        vlx::register_engine_classes();
        vlx::register_sound_parsers();
        test::provide_sample_data(dirs.data(), {"common", "speeders", "skins", "pilot", "fx"}, true);
        test::make_dirs(user("Savegames"));
        test::make_dirs(user("Common"));
    }

    void TearDown() override
    {
        // Destroys the context first, while the render fixture's engine still exists.
        context.reset();
        RenderFixture::TearDown();
    }

    // The sample options file with one declaration's text replaced.
    void edit_options(const std::string& from, const std::string& to)
    {
        std::string text = test::read_file(data("common/options.txt"));
        const std::size_t at = text.find(from);
        // An ASSERT in a helper returns only from the helper: when the text isn't found, the file
        // stays unchanged and the calling test continues.
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
        test::write_file(data("common/options.txt"), text);
    }

    // The message of the failed construction, or "" when it succeeded.
    std::string error_of_building()
    {
        try {
            // If the constructor throws, the std::optional stays empty, which the failure test
            // checks through has_value.
            context.emplace();
        } catch (const std::exception& error) {
            return error.what();
        }
        return "";
    }

    std::optional<Context> context;
};

TEST_F(ContextTest, HoldsTheDataOfAFreshStart)
{
    context.emplace();
    Context& c = *context;
    EXPECT_EQ(&Context::instance(), &c);
    EXPECT_EQ(&SpeederContext::instance(), static_cast<SpeederContext*>(&c)) << "the speeders' view is this context";
    ASSERT_NE(c._resource_database, nullptr);
    EXPECT_EQ(&PilotCatalogue::instance(), static_cast<PilotCatalogue*>(c._resource_database.get()));
    EXPECT_EQ(&c.pilot(), c._pilot_model.get());
    EXPECT_FALSE(c._pilot_model->is_copy());

    // The sample file's values.
    EXPECT_EQ(c._options._engine_sound, 2);
    EXPECT_EQ(c._options._level_of_detail, 2);
    EXPECT_FLOAT_EQ(c._options._hud_hue, 200.0f);
    EXPECT_FLOAT_EQ(c._options._gamma, 1.0f);
    EXPECT_TRUE(c._options._shake_camera);
    EXPECT_EQ(&c.options(), &c._options);

    // A fresh start has an empty root and one directory per data_folders entry, each ending in a
    // backslash.
    EXPECT_EQ(c._root, "");
    for (std::size_t i = 0; i < c._directories.size(); ++i) {
        EXPECT_EQ(c._directories[i], data_folders[i]);
        EXPECT_EQ(c._directories[i].back(), '\\');
    }
    EXPECT_EQ(c._directories[folder_savegames], "Savegames\\");
    EXPECT_EQ(c._track_names, (std::vector<std::string>{"SKY TOWN", "ZENSOKU", "NOVOSIBIRSK SIBERIA",
                                                         "THE BELIZE BRILLIANCE", "THE HOUSTON SEWERS",
                                                         "GRAND CANYON", "SHARP REEF"}));

    // Nothing outside the context is attached yet: no pilots, devices, window or frame time, and
    // the bindings are zeroed.
    EXPECT_TRUE(c._pilots.empty()) << "no save file yet";
    EXPECT_EQ(c._current_pilot, 0);
    EXPECT_EQ(c._screenshot_number, 0);
    EXPECT_EQ(c._render_device, nullptr);
    EXPECT_EQ(c.render_device(), nullptr);
    EXPECT_EQ(c._input_system, nullptr);
    EXPECT_EQ(c._window, nullptr);
    EXPECT_EQ(c._sound_device, nullptr);
    EXPECT_EQ(c._frame_time, nullptr);
    EXPECT_EQ(c._bindings._steering_device, 0);
    EXPECT_EQ(c._bindings._sensitivity, 0);
}

// The catalogue limits its textures by "MIP Mapping", so the options must be
// in place when it is built.
TEST_F(ContextTest, ReadsTheOptionsBeforeTheCatalogue)
{
    for (int mip_mapping : {0, 1}) {
        SCOPED_TRACE(mip_mapping);
        // TearDown and SetUp give each pass a fresh copy of the sample data, so the previous
        // pass's edit does not carry over.
        TearDown();
        SetUp();
        edit_options("[MIP Mapping]=1", "[MIP Mapping]=" + std::to_string(mip_mapping));
        context.emplace();
        const vlx::SimpleTexture* texture = nullptr;
        for (const vlx::Material* material : context->_resource_database->base_materials().materials)
            if (!texture)
                texture = dynamic_cast<const vlx::SimpleTexture*>(material->diffuse_texture);
        ASSERT_NE(texture, nullptr) << "the sample base materials have a texture";
        // MIP mapping on gives max_levels 0 and off gives 1. The right value only appears if the
        // options were in place when the catalogue loaded its textures.
        EXPECT_EQ(texture->max_levels, mip_mapping ? 0 : 1);
    }
}

TEST_F(ContextTest, AFailedStartLeavesNoInstance)
{
    struct Case {
        const char* name;
        std::function<void()> damage;
        std::string message;  // the start of the message
    };
    // Each case damages the fresh copy in one way. The second removes both the options and the
    // catalogue and still expects the options error, which fixes the loading order.
    const std::vector<Case> cases = {
        {"no options file", [this] { fs::remove(data("common/options.txt")); },
         "Context::load_options() - Could not find Options.txt"},
        {"no options file and no catalogue: the options come first",
         [this] {
             fs::remove(data("common/options.txt"));
             fs::remove(data("speeders/shared/shared.vexlor"));
         },
         "Context::load_options() - Could not find Options.txt"},
        {"no catalogue", [this] { fs::remove(data("speeders/shared/shared.vexlor")); },
         "SpeederResourceDatabase::SpeederResourceDatabase - Could not find shared.vexlor"},
        {"no pilot figure", [this] { fs::remove_all(data("pilot")); }, "Pilot::Pilot - Could not find model archive"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        c.damage();
        // Compares only the first message.size() characters, so any text after that prefix is
        // ignored.
        EXPECT_EQ(error_of_building().substr(0, c.message.size()), c.message);
        EXPECT_FALSE(context.has_value());
        EXPECT_FALSE(Context::exists());
        EXPECT_FALSE(SpeederContext::exists());
        EXPECT_FALSE(PilotCatalogue::exists()) << "the catalogue is released with the failed context";
    }

    // A missing option names itself, and a good file afterwards starts.
    TearDown();
    SetUp();
    // Drops Shake Camera from the shipped options, and the error must name that key.
    edit_options("integer [Shake Camera]=1;", "");
    EXPECT_NE(error_of_building().find("Shake Camera"), std::string::npos);
    EXPECT_FALSE(Context::exists());
    TearDown();
    // A fresh SetUp restores the sample copy, and construction then succeeds with an empty error.
    SetUp();
    EXPECT_EQ(error_of_building(), "");
    EXPECT_TRUE(Context::exists());
}

TEST_F(ContextTest, FindsSkinsAndComponentsByName)
{
    context.emplace();
    const SpeederResourceDatabase& database = *context->_resource_database;
    for (int category : {speeder_skins, pilot_skins}) {
        SCOPED_TRACE(category);
        const std::vector<Skin*>& skins = database.skins(category);
        ASSERT_GE(skins.size(), 2u);
        for (Skin* skin : skins)
            EXPECT_EQ(context->find_skin(skin->name(), category), skin);
        EXPECT_EQ(context->find_skin("NO SUCH SKIN", category), skins.front()) << "unknown names get the first";
        EXPECT_EQ(context->find_skin("", category), skins.front());
    }
    EXPECT_EQ(context->find_skin(database.skins(0).back()->name(), 2), nullptr) << "no such category";
    EXPECT_EQ(context->find_skin(database.skins(0).back()->name(), -1), nullptr);

    for (int kind = 0; kind < component_kind_count; ++kind) {
        SCOPED_TRACE(kind);
        const std::vector<SpeederComponent*>& components = database.components(ComponentKind(kind));
        ASSERT_FALSE(components.empty());
        for (SpeederComponent* component : components)
            EXPECT_EQ(context->find_component(kind, database.component_model(*component)), component);
        EXPECT_EQ(context->find_component(kind, "NO SUCH MODEL"), nullptr) << "no fallback for components";
    }
    const std::string body = database.component_model(*database.components(component_body).front());
    EXPECT_EQ(context->find_component(component_engine, body), nullptr) << "the kind's list only";
    // Kinds at component_kind_count or below 0 give nullptr.
    EXPECT_EQ(context->find_component(component_kind_count, body), nullptr);
    EXPECT_EQ(context->find_component(-1, body), nullptr);
}

TEST_F(ContextTest, SavesAndReloadsTheRoster)
{
    context.emplace();
    context->_pilots.resize(3);
    context->_pilots[0]._name = "ANNA";
    context->_pilots[1]._name = "BORIS";
    context->_pilots[2]._name = "CLEO";
    // Writes the three pilots to Savegames/quellarios.sav in the per-user directory.
    context->save_game();
    ASSERT_TRUE(fs::exists(user("Savegames/quellarios.sav")));

    context->_pilots.resize(1);
    context->_pilots[0]._name = "CHANGED";
    context->_current_pilot = 2;
    // Loading restores the saved three pilots but leaves _current_pilot at the 2 set before it.
    context->load_game();
    ASSERT_EQ(context->_pilots.size(), 3u);
    EXPECT_EQ(context->_pilots[1]._name, "BORIS");
    EXPECT_EQ(context->_current_pilot, 2);

    // Two pilots over a file of three; a new context reads exactly two.
    context->_pilots.resize(2);
    context->_current_pilot = 1;
    // A shorter roster saved over the file of three: the new context must read exactly two, not
    // the third from the earlier save.
    context->save_game();
    context.reset();
    context.emplace();
    ASSERT_EQ(context->_pilots.size(), 2u);
    EXPECT_EQ(context->_pilots[0]._name, "ANNA");
    EXPECT_EQ(context->_pilots[1]._name, "BORIS");
    EXPECT_EQ(context->_current_pilot, 0) << "the current pilot is not saved";

    // A damaged file changes nothing.
    test::write_file(user("Savegames/quellarios.sav"), std::string("\x05\x00\x00\x00", 4));
    context->_current_pilot = 1;
    context->load_game();
    EXPECT_EQ(context->_pilots.size(), 2u);
    EXPECT_EQ(context->_current_pilot, 1);
}

TEST_F(ContextTest, SavesTheOptionsToThePerUserFile)
{
    context.emplace();
    context->_options._hud_hue = 12.5f;
    context->_options._silence = true;
    // 3.0 lies within the gamma range, yet the file keeps the 1 it was read with, and reloading
    // gives 1.0.
    context->_options._gamma = 3.0f;
    context->save_options();
    const std::string written = test::read_file(user("Common/Options.txt"));
    EXPECT_NE(written.find("12.5"), std::string::npos) << written;
    EXPECT_NE(written.find("[Gamma]=1"), std::string::npos) << "the gamma is never written";

    context.reset();
    context.emplace();
    EXPECT_FLOAT_EQ(context->_options._hud_hue, 12.5f) << "the per-user copy comes first";
    EXPECT_TRUE(context->_options._silence);
    EXPECT_FLOAT_EQ(context->_options._gamma, 1.0f);
}

TEST_F(ContextTest, FormatsWithItsOwnOptions)
{
    context.emplace();
    Context& c = *context;
    struct Row {
        std::int32_t difficulty;
        float heat;
        float speed;
    };
    // Each difficulty in the context's options gives its heat and speed pair, with 1 giving 0.2
    // and 0.7.
    for (const Row& row : {Row{0, 0.15f, 0.5f}, Row{1, 0.2f, 0.7f}, Row{2, 0.25f, 0.9f}}) {
        c._options._difficulty = row.difficulty;
        EXPECT_FLOAT_EQ(c.difficulty_heat_factor(), row.heat) << row.difficulty;
        EXPECT_FLOAT_EQ(c.difficulty_speed_factor(), row.speed) << row.difficulty;
    }
    for (std::int32_t level : {0, 1, 2}) {
        c._options._level_of_detail = level;
        // detail_file picks from DETAIL_FILES by the current level of detail.
        EXPECT_STREQ(c.detail_file(), DETAIL_FILES[std::size_t(level)]);
    }

    // format_speed takes the unit system from _use_mph rather than from an argument.
    c._options._use_mph = false;
    EXPECT_EQ(c.format_speed(2777.78f, true), "100KPH");
    EXPECT_EQ(c.format_speed(2777.78f, false), "100");
    c._options._use_mph = true;
    EXPECT_EQ(c.format_speed(0.0f, true), "0MPH");
    std::string out;
    c.format_speed(out, 4470.4f, true);
    EXPECT_EQ(out, "100MPH");

    EXPECT_EQ(c.format_time(83.45, ':', true), "01:23:45");
    // out still held 100MPH, so this shows that the output overload replaces its contents rather
    // than appending.
    c.format_time(out, 83.45, '.', false);
    EXPECT_EQ(out, "01.23");
    EXPECT_EQ(c.format_time_compact(83.45), "1:23.45");
    EXPECT_EQ(c.format_position(22), "ND");
    EXPECT_EQ(c.format_position(112), "TH");
}

TEST_F(ContextTest, PublishesTheSoundDeviceToTheClips)
{
    context.emplace();
    test::RecordingSoundDevice sounds;
    // Setting the device also sets SoundClip's static device, and nullptr clears both.
    context->set_sound_device(&sounds);
    EXPECT_EQ(context->_sound_device, &sounds);
    EXPECT_EQ(SoundClip::sound_device(), &sounds);
    context->set_sound_device(nullptr);
    EXPECT_EQ(context->_sound_device, nullptr);
    EXPECT_EQ(SoundClip::sound_device(), nullptr);
}

}  // namespace
