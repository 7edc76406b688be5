// What the game takes for granted of the sample data without checking it
// itself, read back from the folders the game reads it from: the options a
// new installation starts with (every key, its type and a value the game and
// its menus can show), the default controls (where the README puts them, no
// control taken twice), the computer opponents' personalities (costs the
// attention can pay, thrust caps in their order), the handling numbers of
// every component the shop sells, every sound file the game names (present,
// mono, audible: a missing one plays silence without a word), the three
// fonts (clear where no glyph is, white ink that shows), and the tracks'
// descriptions and start grids (every bend announced with a fetch point
// inside it, checkpoints spread round the lap, the grid clear of the first
// checkpoint and of every special object).
#include "streamquery.h"
#include "support/sampledatadir.h"
#include "support/sampledatasuite.h"
#include "support/testsupport.h"

#include "platform/nxqutils.h"
#include "quellario/base/datafolders.h"
#include "quellario/config/configdatabase.h"
#include "quellario/config/keybindings.h"
#include "quellario/context/context.h"
#include "quellario/speeder/componentproperties.h"
#include "quellario/track/startgrid.h"
#include "quellario/track/trackcurve.h"
#include "tools/mkdata/newpilotcomponents.h"
#include "tools/mkdata/shopcomponents.h"
#include "vexlor/archivelocator.h"
#include "vexlor/bezier.h"
#include "vexlor/engine.h"
#include "vexlor/engineclasses.h"
#include "vexlor/imageparser.h"
#include "vexlor/model.h"
#include "vexlor/objectdatabase.h"
#include "vexlor/sound.h"
#include "vexlor/soundparser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace sampleconventions {

constexpr float kNone = std::numeric_limits<float>::quiet_NaN();

// The data directory's text file through the game's folder table, loaded as
// the game loads it.
void load_config(const char* name, ConfigDatabase& config)
{
    vlx::FileArchiveLocator locator(data_folders[folder_common]);
    std::unique_ptr<vlx::Archive> archive = locator.find(name);
    ASSERT_TRUE(archive) << name;
    config.load(*archive);
}

// "Namespace.Key" (or "Key" outside a namespace) to the type word that
// declares it ("integer", "float", "string", or a record type's name).
std::map<std::string, std::string> declared_types(const std::string& text)
{
    std::map<std::string, std::string> types;
    std::istringstream in(text);
    std::string line, space;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        line.erase(0, std::min(line.size(), line.find_first_not_of(" \t")));
        const std::size_t open = line.find('['), close = line.find(']');
        if (line.rfind("namespace [", 0) == 0 && close != std::string::npos) {
            space = line.substr(open + 1, close - open - 1) + ".";
            continue;
        }
        if (line.rfind("}", 0) == 0) {
            space.clear();
            continue;
        }
        if (open == std::string::npos || close == std::string::npos || open == 0 || line.find('=') < open)
            continue;
        std::string type = line.substr(0, open);
        type.erase(type.find_last_not_of(" \t") + 1);
        if (type == "typedef")
            continue;
        types[space + line.substr(open + 1, close - open - 1)] = type;
    }
    return types;
}

// One item line of a track description, read as the game reads it.
struct TrackItem {
    float position = 0.0f;
    std::string keyword;
    std::string arguments;
};

std::vector<TrackItem> track_items(const std::string& text)
{
    std::vector<TrackItem> items;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        line.erase(0, std::min(line.size(), line.find_first_not_of(" \t")));
        if (line.empty() || line[0] == ';')
            continue;
        TrackItem item;
        std::istringstream words(line);
        words >> item.position >> item.keyword;
        std::string rest = line.substr(line.find(item.keyword) + item.keyword.size());
        rest.erase(0, std::min(rest.size(), rest.find_first_not_of(" \t")));
        item.arguments = rest;
        items.push_back(item);
    }
    return items;
}

