/*
 * The single race set-up screen, with four roll boxes for track, laps, opponents and class, their
 * labels, the corner buttons, GO and BACK. The constructor fills the three fixed boxes and picks
 * their defaults. enter refills the track box with the current pilot's open tracks and shows a
 * track picture. on_list follows the track and class boxes. GO turns the boxes' first visible
 * items into the interface's RaceSetup. Each value comes from its item index: laps are 10 - i,
 * opponents 7 - i and class 2 - i.
 */
#include "quellario/menus/singleracemenu.h"

#include "quellario/context/context.h"
#include "quellario/gui/interface.h"
#include "quellario/menus/gomenu.h"
#include "quellario/menus/mainmenu.h"
#include "quellario/menus/setupboxitems.h"
#include "quellario/records/pilotrecord.h"

#include <algorithm>
#include <array>
#include <string>

namespace {

constexpr float single_race_small_text = 0.05f;
constexpr float single_race_large_text = 0.075f;
constexpr float single_race_box_text = 0.065f;

// Item i of the opponents box is 7 - i opponents.
constexpr std::int32_t most_opponents = 7;
// Item 4 is 7 - 4 = 3 opponents, the default.
constexpr std::uint32_t three_opponents_item = 4;

using namespace setup_items;

// The track that item `item` of the track box names: the item-th open track
// in track order, or -1. Open tracks form a leading run of the track list,
// where this is the item index itself; a save file that breaks the run
// still races the track the box shows.
std::int32_t open_track(const PilotRecord& pilot, std::uint32_t item)
{
    // Only indices that both lists have are read. With open flags {1, 1, 0, 1} and item 2, tracks
    // 0 and 1 use up items 0 and 1, and track 3 is returned.
    const std::size_t count = std::min(Context::instance()._track_names.size(), pilot._track_open.size());
    for (std::size_t t = 0; t < count; ++t) {
        if (!pilot._track_open[t])
            continue;
        if (item == 0)
            return std::int32_t(t);
        --item;
    }
    return -1;
}

}  // namespace

SingleRaceMenu::SingleRaceMenu(GUI& gui, vlx::Font& font, Interface& interface)
    : Menu(gui, font, interface, "SINGLE RACE"),
      _track_box(this, font, single_race_box_text, anchor_point(AnchorTable::TRKBUTTON), kAlignRight),
      _laps_box(this, font, single_race_box_text, anchor_point(AnchorTable::LAPSBUTTON), kAlignRight),
      _opponents_box(this, font, single_race_box_text, anchor_point(AnchorTable::AIBUTTON), kAlignRight),
      _difficulty_box(this, font, single_race_box_text, anchor_point(AnchorTable::DIFFBUTTON), kAlignRight),
      _track_label(this, font),
      _laps_label(this, font),
      _opponents_label(this, font),
      _difficulty_label(this, font)
{
    make_corner_buttons(corner_buttons(), font, single_race_small_text);
    make_menu_button(_go_button, font, single_race_large_text, AnchorTable::OK, "GO");
    make_menu_button(_back_button, font, single_race_large_text, AnchorTable::BACK, "BACK");
    make_label(_track_label, single_race_box_text, AnchorTable::TRKLABEL, "TRACK");
    make_label(_laps_label, single_race_box_text, AnchorTable::LAPSLABEL, "LAPS");
    make_label(_opponents_label, single_race_box_text, AnchorTable::AILABEL, "OPPONENTS");
    make_label(_difficulty_label, single_race_box_text, AnchorTable::DIFFLABEL, "DIFFICULTY");

    for (GUIPlainTextButton* button : {&_quit_button, &_shop_button, &_highscore_button, &_options_button})
        button->set_alignment(kAlignLeft, kAlignBottom);
    add_widget(&_quit_button);
    add_widget(&_shop_button);
    add_widget(&_options_button);
    add_widget(&_highscore_button);
    _go_button.set_alignment(kAlignLeft, kAlignBottom);
    for (GUILabel* label : {&_track_label, &_laps_label, &_opponents_label, &_difficulty_label})
        label->set_alignment(kAlignLeft, kAlignBottom);
    for (GUIRollBox* box : {&_track_box, &_laps_box, &_opponents_box, &_difficulty_box})
        box->set_alignment(kAlignRight, kAlignBottom);
    _track_box.set_reversed(true);
    _track_box.set_wrap(false);
    _difficulty_box.set_reversed(false);
    _difficulty_box.set_wrap(false);
    _back_button.set_alignment(kAlignLeft, kAlignBottom);

    for (const char* item : class_items)
        _difficulty_box.add_item(item);
    // Defaults to ROOKIE at item 2, so the class is 2 - 2 = 0, the same formula on_list applies
    // later.
    _difficulty_box.select(rookie_item);
    _difficulty_box.scroll_to(rookie_item);
    _difficulty_class = top_class - std::int32_t(rookie_item);

    for (const char* item : lap_items)
        _laps_box.add_item(item);
    // Item 7 is 10 - 7 = 3 laps.
    _laps_box.select(three_laps_item);
    _laps_box.scroll_to(three_laps_item);

    // The items read 7 down to 1, so item i is 7 - i opponents, as GO expects.
    for (std::int32_t n = most_opponents; n >= 1; --n)
        _opponents_box.add_item(std::to_string(n));
    _opponents_box.select(three_opponents_item);
    _opponents_box.scroll_to(three_opponents_item);

    add_widget(&_difficulty_label);
    add_widget(&_laps_label);
    add_widget(&_track_label);
    add_widget(&_opponents_label);
    add_widget(&_difficulty_box);
    add_widget(&_opponents_box);
    add_widget(&_laps_box);
    add_widget(&_track_box);
    add_widget(&_go_button);
    add_widget(&_back_button);
}

