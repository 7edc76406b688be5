// The head-up display's construction: the members, the model file routed
// into the icons, the start layout of the texts, the voices, effects and
// signal sounds; and the signal sounds' own plumbing.

#include "quellario/hud/hud.h"

#include "quellario/base/datafolders.h"
#include "quellario/config/options.h"
#include "quellario/hud/hudrace.h"
#include "quellario/track/speedercontext.h"
#include "vexlor/assertion.h"
#include "vexlor/controller.h"
#include "vexlor/imageparser.h"
#include "vexlor/model.h"
#include "vexlor/renderdevice.h"
#include "vexlor/sounddevice.h"
#include "vexlor/texture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace {

// load_model looks this name up in the HUD folder, and the error it throws when the archive is
// missing names it too.
constexpr const char* hud_model_file = "Hud.vexlor";
// "LIKE A BULLET\n$" and any int.
constexpr std::size_t award_line_capacity = 32;

// The HUD data folder without its trailing separator; the locators add it.
std::string hud_folder()
{
    // The copy drops its last character, the separator; hud_path below keeps it instead.
    std::string folder = data_folders[folder_hud];
    folder.pop_back();
    return folder;
}

std::string hud_path(const char* sub_folder)
{
    // The sub-folder is appended directly after the separator: "Textures" yields the HUD folder
    // followed by Textures.
    return std::string(data_folders[folder_hud]) + sub_folder;
}

// The index is ignored; it only gives the pack expansion in make_texts one call per element.
vlx::Text make_text(vlx::Font& font, std::size_t)
{
    return vlx::Text(font);
}

// This expands to {make_text(font, 0), …, make_text(font, 17)} for text_count 18, so each element
// is built from the font inside one initialiser.
template <std::size_t... I>
std::array<vlx::Text, sizeof...(I)> make_texts(vlx::Font& font, std::index_sequence<I...>)
{
    return {{make_text(font, I)...}};
}

// Every icon gets the same owner; the HUD passes itself so each icon can read its intro matrix.
HUDIcon make_icon(const IconOwner* owner, std::size_t)
{
    return HUDIcon(owner);
}

template <std::size_t... I>
std::array<HUDIcon, sizeof...(I)> make_icons(const IconOwner* owner, std::index_sequence<I...>)
{
    return {{make_icon(owner, I)...}};
}

// A hue in degrees reduced into [0, 360); anything not finite reads 0. A
// negative hue would leave the colour conversion's output unwritten.
float reduced_hue(float hue)
{
    // For example, -30 gives fmod -30, then plus 360 gives 330; 720 gives 0.
    if (!std::isfinite(hue))
        return 0.0f;
    hue = std::fmod(hue, 360.0f);
    if (hue < 0.0f)
        hue += 360.0f;
    // A tiny negative remainder plus 360 can round to exactly 360.0f in float, so that case is
    // folded back to 0.
    return hue >= 360.0f ? 0.0f : hue;
}

// An opacity kept in [0, 1]: above 1 the alpha would spill past its byte.
float clamped_opacity(float opacity)
{
    // Written with a negation so that NaN reads 0, along with zero and negative values; 1.5
    // becomes 1 and 0.4 stays 0.4.
    if (!(opacity > 0.0f))
        return 0.0f;
    return opacity > 1.0f ? 1.0f : opacity;
}

// The model-name rules, tried in this order; a model goes to the first
// icon whose rule it meets.
struct IconRule {
    const char* text;
    bool whole;   // the whole name, not only its beginning
    int icon;
};

// Order matters: the exact name "coolthing" reaches coolthing_icon first, while "coolthing2" falls
// through to coolthing_parts_icon. The whole-name "heat" rule does not catch "heater", and
// "accbar" and "bobar" share one icon.
constexpr IconRule icon_rules[] = {
    {"center", true, HUD::center_icon},
    {"accbar", true, HUD::accbar_icon},
    {"bobar", true, HUD::accbar_icon},
    {"coolthing", true, HUD::coolthing_icon},
    {"coolthing", false, HUD::coolthing_parts_icon},
    {"Grid", false, HUD::grid_icon},
    {"drake", true, HUD::drake_icon},
    {"rpm", true, HUD::rpm_icon},
    {"gear", true, HUD::gear_icon},
    {"acc", true, HUD::acc_icon},
    {"booster", true, HUD::booster_icon},
    {"heat", true, HUD::heat_icon},
    {"heater", true, HUD::heater_icon},
    {"glow", true, HUD::glow_icon},
    {"detach", true, HUD::detach_icon},
    {"pointer", true, HUD::pointer_icon},
    {"rotator1", true, HUD::rotator1_icon},
    {"rotator2", true, HUD::rotator2_icon},
    {"iobstk", false, HUD::iobstk_icon},
    {"iobstx", false, HUD::iobstx_icon},
    {"iobsti", false, HUD::iobsti_icon},
    {"ibooster", false, HUD::ibooster_icon},
    {"icooler", false, HUD::icooler_icon},
};