// The characters every font of the game holds a glyph for.
bool font_draws(const std::string& text)
{
    static const std::string glyphs = "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890.:-_!?|/\\()\xC4\xC5\xD6\xDC%$ +#'&,\"";
    return text.find_first_not_of(glyphs) == std::string::npos;
}

class SampleConventions : public test::SampleDataSuite {
protected:
    static void SetUpTestSuite()
    {
        set_up_sample_data("sampleconventions_tests");
        vlx::register_sound_parsers();
        vlx::set_sound_enabled(false);   // parse only: no sound device to upload to
    }

    static void TearDownTestSuite() { tear_down_sample_data(); }

    static std::string data_text(const std::string& name) { return test::read_file(data(name)); }
};

// --- Settings files ---------------------------------------------------------

// The game reads every option with no default of its own, so each must be
// there with its type; the values must be ones the options menu shows as an
// item and the display and race can use (a visible head-up display, a gamma
// the clamp leaves alone, a difficulty that indexes the class tables).
TEST_F(SampleConventions, OptionsDeclareEveryKeyWithItsTypeAndAUsableValue)
{
    struct Option {
        const char* key;
        const char* type;
        float min;   // kNone: any value of the type
        float max;
    };
    const Option options[] = {
        {"Audio Options.Quality",             "integer", kNone, kNone},
        {"Audio Options.Music Volume",        "integer", 0, 1},     // the menu's OFF and ON
        {"Audio Options.Effects Volume",      "integer", kNone, kNone},
        {"Audio Options.Environmental Audio", "integer", 0, 1},
        {"Audio Options.Engine Sound",        "integer", 0, 2},     // NONE, PLAYER ONLY, PLAYER AND AI
        {"Audio Options.Race Events",         "integer", 0, 2},     // off, signals, voices
        {"Audio Options.Silence",             "integer", 0, 0},     // a new installation is heard
        {"Video Options.Level of Detail",     "integer", 0, 2},     // the three track streams
        {"Video Options.Chrome",              "integer", 0, 1},
        {"Video Options.Particles",           "integer", 0, 1},
        {"Video Options.Scenes",              "integer", 0, 1},
        {"Video Options.Animated Textures",   "integer", 0, 1},
        {"Video Options.MIP Mapping",         "integer", 0, 1},
        {"Video Options.Texture Detail",      "integer", 0, 4},     // EXTREME to VERY LOW
        {"Video Options.Speeder Detail",      "integer", kNone, kNone},
        {"Video Options.View Depth",          "integer", kNone, kNone},
        {"Video Options.HUD Hue",             "float",   0, 359.99f},
        {"Video Options.HUD Opacity",         "float",   0.1f, 1},  // the display shows
        {"Video Options.Gamma",               "float",   0.5f, 6},  // inside the clamp
        {"Game Options.Difficulty",           "integer", 0, 2},
        {"Game Options.Use MPH",              "integer", 0, 1},
        {"Game Options.Force Skins",          "integer", 0, 1},
        {"Game Options.Shake Camera",         "integer", 0, 1},
    };
    static_assert(sizeof options / sizeof options[0] == 23, "the game reads 23 options");

    const std::map<std::string, std::string> types = declared_types(data_text("common/options.txt"));
    EXPECT_EQ(types.size(), 23u) << "no option the game does not read";
    ConfigDatabase config;
    load_config("Options.txt", config);
    for (const Option& option : options) {
        SCOPED_TRACE(option.key);
        const auto type = types.find(option.key);
        ASSERT_NE(type, types.end()) << "not declared";
        EXPECT_EQ(type->second, option.type);
        float value = NAN;
        if (std::string(option.type) == "integer") {
            std::int32_t integer = -12345;
            EXPECT_NO_THROW(config.get_integer(option.key, integer));
            value = float(integer);
        } else {
            EXPECT_NO_THROW(config.get_float(option.key, value));
        }
        EXPECT_TRUE(std::isfinite(value));
        if (!std::isnan(option.min)) {
            EXPECT_GE(value, option.min);
            EXPECT_LE(value, option.max);
        }
    }
}