SingleRaceMenu::~SingleRaceMenu() = default;

void SingleRaceMenu::enter()
{
    // Rebuilt on each entry from the current pilot's flags. With no pilot the box stays empty, and
    // GO then does nothing.
    _track_box.clear();
    _track_box.scroll_to(0);
    if (const PilotRecord* pilot = current_pilot()) {
        const Context& context = Context::instance();
        const std::size_t count = std::min(context._track_names.size(), pilot->_track_open.size());
        for (std::size_t t = 0; t < count; ++t)
            if (pilot->_track_open[t])
                _track_box.add_item(context._track_names[t]);
    }
    // Without its picture the screen can't be drawn: back to MAIN, the file named.
    if (!_interface->set_track_picture(0)) {
        goto_menu(*_interface, MainMenu::id);
        return;
    }
    // The animation starts, and the first item is selected, only after the picture has loaded.
    _interface->play_animation("SR");
    // Track picture 0 matches item 0 when the open tracks form the leading run that open_track
    // expects.
    _track_box.select(0);
    _track_box.scroll_to(0);
}

void SingleRaceMenu::on_list(GUIListBox* list, std::uint32_t index)
{
    if (list == &_track_box) {
        const PilotRecord* pilot = current_pilot();
        // A pressed track item shows that track's picture. A result of -1 (no pilot, or an index
        // past the open tracks) changes nothing, and a picture that fails to load sends the screen
        // back to MAIN.
        const std::int32_t track = pilot ? open_track(*pilot, index) : -1;
        if (track >= 0 && !_interface->set_track_picture(track))
            goto_menu(*_interface, MainMenu::id);
    } else if (list == &_difficulty_box) {
        // The class comes from the box's first visible item, not from the pressed index: PRO at
        // item 1 gives class 2 - 1 = 1.
        _difficulty_class = top_class - std::int32_t(_difficulty_box.first_visible());
    }
}

void SingleRaceMenu::on_button(GUIWidget* widget)
{
    Interface& interface = *_interface;
    if (press_corner_button(interface, widget, corner_buttons()))
        return;
    if (is_button(widget, _go_button)) {
        const PilotRecord* pilot = current_pilot();
        // The raced track is the track box's first visible item mapped through open_track, so it
        // is the track the box shows.
        const std::int32_t track = pilot ? open_track(*pilot, _track_box.first_visible()) : -1;
        if (track < 0)
            return;  // no pilot, or no open track to race on
        interface.play_sound(Interface::sound_get_ready);
        RaceSetup& setup = interface.race_setup();
        setup.mode = RaceSetup::single_race;
        setup.track = track;
        setup.difficulty = _difficulty_class;
        // First visible items 7 (laps) and 4 (opponents) give 10 - 7 = 3 laps and 7 - 4 = 3
        // opponents.
        setup.laps = most_laps - std::int32_t(_laps_box.first_visible());
        setup.opponents = most_opponents - std::int32_t(_opponents_box.first_visible());
        // The go screen is requested before the front end is told to end its run after the fade,
        // with run_race passed along.
        goto_menu(interface, GoMenu::id);
        interface.end_run_after_fade(FrontEnd::run_race);
    } else if (is_button(widget, _back_button)) {
        goto_menu(interface, MainMenu::id);
    }
}

void SingleRaceMenu::layout()
{
    // Every widget goes back onto its anchor, the boxes onto the same anchors their constructors
    // took, before Menu::layout runs.
    place_corner_buttons(corner_buttons());
    place_on_anchor(_go_button, AnchorTable::OK);
    place_on_anchor(_back_button, AnchorTable::BACK);
    place_on_anchor(_track_box, AnchorTable::TRKBUTTON);
    place_on_anchor(_track_label, AnchorTable::TRKLABEL);
    place_on_anchor(_opponents_box, AnchorTable::AIBUTTON);
    place_on_anchor(_opponents_label, AnchorTable::AILABEL);
    place_on_anchor(_laps_box, AnchorTable::LAPSBUTTON);
    place_on_anchor(_laps_label, AnchorTable::LAPSLABEL);
    place_on_anchor(_difficulty_box, AnchorTable::DIFFBUTTON);
    place_on_anchor(_difficulty_label, AnchorTable::DIFFLABEL);
    Menu::layout();
}
