/*
 * Builds the game-options screen: seven pairs of caption and roll box, plus OK, placed on
 * anchor-table positions. The constructor fills each box with its items and a starting row. enter
 * then overwrites every row from the Context's options, and on_list writes an option back as soon
 * as its box is stepped. The music box also starts or stops the menu music, and OK saves the game
 * and goes back.
 */
#include "quellario/menus/audiooptionsmenu.h"

#include "quellario/base/musicplayer.h"
#include "quellario/context/context.h"
#include "quellario/gui/interface.h"

#include <initializer_list>

namespace {

// The text height shared by every caption and roll box; the OK button uses the menu's own
// button_size.
constexpr float setting_size = 0.055f;

// The music the menus play while music is on.
constexpr std::int32_t menu_music_track = 2;
// Passed to MusicPlayer::stop when music is switched off.
constexpr float music_stop_fade = 0.0f;

// Items are added in list order, so an item's position is the option value it stands for: for the
// speed unit, 0 is MPH and 1 is KPH.
void fill(GUIRollBox& box, std::initializer_list<const char*> items)
{
    for (const char* item : items)
        box.add_item(item);
}

// Shows a stored value as it is: a value that names no item leaves the row
// empty and nothing marked.
void show_item(GUIRollBox& box, std::int32_t value)
{
    // The cast turns a negative value into a very large index, which names no item.
    const auto index = static_cast<std::uint32_t>(value);
    box.select(index);
    box.scroll_to(index);
}

}  // namespace

AudioOptionsMenu::AudioOptionsMenu(GUI& gui, vlx::Font& font, Interface& interface)
    : Menu(gui, font, interface, "GAME OPTIONS"),
      _music_label(this, font),
      _music_box(this, font, setting_size, anchor_point(AnchorTable::MVOLBUTTON), kAlignRight),
      _texture_detail_label(this, font),
      _texture_detail_box(this, font, setting_size, anchor_point(AnchorTable::SVOLBUTTON), kAlignRight),
      _force_skins_label(this, font),
      _force_skins_box(this, font, setting_size, anchor_point(AnchorTable::SSBUTTON), kAlignRight),
      _speeder_sound_label(this, font),
      _speeder_sound_box(this, font, setting_size, anchor_point(AnchorTable::SSNDBUTTON), kAlignRight),
      _environmental_sound_label(this, font),
      _environmental_sound_box(this, font, setting_size, anchor_point(AnchorTable::ESNDBUTTON), kAlignRight),
      _speed_unit_label(this, font),
      _speed_unit_box(this, font, setting_size, anchor_point(AnchorTable::SUNITBUTTON), kAlignRight),
      _geometric_detail_label(this, font),
      _geometric_detail_box(this, font, setting_size, anchor_point(AnchorTable::GLODBUTTON), kAlignRight)
{
    make_label(_music_label, setting_size, AnchorTable::MVOLLABEL, "MUSIC");
    make_label(_texture_detail_label, setting_size, AnchorTable::SVOLLABEL, "TEXTURE DETAIL");
    make_label(_force_skins_label, setting_size, AnchorTable::SSLABEL, "FORCE SPEEDER SKINS");
    make_label(_speeder_sound_label, setting_size, AnchorTable::SSNDLABEL, "SPEEDER SOUND");
    make_label(_environmental_sound_label, setting_size, AnchorTable::ESNDLABEL, "ENVIROMENTAL SOUND");
    make_label(_speed_unit_label, setting_size, AnchorTable::SUNITLABEL, "SPEED UNIT");
    make_label(_geometric_detail_label, setting_size, AnchorTable::GLODLABEL, "GEOMETRIC DETAIL");
    make_menu_button(_ok_button, font, button_size, AnchorTable::OK, "OK");

    // Captions are aligned left and boxes right, all on the bottom edge; the OK button follows the
    // captions.
    for (GUILabel* label : {&_music_label, &_texture_detail_label, &_force_skins_label, &_speeder_sound_label,
                            &_environmental_sound_label, &_speed_unit_label, &_geometric_detail_label})
        label->set_alignment(kAlignLeft, kAlignBottom);
    _ok_button.set_alignment(kAlignLeft, kAlignBottom);
    for (GUIRollBox* box : {&_music_box, &_texture_detail_box, &_force_skins_box, &_speeder_sound_box,
                            &_environmental_sound_box, &_speed_unit_box, &_geometric_detail_box})
        box->set_alignment(kAlignRight, kAlignBottom);

    // The two-item boxes keep the roll box's defaults: wrapping, not reversed.
    _speeder_sound_box.set_reversed(true);
    // Three speeder-sound items, reversed and not wrapping; the starting row 2 is PLAYER AND AI.
    _speeder_sound_box.set_wrap(false);
    fill(_speeder_sound_box, {"NONE", "PLAYER ONLY", "PLAYER AND AI"});
    show_item(_speeder_sound_box, 2);
    fill(_force_skins_box, {"OFF", "ON"});
    show_item(_force_skins_box, 0);
    fill(_environmental_sound_box, {"OFF", "ON"});
    show_item(_environmental_sound_box, 1);
    fill(_speed_unit_box, {"MPH", "KPH"});
    show_item(_speed_unit_box, 1);
    fill(_music_box, {"OFF", "ON"});
    show_item(_music_box, 1);
    _texture_detail_box.set_reversed(false);
    _texture_detail_box.set_wrap(false);
    fill(_texture_detail_box, {"EXTREME", "HIGH", "MEDIUM", "LOW", "VERY LOW"});
    // Texture detail is the only box set unreversed, with 0 as EXTREME and 4 as VERY LOW.
    show_item(_texture_detail_box, 0);
    _geometric_detail_box.set_reversed(true);
    _geometric_detail_box.set_wrap(false);
    fill(_geometric_detail_box, {"LOW", "HIGH", "EXTREME"});
    // These starting rows last only until enter, which replaces every one of them from the
    // options.
    show_item(_geometric_detail_box, 1);

    // Not the declaration order: geometric detail is drawn and hit third.
    add_widget(&_music_label);
    add_widget(&_music_box);
    add_widget(&_texture_detail_label);
    add_widget(&_texture_detail_box);
    add_widget(&_geometric_detail_label);
    add_widget(&_geometric_detail_box);
    add_widget(&_speeder_sound_label);
    add_widget(&_speeder_sound_box);
    add_widget(&_force_skins_label);
    add_widget(&_force_skins_box);
    add_widget(&_environmental_sound_label);
    add_widget(&_environmental_sound_box);
    add_widget(&_speed_unit_label);
    add_widget(&_speed_unit_box);
    add_widget(&_ok_button);
}