// Every action on the control the README gives it, of a binding type that
// fits the action and the control; no key or button drives two actions;
// the mouse steers at a sensitivity the controls menu can step to. (The
// signs of the increase and decrease values are not checked here.)
TEST_F(SampleConventions, BindingsPutEveryActionOnItsDocumentedControl)
{
    struct Control {
        const char* action;   // without the full stop
        const char* device;
        const char* object;
        std::int32_t type;
    };
    const Control controls[] = {
        {"yaw left",         "Mouse",    "X Axis",   0}, {"yaw right",        "Mouse",    "X Axis",   0},
        {"pitch up",         "Mouse",    "Y Axis",   0}, {"pitch down",       "Mouse",    "Y Axis",   0},
        {"roll left",        "Keyboard", "d",        1}, {"roll right",       "Keyboard", "f",        1},
        {"strafe left",      "Keyboard", "e",        1}, {"strafe right",     "Keyboard", "w",        1},
        {"thrust",           "Mouse",    "Button 0", 1}, {"booster",          "Keyboard", "space",    2},
        {"attach",           "Mouse",    "Button 1", 2}, {"cooler",           "Keyboard", "s",        2},
        {"escape",           "Keyboard", "escape",   2}, {"cam1",             "Keyboard", "1",        2},
        {"cam2",             "Keyboard", "2",        2}, {"cam3",             "Keyboard", "3",        2},
        {"cam4",             "Keyboard", "4",        2}, {"nosecone",         "Keyboard", "5",        2},
        {"next speeder",     "Keyboard", "backspace", 2}, {"hud hue up",      "Keyboard", "f12",      2},
        {"hud hue down",     "Keyboard", "f11",      2}, {"hud opacity up",   "Keyboard", "f10",      2},
        {"hud opacity down", "Keyboard", "f9",       2}, {"screenshot",       "Keyboard", "f5",       2},
        {"wireframe",        "Keyboard", "f8",       2},
    };
    static_assert(sizeof controls / sizeof controls[0] == KeyBindings::ACTION_COUNT, "every action");

    ConfigDatabase config;
    load_config("Bindings.txt", config);
    std::map<std::string, std::string> taken;   // device and button to the action on it
    for (std::size_t i = 0; i < KeyBindings::actions.size(); ++i) {
        const KeyBindings::Action& action = KeyBindings::actions[i];
        const Control& control = controls[i];
        SCOPED_TRACE(action.name);
        ASSERT_EQ(std::string(control.action) + ".", action.name) << "the table follows the game's action order";
        std::string device, object;
        std::int32_t type = -1;
        config.get_string(std::string(action.name) + "Device Name", device);
        config.get_string(std::string(action.name) + "Object Name", object);
        config.get_integer(std::string(action.name) + "type", type);
        EXPECT_EQ(device, control.device);
        EXPECT_EQ(object, control.object);
        EXPECT_EQ(type, control.type);
        // Axis actions take types 0 and 1, button actions type 2.
        EXPECT_EQ(action.axis, type == 0 || type == 1);
        if (type != 0 && !taken.emplace(device + " " + object, control.action).second) {
            ADD_FAILURE() << device << " " << object << " drives both " << taken[device + " " + object] << " and "
                          << control.action;
        }
        float increase = NAN, decrease = NAN;
        config.get_float(std::string(action.name) + "increase speed", increase);
        config.get_float(std::string(action.name) + "decrease speed", decrease);
        EXPECT_TRUE(std::isfinite(increase) && std::isfinite(decrease));
    }
    std::string steering;
    std::int32_t sensitivity = 0, inverse = -1;
    config.get_string("device name", steering);
    config.get_integer("sensitivity", sensitivity);
    config.get_integer("inverse", inverse);
    EXPECT_EQ(steering, "Mouse");
    EXPECT_GE(sensitivity, 1);   // the controls menu steps 1 to 10
    EXPECT_LE(sensitivity, 10);
    EXPECT_EQ(inverse, 0);
}