// Indexed by the Voice id: entry 0 is voice_one, 10 is voice_first, and 23 is voice_speedfreak.
constexpr const char* voice_files[HUD::voice_count] = {
    "one.wav",        "two.wav",          "three.wav",      "go.wav",          "in_the_lead.wav",
    "checkpoint.wav", "final_lap.wav",    "race_over.wav",  "you_crashed.wav", "you_came_in.wav",
    "first.wav",      "second.wav",       "third.wav",      "fourth.wav",      "fifth.wav",
    "sixth.wav",      "seventh.wav",      "eighth.wav",     "nice_move.wav",   "supersonic.wav",
    "quellarios.wav", "like_a_bullet.wav", "daredevil.wav", "speedfreak.wav",
};

// Indexed by effect id and loaded from the effects folder after the voices.
constexpr const char* effect_files[HUD::effect_count] = {
    "powerup_booster.wav", "powerup_cooler.wav", "powerup_mega_booster.wav",
    "powerup_mega_cooler.wav", "despeed.wav", "flip_score.wav",
};

// Start layout of one of the 18 texts: position, scale (both axes),
// anchors and justification.
struct TextLayout {
    // scale is written to both size axes; alignment is the justification.
    float x, y, scale, anchor_x, anchor_y, alignment;
};

// lay_out_texts walks this table with the same index as _texts, so rows 0 to 9 follow TextIndex,
// and rows 10 to 17 are the eight debug readouts from debug_index on.
constexpr TextLayout text_layouts[HUD::text_count] = {
    {-1.0f, -1.0f, 0.11f, 0.5f, 1.0f, 0.0f},                   // speed
    {0.0f, -1.0f, 0.031f, 0.5f, 1.0f, 0.0f},                   // Mach number
    {-1.0f, -1.0f, 0.0f, 1.0f, 1.0f, 0.0f},                    // lap
    {-1.0f, -1.0f, 0.031f, 0.5f, 0.0f, 0.0f},                  // race time
    {-1.0f, -1.0f, 0.031f, 0.5f, 0.0f, 0.0f},                  // lap time
    {-1.0f, -1.0f, 0.0f, 1.0f, 1.0f, 0.0f},                    // "LAP"
    {-1.0f, -1.0f, 0.0f, 0.0f, 1.0f, 0.0f},                    // position
    {-1.0f, -1.0f, 0.0f, 0.0f, 1.0f, 0.0f},                    // its suffix
    {-1.0f, -1.0f, 0.031f, 1.0f, 1.0f, 0.0f},                  // mega booster
    {-1.0f, -1.0f, 0.031f, 0.5f, 0.0f, 0.5f},                  // messages
    {-0.9453125f, 0.509765625f, 0.031f, 0.0f, 0.0f, 0.0f},     // diagnostics
    {0.9453125f, 0.61718756f, 0.031f, 1.0f, 0.0f, 0.0f},
    {0.591796875f, 0.439453125f, 0.031f, 1.0f, 0.0f, 0.0f},
    {0.078125f, 0.6328125f, 0.031f, 1.0f, 0.0f, 0.0f},
    {0.078125f, 0.6628125f, 0.031f, 1.0f, 0.0f, 0.0f},
    {0.078125f, 0.6928125f, 0.031f, 1.0f, 0.0f, 0.0f},
    {-0.591796875f, 0.439453125f, 0.031f, 0.0f, 0.0f, 0.0f},
    {-0.591796875f, 0.46945313f, 0.031f, 0.0f, 0.0f, 0.0f},
};

// grey is written to all four components of every corner: 0 fills them with zeros and 1 fills them
// with ones.
void lay_out(vlx::Text& text, float x, float y, float scale, float anchor_x, float anchor_y, float alignment,
             float grey)
{
    text.absolute_size = false;
    text.x = x;
    text.y = y;
    text.size_x = scale;
    text.size_y = scale;
    text.anchor_x = anchor_x;
    text.anchor_y = anchor_y;
    text.alignment = alignment;
    // Only the corner colours, which are what is drawn; the update colours
    // the texts every frame.
    for (float* corner : text.corner_colours)
        std::fill(corner, corner + 4, grey);
}

}  // namespace

// The parser starts with no file name and no locator; load supplies both before it reopens the
// parser.
HUD::SignalSound::SignalSound() : parser(std::string(), nullptr) {}