AudioOptionsMenu::~AudioOptionsMenu() = default;

void AudioOptionsMenu::enter()
{
    // Flags become item 0 or 1, while speeder sound, environmental sound and both detail settings
    // are shown as stored, so a value outside a box's items leaves its row empty.
    const Options& options = Context::instance()._options;
    // The speed unit is inverted relative to the flag: MPH is item 0, so true shows 0.
    show_item(_speed_unit_box, options._use_mph ? 0 : 1);
    show_item(_force_skins_box, options._force_skins ? 1 : 0);
    // Any non-zero stored volume shows ON, not only the 1 this menu writes.
    show_item(_music_box, options._music_volume != 0 ? 1 : 0);
    show_item(_speeder_sound_box, options._engine_sound);
    show_item(_environmental_sound_box, options._environmental_audio);
    show_item(_texture_detail_box, options._texture_detail);
    show_item(_geometric_detail_box, options._level_of_detail);
    _interface->play_animation("GO");
}

void AudioOptionsMenu::on_list(GUIListBox* list, std::uint32_t index)
{
    Options& options = Context::instance()._options;
    // index is stored directly only for texture and geometric detail. The music, speeder sound,
    // environmental sound and force skins boxes read first_visible instead, and the speed unit
    // ignores both.
    const auto value = static_cast<std::int32_t>(index);
    if (list == &_music_box) {
        // The file's volume serves as a switch here: ON stores 1.
        if (_music_box.first_visible() != 0) {
            // Switching on stores volume 1 and plays menu track 2; switching off stores 0 and
            // stops the music with a fade of 0.
            options._music_volume = 1;
            MusicPlayer::instance().play(menu_music_track);
        } else {
            options._music_volume = 0;
            MusicPlayer::instance().stop(music_stop_fade);
        }
    } else if (list == &_texture_detail_box) {
        options._texture_detail = value;
    } else if (list == &_speeder_sound_box) {
        // Stored in the same numbering enter shows it with: 0 NONE, 1 PLAYER ONLY, 2 PLAYER AND
        // AI.
        options._engine_sound = static_cast<std::int32_t>(_speeder_sound_box.first_visible());
    } else if (list == &_environmental_sound_box) {
        options._environmental_audio = static_cast<std::int32_t>(_environmental_sound_box.first_visible());
    } else if (list == &_speed_unit_box) {
        // Two wrapping items kept in step with the flag by enter: every
        // press moves to the other one.
        options._use_mph = !options._use_mph;
    } else if (list == &_force_skins_box) {
        // Any row other than 0 (OFF) turns forced skins on.
        options._force_skins = _force_skins_box.first_visible() != 0;
    } else if (list == &_geometric_detail_box) {
        options._level_of_detail = value;
    }
}

void AudioOptionsMenu::on_button(GUIWidget* widget)
{
    if (is_button(widget, _ok_button)) {
        // The roster, not the options: those are written by the options hub.
        // A failed write goes back all the same.
        Context::instance().save_game();
        _interface->go_back();
    }
}

void AudioOptionsMenu::layout()
{
    // Widgets are placed in the order they were added, and Menu::layout runs last, once every
    // widget has its anchor position.
    place_on_anchor(_music_label, AnchorTable::MVOLLABEL);
    place_on_anchor(_music_box, AnchorTable::MVOLBUTTON);
    place_on_anchor(_texture_detail_label, AnchorTable::SVOLLABEL);
    place_on_anchor(_texture_detail_box, AnchorTable::SVOLBUTTON);
    place_on_anchor(_geometric_detail_label, AnchorTable::GLODLABEL);
    place_on_anchor(_geometric_detail_box, AnchorTable::GLODBUTTON);
    place_on_anchor(_speeder_sound_label, AnchorTable::SSNDLABEL);
    place_on_anchor(_speeder_sound_box, AnchorTable::SSNDBUTTON);
    place_on_anchor(_force_skins_label, AnchorTable::SSLABEL);
    place_on_anchor(_force_skins_box, AnchorTable::SSBUTTON);
    place_on_anchor(_environmental_sound_label, AnchorTable::ESNDLABEL);
    place_on_anchor(_environmental_sound_box, AnchorTable::ESNDBUTTON);
    place_on_anchor(_speed_unit_label, AnchorTable::SUNITLABEL);
    place_on_anchor(_speed_unit_box, AnchorTable::SUNITBUTTON);
    place_on_anchor(_ok_button, AnchorTable::OK);
    Menu::layout();
}