// Attention runs from 0 to 1 and a decision is taken when the attention is
// above its cost, so every cost lies below 1; ranges run from their low end
// to their high end; the thrust cap rests between its lowest and highest
// value; and a boost ends below the resting thrust.
TEST_F(SampleConventions, PersonalitiesKeepTheirValuesWithinTheirMeaning)
{
    struct Range {
        const char* key;
        float min;
        float max;
    };
    const Range ranges[] = {
        {"Minimum attach distance",  500, 20000},  {"Maximum attach distance",  500, 20000},
        {"Safe area radius",         1, 440},      // inside the tube
        {"Collision slowdown",       0.001f, 1},   {"Heat threshold",           0.05f, 0.95f},
        {"Low loss factor",          0.01f, 3},    {"High loss factor",         0.01f, 3},
        {"Attention regain speed",   0.01f, 10},   {"Low attention threshold",  0, 1},
        {"High attention threshold", 0, 1},        {"Thrust change step",       0.001f, 0.5f},
        {"Roll change cost",         0, 0.99f},    {"Roll change loss",         0, 1},
        {"Pitch change cost",        0, 0.99f},    {"Pitch change loss",        0, 1},
        {"Yaw change cost",          0, 0.99f},    {"Yaw change loss",          0, 1},
        {"Low cooler cost",          0, 0.99f},    {"Low cooler loss",          0, 1},
        {"High cooler cost",         0, 0.99f},    {"High cooler loss",         0, 1},
        {"Boost initiation cost",    0, 0.99f},    {"Boost initiation loss",    0, 1},
        {"Powerup catch cost",       0, 0.99f},    {"Powerup catch loss",       0, 1},
        {"Obstacle avoid cost",      0, 0.99f},    {"Obstacle avoid loss",      0, 1},
        {"Attach initiation cost",   0, 0.99f},    {"Attach initiation loss",   0, 1},
        {"Race resuming cost",       0, 0.99f},    {"Race resuming loss",       0, 1},
        {"Obstacle weight",          0, 10},       {"Booster weight",           0, 10},
        {"Cooler weight",            0, 10},       {"Cooler release time",      0.01f, 10},
        {"Heat paranoia",            0, 10},       {"Boost level requirement",  0.01f, 2},
        {"Obstacle avoidance angle", 1, 179},      // degrees: 0 never rolls away, 180 always
        {"Obstacle safe distance",   1, 10000},    {"Powerup pass distance",    1, 10000},
        {"Idle speed",               0, 1},        {"Idle disturbance chance",  0, 1},
        {"Thrust cruising",          0.1f, 3},     {"Catchup thrust",           0.1f, 3},
        {"Slowdown thrust",          0.1f, 3},     {"Thrust step",              0.0001f, 0.1f},
    };
    static_assert(sizeof ranges / sizeof ranges[0] == 46, "every key but the number");

    ConfigDatabase config;
    load_config("Personalities.txt", config);
    int number = 0;
    for (const char* level : {"Easy", "Medium", "Hard"})
        for (int n = 1; n <= 7; ++n) {
            const std::string name = std::string(level) + "_" + std::to_string(n);
            SCOPED_TRACE(name);
            std::map<std::string, float> values;
            for (const Range& range : ranges) {
                float& value = values[range.key];
                value = NAN;
                config.get_float(name + "." + range.key, value);
                EXPECT_GE(value, range.min) << range.key;
                EXPECT_LE(value, range.max) << range.key;
            }
            float listed = 0.0f;
            config.get_float(name + ".Number", listed);
            EXPECT_EQ(listed, float(++number)) << "numbered 1 to 21 in class order";
            EXPECT_LE(values["Minimum attach distance"], values["Maximum attach distance"]);
            EXPECT_LE(values["Low loss factor"], values["High loss factor"]);
            EXPECT_LT(values["Low attention threshold"], values["High attention threshold"]);
            EXPECT_LE(values["Slowdown thrust"], values["Thrust cruising"]);
            EXPECT_LE(values["Thrust cruising"], values["Catchup thrust"]);
            EXPECT_LT(values["Boost level requirement"], values["Thrust cruising"]);
        }
}