// Only a loaded sound holds a playback, which is stopped before it is deleted.
HUD::SignalSound::~SignalSound()
{
    if (playback) {
        playback->stop();
        delete playback;
    }
}

void HUD::SignalSound::load(vlx::ArchiveLocator* locator, const std::string& file_name)
{
    vlx::SoundDevice* device = SoundClip::sound_device();
    // The device is required because it creates the playback further down.
    VLX_ASSERT(device, "SoundClip::sound_device() != 0");
    sound.set_mode(2);
    parser.set_locator(locator);
    parser.set_file_name(file_name);
    // The parser is reopened on the new file before the sound takes it as its producer, and the
    // sound is reopened after that, so the sound reads from the new file.
    parser.reopen();
    sound.set_producer(&parser);
    sound.reopen();
    // The new playback is made first and then replaces the old one, which is stopped and deleted,
    // so calling load again still leaves one playback.
    vlx::Sound::PlaybackInterface* created = device->create_playback(sound);
    if (playback) {
        playback->stop();
        delete playback;
    }
    playback = created;
}

// Both locators start at a sub-folder of the HUD folder; the sound path is replaced before any
// sound loads. Each icon keeps this as its owner.
HUD::HUD(HUDRace* race, vlx::Font* font, SpeederController* player)
    : _race(race),
      _player(player),
      _texture_locator(hud_path("Textures")),
      _sound_locator(hud_path("Sounds")),
      _nose_cone(race->track(), player),
      _texts(make_texts(*font, std::make_index_sequence<text_count>())),
      _award_text(*font),
      _icons(make_icons(this, std::make_index_sequence<icon_count>())),
      _wrong_way_text(*font),
      _radar(race, player, font),
      _last_orientation(vlx::Matrix4::identity())
{
    // The options are read once. Rounding happens after reduction, so a hue of 359.6 keeps _hue
    // 359.6 but gives _hue_int 360, and an opacity of 0.25 gives 25 percent.
    const Options& options = SpeederContext::instance().options();
    _hue = reduced_hue(options._hud_hue);
    _hue_int = static_cast<int>(std::lround(_hue));
    _opacity = clamped_opacity(options._hud_opacity);
    _opacity_percent = static_cast<int>(std::lround(_opacity * 100.0f));
    _standings_count = 0;

    // load_model points the image parsers at _texture_locator and hands models to the icons, so it
    // runs before the icons are set up.
    load_model();
    // Both voice folders hold the same names; the short signals replace
    // the spoken calls when the player asked for them.
    _sound_locator.set_path(hud_path(options._race_events == 1 ? "Sounds\\pling" : "Sounds\\voice"));
    // set_up_icons reads _colour, which still holds its initial 0 here, so the icons it does not
    // paint white or red start with colour 0.
    set_up_icons();
    _last_orientation = vlx::Matrix4::identity();
    lay_out_texts();
    _award_name = nullptr;
    // This runs last, after the voice folder has been chosen, and it leaves _sound_locator
    // pointing at the effects folder.
    load_sounds();
}

HUD::~HUD() = default;

// Rules are tried in table order and the first match wins. "iobstk_03" matches iobstk_icon by its
// beginning, "heater" matches only heater_icon, and a name no rule meets gives -1.
int HUD::icon_for(const std::string& name)
{
    for (const IconRule& rule : icon_rules) {
        const std::size_t length = std::strlen(rule.text);
        if (rule.whole ? name == rule.text : name.compare(0, length, rule.text) == 0)
            return rule.icon;
    }
    return -1;
}

void HUD::load_model()
{
    // The locator takes the folder without its separator; a null archive means the file was not
    // found.
    std::unique_ptr<vlx::Archive> archive = vlx::FileArchiveLocator(hud_folder()).find(hud_model_file);
    if (!archive)
        throw std::runtime_error(std::string("HUD::HUD - Could not find ") + hud_model_file);
    _database.load_content(*archive, nullptr);
    // The archive is released as soon as the database has read it.
    archive.reset();

    // The device may be null; the textures are then routed but not preloaded.
    vlx::RenderDevice* device = SpeederContext::instance().render_device();
    for (vlx::PersistentObject* object : _database.objects()) {
        // Each object takes the first branch its type matches. Every model lands in _models even
        // if no icon claims it or its icon rejects it. Transforms are updated before routing.
        if (auto* model = dynamic_cast<vlx::Model*>(object)) {
            model->update_transforms();
            const int icon = icon_for(model->name());
            if (icon >= 0)
                _icons[static_cast<std::size_t>(icon)].add_model(model);
            _models.push_back(model);
        } else if (auto* animation = dynamic_cast<vlx::TMController*>(object)) {
            _controllers.push_back(animation);
        } else if (auto* image = dynamic_cast<vlx::GeneralImageParser*>(object)) {
            // _database is declared after _texture_locator, so it is destroyed first and its
            // parsers never outlive the locator they keep.
            image->set_locator(&_texture_locator);
        } else if (auto* texture = dynamic_cast<vlx::Texture*>(object)) {
            // max_levels is set before preload_texture so the device sees the new value.
            if (auto* simple = dynamic_cast<vlx::SimpleTexture*>(texture))
                simple->max_levels = 0;
            else if (auto* cubic = dynamic_cast<vlx::CubicTexture*>(texture))
                cubic->max_levels = 0;
            if (device != nullptr)
                device->preload_texture(texture);
        }
    }
}