// --- The shop's components --------------------------------------------------

// Every component the catalogue holds (the files repeat these blocks line
// for line), read by the game's property reader: the handling it derives is
// finite and of the right sign with every other component, and the shop
// shows its price as plain digits.
TEST_F(SampleConventions, EveryShopComponentGivesSaneHandling)
{
    struct Positive {
        const char* folder;
        std::vector<const char*> keys;   // each > 0
    };
    const Positive positive[] = {
        {"speeders/bodies", {"mass", "control_stability", "camera_stability", "cooler_stability"}},
        {"speeders/engines", {"mass", "thrust", "attach_loss", "boost_gain", "booster_load_time", "booster_max_fuel",
                              "booster_fuel_use", "booster_fill_speed", "booster_use_threshold", "thrust_heat",
                              "boost_heat", "attach_force"}},
        {"speeders/coolers", {"mass", "cooler_base", "cooler_cool", "track_cooler_cool", "cooler_time",
                              "cooler_resistance", "collision_heat_damage", "max_heat"}},
        {"speeders/seats", {"mass", "pitch", "yaw", "roll", "break_resistance", "thrust_resistance", "boost_resistance",
                            "attached_max_speed", "wall_resistance", "wall_heat"}},
    };
    std::map<std::string, std::vector<ComponentProperties>> kinds;
    std::vector<NewPilotComponent> all(new_pilot_components.begin(), new_pilot_components.end());
    all.insert(all.end(), shop_components.begin(), shop_components.end());
    for (const NewPilotComponent& component : all) {
        SCOPED_TRACE(component.model);
        const ComponentProperties block = ComponentProperties::parse(
            std::string("model=\"") + component.model + "\"\n" + component.properties, component.model);
        kinds[component.folder].push_back(block);
        for (const Positive& kind : positive) {
            if (kind.folder != std::string(component.folder))
                continue;
            for (const char* key : kind.keys) {
                EXPECT_GT(block.float_property(key), 0.0f) << key;
            }
        }
        const float price = block.float_property("price");
        EXPECT_GT(price, 0.0f);
        EXPECT_LT(price, 1e6f) << "the shop writes a price of a million in exponent form";
        EXPECT_EQ(price, std::floor(price));
    }
    for (const ComponentProperties& body : kinds["speeders/bodies"])
        for (const char* angle : {"attach_zangle", "attach_yangle"}) {
            EXPECT_GT(body.float_property(angle), 0.0f) << angle << " (degrees)";
            EXPECT_LT(body.float_property(angle), 90.0f) << angle << " (degrees)";
        }
    for (const ComponentProperties& engine : kinds["speeders/engines"]) {
        EXPECT_LE(engine.float_property("attach_loss"), 1.0f);
        EXPECT_GE(engine.float_property("base_heat"), 0.0f);
        EXPECT_GT(engine.float_property("boost_gain"), 1.0f) << "a boost adds thrust";
        EXPECT_LE(engine.float_property("booster_use_threshold"), engine.float_property("booster_max_fuel"));
        // The attached speeder's drag, as the handling derives it, with every seat.
        for (const ComponentProperties& seat : kinds["speeders/seats"])
            EXPECT_GT(engine.float_property("thrust") / seat.float_property("attached_max_speed") -
                          seat.float_property("attached_base_resistance"),
                      0.0f);
        // Idling with any cooler, the engine heats no faster than it cools
        // (the difficulty's heat factor, which scales the heating, is below 1).
        for (const ComponentProperties& cooler : kinds["speeders/coolers"])
            EXPECT_LE(engine.float_property("base_heat"), cooler.float_property("cooler_base"));
    }
    EXPECT_EQ(kinds.size(), 4u);
}

// --- Sounds and fonts -------------------------------------------------------

// Every sound file the game loads by name, from the folder it loads it from.
// A clip it cannot find plays silence and nobody is told, so each must be
// there: 16-bit mono (the speeders' sounds are placed in 3D, which needs one
// channel), long enough to hear and not silent.
TEST_F(SampleConventions, EverySoundTheGameNamesIsThereMonoAndAudible)
{
    const std::vector<const char*> voices = {
        "one.wav",       "two.wav",        "three.wav",      "go.wav",          "in_the_lead.wav",
        "checkpoint.wav", "final_lap.wav", "race_over.wav",  "you_crashed.wav", "you_came_in.wav",
        "first.wav",     "second.wav",     "third.wav",      "fourth.wav",      "fifth.wav",
        "sixth.wav",     "seventh.wav",    "eighth.wav",     "nice_move.wav",   "supersonic.wav",
        "quellarios.wav", "like_a_bullet.wav", "daredevil.wav", "speedfreak.wav"};
    struct Folder {
        std::string path;   // as the game spells it
        std::vector<const char*> files;
    };
    const std::string hud = data_folders[folder_hud], front_end = data_folders[folder_interface];
    const Folder folders[] = {
        {hud + "Sounds\\voice\\", voices},
        {hud + "Sounds\\pling\\", voices},
        {hud + "Sounds\\effects\\",
         {"powerup_booster.wav", "powerup_cooler.wav", "powerup_mega_booster.wav", "powerup_mega_cooler.wav",
          "despeed.wav", "flip_score.wav"}},
        {hud + "Textures\\", {"overheat_alarm.wav", "count_beep.wav", "count_end.wav"}},
        {front_end + "Sound\\",
         {"menu_in.wav", "menu_out.wav", "selectpilot.wav", "singlerace.wav", "championship.wav", "rookie.wav",
          "pro.wav", "quellario.wav", "get_ready_to_race.wav"}},
        {data_folders[folder_shared],
         {"speed_2.wav", "speed_3.wav", "attach.wav", "cooler.wav", "booster.wav", "gear_up.wav", "gear_down.wav",
          "sonic_boom.wav", "wind.wav", "roll_loop.wav", "explosion.wav", "bump1.wav", "bump2.wav", "bump3.wav",
          "impact1.wav", "impact2.wav", "impact3.wav"}},
    };
    for (const Folder& folder : folders) {
        vlx::FileArchiveLocator locator(folder.path);
        for (const char* file : folder.files) {
            SCOPED_TRACE(folder.path + file);
            vlx::GeneralSoundParser parser(file, &locator);
            parser.open();
            vlx::SoundFormat format;
            parser.get_format(format);
            ASSERT_GT(parser.length(), 0) << "missing, or no sound in it";
            EXPECT_EQ(format.channels, 1);
            EXPECT_EQ(format.bits_per_sample, 16);
            ASSERT_GT(format.byte_rate, 0);
            EXPECT_GE(float(parser.length()) / float(format.byte_rate), 0.05f) << "seconds";
            std::vector<std::int16_t> samples(std::size_t(parser.length()) / 2);
            parser.read(samples.data(), std::int32_t(samples.size() * 2), 0);
            int peak = 0;
            for (std::int16_t s : samples)
                peak = std::max(peak, std::abs(int(s)));
            EXPECT_GE(peak, 3277) << "quieter than a tenth of full scale";
            parser.close();
        }
    }
}