void HUD::set_up_icons()
{
    // The five marker icons, iobstk to icooler, are left out here; these seventeen each get
    // exactly one instance with an identity placement.
    static constexpr int order[] = {center_icon, accbar_icon, coolthing_parts_icon, coolthing_icon, grid_icon,
                                    rpm_icon,    drake_icon,  gear_icon,            acc_icon,       booster_icon,
                                    heat_icon,   heater_icon, glow_icon,            detach_icon,    pointer_icon,
                                    rotator1_icon, rotator2_icon};
    constexpr std::uint32_t white = 0xffffffffu;
    constexpr std::uint32_t red = 0xff0000ffu;
    for (int index : order) {
        HUDIcon& icon = _icons[static_cast<std::size_t>(index)];
        std::uint32_t colour = _colour;
        switch (index) {
        case rotator1_icon:
        case rotator2_icon:
        case acc_icon:
        case booster_icon:
        case heat_icon:
        case detach_icon:
        case pointer_icon:
            colour = white;
            break;
        case heater_icon:
        case glow_icon:
            colour = red;
            break;
        default:
            break;
        }
        // This comes before the setters because each of them asserts that its instance is below
        // the count.
        icon.set_instance_count(1);
        icon.set_colour(0, colour);
        icon.set_uv_offset(0, 0.0f, 0.0f);
        // The rotators' local transforms are set by every update.
        if (index != rotator1_icon && index != rotator2_icon)
            icon.set_local_transform(0, vlx::Matrix4::identity());
        icon.set_placement(0, vlx::Matrix4::identity());
    }
}

void HUD::lay_out_texts()
{
    // The index into the table is the index into _texts.
    for (std::size_t i = 0; i < _texts.size(); ++i) {
        const TextLayout& l = text_layouts[i];
        lay_out(_texts[i], l.x, l.y, l.scale, l.anchor_x, l.anchor_y, l.alignment, 0.0f);
    }
    lay_out(_wrong_way_text, 0.0f, -0.4f, 0.11f, 0.5f, 0.5f, 0.0f, 0.0f);
    // The award text shares the wrong-way text's place, but starts at grey 1 instead of 0.
    lay_out(_award_text, 0.0f, -0.4f, 0.11f, 0.5f, 0.0f, 0.5f, 1.0f);
    // _lap_label refers to _texts[lap_label_index], so this sets that table entry.
    _lap_label.set_text("LAP");
    _wrong_way_text.set_text("WRONG WAY");
    _award_text.set_text(std::string());
    // Room for the longest award line, so that the prize count never
    // allocates in a frame.
    _award_text.text.reserve(award_line_capacity);
}

void HUD::load_sounds()
{
    // The voices load from whichever voice folder the constructor chose; switching to effects
    // first would load them from the wrong folder.
    for (std::size_t i = 0; i < _voices.size(); ++i)
        _voices[i].load(&_sound_locator, voice_files[i], false);
    _sound_locator.set_path(hud_path("Sounds\\effects"));
    for (std::size_t i = 0; i < _effects.size(); ++i)
        _effects[i].load(&_sound_locator, effect_files[i], false);
    // no_voice, 25, lies outside the voice ids 0 to 23.
    _current_voice = no_voice;
    // Nothing queued before this race is played in it.
    voice_queue().clear();
    // The signals live beside the images, not with the effects.
    _alarm.load(&_texture_locator, "overheat_alarm.wav");
    // The two beeps are SignalSounds as well, read through the texture locator.
    _count_beep.load(&_texture_locator, "count_beep.wav");
    _count_end.load(&_texture_locator, "count_end.wav");
    // load can leave the playback null when the device makes none, so the volume is set only when
    // a playback exists.
    if (_count_beep.playback)
        _count_beep.playback->set_volume(-15.0f);
}