// The three fonts the game cuts its text from: square 32-bit images whose
// top-left pixel is the marker; every other pixel has its colour
// premultiplied by its alpha (text is blended as one plus one minus source
// alpha, so where no glyph is the pixel must be clear black, or the glyph
// cell would show as a box), glyphs are white ink, and some of it opaque.
TEST_F(SampleConventions, FontsAreClearBesideWhiteInkThatShows)
{
    const std::pair<std::string, const char*> fonts[] = {
        {std::string(data_folders[folder_interface]) + "Textures\\", "font-a"},
        {std::string(data_folders[folder_interface]) + "Textures\\", "font-b"},
        {data_folders[folder_fonts], "rosiban"},
    };
    for (const auto& [folder, name] : fonts) {
        SCOPED_TRACE(name);
        vlx::FileArchiveLocator locator(folder);
        vlx::GeneralImageParser image(name, &locator);
        ASSERT_NO_THROW(image.open());
        vlx::ImageInfo info;
        image.get_info(info);
        ASSERT_EQ(info.format, vlx::A8R8G8B8);
        EXPECT_EQ(info.width, info.height);
        EXPECT_EQ(info.width & (info.width - 1), 0) << "a power of two";
        std::vector<std::uint8_t> pixels(std::size_t(info.width) * std::size_t(info.height) * 4);
        image.read_level(pixels.data(), info);
        image.close();
        std::uint32_t marker = 0;
        std::memcpy(&marker, pixels.data(), 4);
        EXPECT_EQ(marker >> 24, 0xFFu) << "an opaque marker";
        std::size_t clear = 0, opaque_ink = 0, faulty = 0;
        for (std::size_t p = 0; p < pixels.size(); p += 4) {
            std::uint32_t value = 0;
            std::memcpy(&value, &pixels[p], 4);
            if (value == marker)
                continue;
            const std::uint8_t b = pixels[p], g = pixels[p + 1], r = pixels[p + 2], a = pixels[p + 3];
            faulty += std::max({r, g, b}) > a || r != g || g != b;
            clear += value == 0;
            opaque_ink += a == 255 && r == 255;
        }
        EXPECT_EQ(faulty, 0u) << "pixels not white ink premultiplied by its alpha";
        EXPECT_GT(clear, pixels.size() / 4 / 4) << "clear pixels";
        EXPECT_GT(opaque_ink, 60u) << "opaque ink";
    }
}

// --- Tracks -----------------------------------------------------------------

// Each description with its track's curve and special objects: every bend is
// announced by a fetch point whose target lies inside that bend; the
// checkpoints stand in order round the lap at least two segments apart, the
// wrap included; spoken comments have a pause and a chance; every text can
// be drawn. And the start grid, which stands ahead of the start line, keeps
// clear of every item and of every special object, so that every racer
// meets the same items after the start and none starts past a checkpoint or
// inside a power-up or an obstacle.
TEST_F(SampleConventions, DescriptionsAndGridsFitTheirLaps)
{
    const char* const specials[] = {"Booster", "Cooler", "BoxDeSpeed", "BoxMoneyZone", "SphericalObstacle",
                                    "BoxObstacle", "MegaBooster", "MegaCooler", "FlipScore"};
    for (const char* track_name : Context::track_name_table) {
        SCOPED_TRACE(track_name);
        std::string file = track_name;
        vlx::to_file_name(file);
        vlx::FileArchiveLocator locator(std::string(data_folders[folder_tracks]) + file + "\\");
        std::unique_ptr<vlx::Archive> archive = locator.find(file + "-low.vexlor");
        ASSERT_TRUE(archive);
        vlx::ObjectDatabase objects;
        objects.load_content(*archive, nullptr);
        for (vlx::Object3D* node : test::all_of<vlx::Object3D>(objects))
            if (node->parent == nullptr)
                node->update_transforms();
        const std::vector<vlx::BezierGroup*> curves = test::all_of<vlx::BezierGroup>(objects);
        ASSERT_EQ(curves.size(), 1u);
        const vlx::BezierPath& path = curves.front()->paths.at(0);
        const float segments = float(path.segment_count());
        auto parameter_of = [&](const vlx::Vector3& p) {
            float param = 0.0f, dist_sq = 0.0f;
            path.find_closest(p, &dist_sq, nullptr, nullptr, &param);
            return param;
        };

        // The grid's far end: the last slot and a speeder's length (about 4 m) beyond it.
        const TrackCurve record{curves.front(), kTrackTubeValue};
        const float segment_cm = path.total_length / segments;
        const float grid_end = parameter_of(grid_start_transform(record, 7).row(3)) + 400.0f / segment_cm;
        EXPECT_LT(grid_end, 1.0f);

        std::string lower = file;
        for (char& c : lower)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        const std::vector<TrackItem> items = track_items(data_text("tracks/" + lower + "/" + lower + ".txt"));
        ASSERT_FALSE(items.empty());

        std::vector<float> checkpoints;
        const TrackItem* pending_fetch = nullptr;
        const TrackItem* open_curve = nullptr;
        float fetch_target = -1.0f;
        for (const TrackItem& item : items) {
            SCOPED_TRACE(std::to_string(item.position) + " " + item.keyword);
            // A racer's first pass over the description only places its
            // cursor: an item on the grid fires at the start for the racers
            // behind it and only a lap later for those ahead of it.
            EXPECT_GT(item.position, grid_end) << "stands on the start grid";
            if (item.keyword == "checkpoint") {
                checkpoints.push_back(item.position);
            } else if (item.keyword == "fetchpoint") {
                EXPECT_EQ(pending_fetch, nullptr) << "two fetch points for one bend";
                pending_fetch = &item;
                fetch_target = std::stof(item.arguments);
            } else if (item.keyword == "curve") {
                ASSERT_NE(pending_fetch, nullptr);
                open_curve = &item;
            } else if (item.keyword == "straight") {
                ASSERT_NE(open_curve, nullptr);
                EXPECT_GE(fetch_target, open_curve->position) << "the fetch point aims before its bend";
                EXPECT_LE(fetch_target, item.position) << "the fetch point aims past its bend";
                pending_fetch = open_curve = nullptr;
            } else if (item.keyword == "sound") {
                float interval = 60.0f, chance = 100.0f;
                const std::size_t comma = item.arguments.find(',');
                if (comma != std::string::npos) {
                    interval = std::stof(item.arguments.substr(comma + 1));
                    const std::size_t second = item.arguments.find(',', comma + 1);
                    if (second != std::string::npos)
                        chance = std::stof(item.arguments.substr(second + 1));
                }
                EXPECT_GT(interval, 7.0f) << "seconds between two plays, beyond the pause after any comment";
                EXPECT_GT(chance, 0.0f);
                EXPECT_LE(chance, 100.0f);
            } else if (item.keyword == "text") {
                EXPECT_TRUE(font_draws(item.arguments)) << item.arguments;
                EXPECT_LE(item.arguments.size(), 40u) << "a message line across the screen";
            }
        }
        EXPECT_EQ(pending_fetch, nullptr) << "a fetch point without its bend";

        ASSERT_GE(checkpoints.size(), 2u);
        for (std::size_t c = 0; c < checkpoints.size(); ++c) {
            const float next = c + 1 < checkpoints.size() ? checkpoints[c + 1] : checkpoints.front() + segments;
            EXPECT_GE(next - checkpoints[c], 2.0f) << "checkpoints " << c << " and " << c + 1;
        }

        for (const vlx::Model* model : test::all_of<vlx::Model>(objects))
            for (const char* special : specials)
                if (model->name().rfind(special, 0) == 0) {
                    const float at = parameter_of(model->world_matrix.row(3));
                    EXPECT_GT(at, grid_end) << model->name() << " stands on the start grid";
                }
    }
}

}  // namespace sampleconventions
