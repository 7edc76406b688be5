/*
 * Runs the shop. The pilot opens a component kind on one of four one-item tabs, steps through that
 * kind's catalogue, previews each choice on the interface's preview speeder, buys with BUY, fits
 * owned choices with SELECT and picks pilot and speeder skins. _selection keeps one catalogue
 * index per kind, _kind names the open tab and _current_item mirrors the component box. enter
 * seeds the selections and skins from the pilot, then refresh rebuilds the list, texts, skins and
 * bars. Seven bar pairs compare the fitted set with the previewed set, scaled by ranges measured
 * over the whole catalogue.
 */
#include "quellario/menus/speederconfigmenu.h"

#include "quellario/context/context.h"
#include "quellario/gui/gui.h"
#include "quellario/gui/interface.h"
#include "quellario/records/pilotrecord.h"
#include "quellario/speeder/skin.h"
#include "quellario/speeder/speeder.h"
#include "quellario/speeder/speedercomponent.h"
#include "quellario/speeder/speederresourcedatabase.h"

#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

// One text size shared by the tabs, the component and skin boxes, the caption list and the labels.
constexpr float config_text_size = 0.045f;
constexpr GUIPoint caption_list_position{0.17f, -0.2f};
constexpr std::uint32_t caption_rows = 14;
constexpr float select_gap = 0.1f;  // from SELECT's right edge to where BUY begins

// Alignments keep the layout's numbers; with y growing downwards the
// toolkit calls number 3 "bottom" and 5 "top", so (0, 3) hangs a text above
// its anchor and (0, 5) lays a bar below its position.

// The pairs in declaration order: the caption row they sit beside, the
// value they compare and whether a larger value gives a shorter bar.
struct BarRow {
    // Caption pair index 0 to 6. The bars lie in caption row 2*row+1, so row 3 puts them under
    // HEAT GENERATION (caption 6) in row 7.
    int row;
    ComparedValue value;
    bool inverse;
};
// Entry i dresses and sizes _bars[i], so this order and the _bars array must stay in step.
constexpr std::array<BarRow, SpeederConfigMenu::bar_count> bar_rows{{
    {0, value_thrust,                false},  // ACC
    {1, value_attached_max_speed,    false},  // SPEED
    {3, value_heat_generation,       false},  // HEAT GENERATION
    {5, value_collision_heat_damage, true},   // DURABILITY
    {2, value_boost_gain,            false},  // BOOSTER GAIN
    {4, value_cooler_cool,           false},  // COOL
    {6, value_mass,                  false},  // MASS
}};

// Each caption is followed by the blank row its bars lie in.
constexpr std::array<const char*, caption_rows> captions{{
    "ACC", "", "SPEED", "", "BOOSTER GAIN", "", "HEAT GENERATION", "", "COOL", "", "DURABILITY", "", "MASS", ""}};

// Component property keys: the model name shown in the component box and the price read by
// show_info and buy.
const std::string model_key = "model";
const std::string price_key = "price";

const SpeederResourceDatabase& catalogue()
{
    // Every helper below reaches the catalogue through the Context singleton on each call and
    // dereferences its database without a check.
    return *Context::instance()._resource_database;
}

const std::vector<SpeederComponent*>& components_of(int kind)
{
    return catalogue().components(ComponentKind(kind));
}

// The catalogue component at index of the kind's list, or null.
const SpeederComponent* component_at(int kind, std::int32_t index)
{
    const std::vector<SpeederComponent*>& list = components_of(kind);
    // Any out-of-range index, including a -1 selection, gives null, so callers skip that kind
    // instead of indexing past the list.
    return index >= 0 && std::size_t(index) < list.size() ? list[std::size_t(index)] : nullptr;
}

// The index of the last skin of the list named like skin; -1 when none is.
std::int32_t skin_index(int list, const Skin* skin)
{
    if (!skin)
        return -1;
    const std::vector<Skin*>& skins = catalogue().skins(list);
    std::int32_t found = -1;
    // Skins are matched by name, not by pointer, and the scan runs to the end so the last match
    // wins.
    for (std::size_t i = 0; i < skins.size(); ++i)
        if (skins[i] && skins[i]->name() == skin->name())
            found = std::int32_t(i);
    return found;
}

// An index at or past the end of the skin list becomes 0.
std::int32_t within_skins(int list, std::int32_t index)
{
    // A negative index becomes 0 too, and so does any index into an empty list, which is why
    // apply_skins checks for empty lists itself.
    return index >= 0 && std::size_t(index) < catalogue().skins(list).size() ? index : 0;
}

void config_show_item(GUIListBox& box, std::int32_t index)
{
    // Scrolling first brings the item into view before it is selected; callers pass indices
    // already made non-negative.
    box.scroll_to(std::uint32_t(index));
    box.select(std::uint32_t(index));
}

// A pair in the blank caption row below caption row r: the fitted set's bar
// 0.005 into that row, the previewed set's right below it. Until the first
// entry measures the sets, the first is full length and the second shortest.
void dress_bars(SpeederConfigMenu::BarPair& pair, GUI& gui, int r, float max_length, float min_length)
{
    // Example: r = 2 gives row 5, so the fitted bar sits at y = -0.195 + 5 * 0.045 = 0.03 and the
    // previewed bar at 0.045, just below it.
    const float row = float(2 * r + 1);
    pair.equipped_bar.set_image(gui.images[GUI::kOuterBox]);
    pair.selected_bar.set_image(gui.images[GUI::kInnerBox]);
    for (GUIPlainImageButton* bar : {&pair.equipped_bar, &pair.selected_bar}) {
        bar->set_appearance(GUI::kNormal);
        // With left alignment a bar's length grows to the right from bar_x.
        bar->set_alignment(kAlignLeft, kAlignTop);
    }
    pair.equipped_bar.set_half_size(max_length, SpeederConfigMenu::bar_half_height);
    pair.selected_bar.set_half_size(min_length, SpeederConfigMenu::bar_half_height);
    pair.equipped_bar.set_position(GUIPoint{SpeederConfigMenu::bar_x, -0.195f + row * config_text_size});
    pair.selected_bar.set_position(GUIPoint{SpeederConfigMenu::bar_x, -0.18f + row * config_text_size});
}

}  // namespace

SpeederConfigMenu::SpeederConfigMenu(GUI& gui, vlx::Font& font, Interface& interface)
    : Menu(gui, font, interface, "SHOP"),
      _component_box(this, font, config_text_size, anchor_point(AnchorTable::SPEEDERPART), kAlignRight),
      _status_label(this, font),
      _engine_tab(this, font, config_text_size, 1, anchor_point(AnchorTable::ENGINE), kAlignCentre),
      _cooler_tab(this, font, config_text_size, 1, anchor_point(AnchorTable::COOLER), kAlignCentre),
      _seat_tab(this, font, config_text_size, 1, anchor_point(AnchorTable::SEAT), kAlignCentre),
      _front_tab(this, font, config_text_size, 1, anchor_point(AnchorTable::NOSE), kAlignCentre),
      _caption_list(this, font, config_text_size, caption_rows, caption_list_position, kAlignLeft),
      _pilot_skin_label(this, font),
      _pilot_skin_box(this, font, config_text_size, anchor_point(AnchorTable::PSBUTTON), kAlignRight),
      _speeder_skin_label(this, font),
      _speeder_skin_box(this, font, config_text_size, anchor_point(AnchorTable::SSBUTTON), kAlignRight),
      _price_caption(this, font),
      _price_label(this, font),
      _cash_caption(this, font),
      _cash_label(this, font),
      _bars{{this, this, this, this, this, this, this}}
{
    make_label(_status_label, config_text_size, AnchorTable::ACQUIREDLABEL, "ACQUIRED");
    make_label(_pilot_skin_label, config_text_size, AnchorTable::PSLABEL, "PILOT SKIN");
    make_label(_speeder_skin_label, config_text_size, AnchorTable::SSLABEL, "SPEEDER SKIN");
    make_label(_price_caption, config_text_size, AnchorTable::PRLABEL1, "PRICE");
    make_label(_price_label, config_text_size, AnchorTable::PRLABEL2, "");
    make_label(_cash_caption, config_text_size, AnchorTable::CALABEL1, "CASH");
    make_label(_cash_label, config_text_size, AnchorTable::CALABEL2, "");
    make_menu_button(_buy_button, font, button_size, AnchorTable::BUY, "BUY");
    // SELECT starts on BUY's anchor; layout moves it to the left of BUY.
    make_menu_button(_select_button, font, button_size, AnchorTable::BUY, "SELECT");
    make_menu_button(_ok_button, font, button_size, AnchorTable::BACK, "OK");

    for (GUIWidget* widget : std::initializer_list<GUIWidget*>{
             &_component_box, &_status_label, &_engine_tab, &_cooler_tab, &_seat_tab, &_front_tab,
             &_pilot_skin_label, &_speeder_skin_label, &_price_caption, &_price_label, &_cash_caption,
             &_cash_label, &_buy_button, &_ok_button})
        widget->set_alignment(kAlignLeft, kAlignBottom);
    for (GUIWidget* widget : std::initializer_list<GUIWidget*>{&_pilot_skin_box, &_speeder_skin_box, &_select_button})
        widget->set_alignment(kAlignRight, kAlignBottom);

    for (GUIRollBox* box : {&_component_box, &_pilot_skin_box, &_speeder_skin_box})
        box->set_wrap(false);
    // -1 marks a kind with no choice yet; fill_component_list turns it into 0.
    _selection.fill(-1);
    _engine_tab.add_item("ENGINE");
    _cooler_tab.add_item("COOLER");
    _seat_tab.add_item("SEAT");
    _front_tab.add_item("FRONT");
    _caption_list.set_selectable(false);

    for (std::size_t i = 0; i < _bars.size(); ++i)
        dress_bars(_bars[i], gui, bar_rows[i].row, _bar_max_length, _bar_min_length);

    for (const Skin* skin : catalogue().skins(Skin::pilot_skin))
        _pilot_skin_box.add_item(skin->name());
    // Both skin boxes start on their first skin; take_pilot_skins moves them to the pilot's skins
    // on entry.
    _pilot_skin_box.select(0);
    for (const Skin* skin : catalogue().skins(Skin::speeder_skin))
        _speeder_skin_box.add_item(skin->name());
    _speeder_skin_box.select(0);

    for (BarPair& pair : _bars) {
        add_widget(&pair.equipped_bar);
        add_widget(&pair.selected_bar);
    }
    for (GUIWidget* widget : std::initializer_list<GUIWidget*>{
             &_caption_list, &_component_box, &_status_label, &_engine_tab, &_cooler_tab, &_seat_tab,
             &_front_tab, &_pilot_skin_label, &_speeder_skin_label, &_pilot_skin_box, &_speeder_skin_box,
             &_price_caption, &_price_label, &_cash_caption, &_cash_label, &_ok_button, &_buy_button,
             &_select_button})
        add_widget(widget);

    // The shop opens on the engine tab.
    _kind = component_engine;
    _engine_tab.select(0);
}

SpeederConfigMenu::~SpeederConfigMenu() = default;

GUIListBox& SpeederConfigMenu::tab(int kind)
{
    switch (kind) {
    case component_body: return _front_tab;
    case component_cooler: return _cooler_tab;
    case component_seat: return _seat_tab;
    // Engine and any kind not listed above share the engine tab.
    default: return _engine_tab;
    }
}

void SpeederConfigMenu::layout()
{
    place_on_anchor(_engine_tab, AnchorTable::ENGINE);
    place_on_anchor(_cooler_tab, AnchorTable::COOLER);
    place_on_anchor(_front_tab, AnchorTable::NOSE);
    place_on_anchor(_seat_tab, AnchorTable::SEAT);
    place_on_anchor(_component_box, AnchorTable::SPEEDERPART);
    place_on_anchor(_status_label, AnchorTable::ACQUIREDLABEL);
    place_on_anchor(_pilot_skin_label, AnchorTable::PSLABEL);
    place_on_anchor(_speeder_skin_label, AnchorTable::SSLABEL);
    place_on_anchor(_pilot_skin_box, AnchorTable::PSBUTTON);
    place_on_anchor(_speeder_skin_box, AnchorTable::SSBUTTON);
    place_on_anchor(_buy_button, AnchorTable::BUY);
    const GUIPoint buy = anchor_point(AnchorTable::BUY);
    // SELECT is right-aligned, so its right edge sits select_gap left of BUY's anchor, from which
    // the left-aligned BUY begins.
    _select_button.set_position(GUIPoint{buy.x - select_gap, buy.y});
    place_on_anchor(_ok_button, AnchorTable::BACK);
    place_on_anchor(_price_caption, AnchorTable::PRLABEL1);
    place_on_anchor(_price_label, AnchorTable::PRLABEL2);
    place_on_anchor(_cash_caption, AnchorTable::CALABEL1);
    place_on_anchor(_cash_label, AnchorTable::CALABEL2);
    Menu::layout();
}

void SpeederConfigMenu::enter()
{
    const PilotRecord* pilot = current_pilot();
    // Fitted selections and the pilot's skins are taken before refresh. Otherwise apply_skins
    // would write the boxes' old skins back into the pilot's record.
    take_fitted_set(pilot);
    if (pilot) {
        Speeder& preview = _interface->preview_speeder();
        if (pilot->speeder_skin())
            preview.set_skin(*pilot->speeder_skin());
        if (pilot->pilot_skin())
            preview.set_skin(*pilot->pilot_skin());
    }
    take_pilot_skins(pilot);
    refresh();
    // refresh measured bars before the selections were installed; update_preview installs every
    // kind's selection and measures them again.
    update_preview();
    _interface->play_animation("SP");
}

void SpeederConfigMenu::on_hide()
{
    // Hiding the menu hides the preview speeder; refresh shows it again on the next entry.
    _interface->show_preview_speeder(false);
}

void SpeederConfigMenu::take_fitted_set(const PilotRecord* pilot)
{
    CatalogueLists lists{};
    for (int kind = 0; kind < component_kind_count; ++kind)
        lists[std::size_t(kind)] = &components_of(kind);
    // Ranges are measured over the whole catalogue on every entry and scale all bars until the
    // next entry.
    _ranges = catalogue_ranges(lists);
    for (int kind = 0; kind < component_kind_count; ++kind) {
        // catalogue_index matches by pointer, so a fitted component that is not one of the
        // catalogue's own objects counts as absent.
        const std::int32_t index = catalogue_index(kind, pilot ? pilot->equipped(kind) : nullptr);
        // A kind without a fitted catalogue component starts on its first
        // entry rather than on whatever an earlier visit left.
        _selection[std::size_t(kind)] = index >= 0 ? index : 0;
    }
}

void SpeederConfigMenu::take_pilot_skins(const PilotRecord* pilot)
{
    if (pilot) {
        const std::int32_t pilot_skin = skin_index(Skin::pilot_skin, pilot->pilot_skin());
        // A skin the catalogue does not list keeps the index from before, which within_skins then
        // keeps in range.
        if (pilot_skin >= 0)
            _pilot_skin_index = pilot_skin;
        const std::int32_t speeder_skin = skin_index(Skin::speeder_skin, pilot->speeder_skin());
        if (speeder_skin >= 0)
            _speeder_skin_index = speeder_skin;
    }
    _pilot_skin_index = within_skins(Skin::pilot_skin, _pilot_skin_index);
    _speeder_skin_index = within_skins(Skin::speeder_skin, _speeder_skin_index);
    // The boxes step on from the skins the pilot wears.
    config_show_item(_pilot_skin_box, _pilot_skin_index);
    config_show_item(_speeder_skin_box, _speeder_skin_index);
}

int SpeederConfigMenu::catalogue_index(int kind, const SpeederComponent* component)
{
    if (!component)
        return -1;
    const std::vector<SpeederComponent*>& list = components_of(kind);
    int found = -1;
    // Same pointer scan as in take_fitted_set: the last matching entry wins, and null or an
    // unknown component gives -1.
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i] == component)
            found = int(i);
    return found;
}

void SpeederConfigMenu::refresh()
{
    // The order matters: fill_component_list sets _current_item, and show_info then reads it.
    _interface->show_preview_speeder(true);
    fill_component_list();
    show_info();
    apply_skins();
    update_bars();
}

void SpeederConfigMenu::fill_component_list()
{
    _component_box.clear();
    _component_box.scroll_to(0);
    _component_box.align_items(kAlignLeft);
    // The open kind's remembered choice, so switching tabs returns to the item last looked at.
    _current_item = _selection[std::size_t(_kind)];
    for (const SpeederComponent* component : components_of(_kind))
        _component_box.add_item(component->string_property(model_key));
    if (_current_item == -1) {
        _current_item = 0;
        _selection[std::size_t(_kind)] = 0;
    }
    config_show_item(_component_box, _current_item);
}

const SpeederComponent* SpeederConfigMenu::selected_component() const
{
    return component_at(_kind, _current_item);
}

void SpeederConfigMenu::show_info()
{
    // The caption list is rebuilt on every call, so its rows stay in the layout that dress_bars
    // assumes.
    _caption_list.clear();
    _caption_list.scroll_to(0);
    _caption_list.align_items(kAlignLeft);
    for (const char* caption : captions)
        _caption_list.add_item(caption);

    const SpeederComponent* component = selected_component();
    if (!component) {
        _component_box.select(std::uint32_t(_current_item));
        return;
    }
    const float price = component->float_property(price_key);
    char text[64];
    // %g drops trailing zeros, so a price of 1500 shows as "1500 $" and 12.5 as "12.5 $".
    std::snprintf(text, sizeof text, "%g $", double(price));
    _price_label.set_text(text);

    const char* buy = "";
    const char* status = "";
    if (const PilotRecord* pilot = current_pilot()) {
        std::snprintf(text, sizeof text, "%d $", int(pilot->_cash));
        _cash_label.set_text(text);
        // Not owned and affordable shows BUY with no status; not owned and too dear shows CANT
        // AFFORD with an empty BUY; owned shows SELECTED when it is the fitted component of its
        // kind, else ACQUIRED.
        if (!pilot->owns(component)) {
            if (can_afford(pilot->_cash, price))
                buy = "BUY";
            else
                status = "CANT AFFORD";
        } else {
            status = pilot->equipped(component->kind()) == component ? "SELECTED" : "ACQUIRED";
        }
    } else {
        // Without a pilot, cash, BUY and status are all left empty.
        _cash_label.set_text("");
    }
    _buy_button.set_text(buy);
    _status_label.set_text(status);
    _component_box.select(std::uint32_t(_current_item));
}

void SpeederConfigMenu::update_bars()
{
    const Speeder& preview = _interface->preview_speeder();
    const PilotRecord* pilot = current_pilot();
    ComponentSet previewed{};
    ComponentSet fitted{};
    for (int kind = 0; kind < component_kind_count; ++kind) {
        previewed[std::size_t(kind)] = preview.component(ComponentKind(kind));
        // Without a pilot the fitted set is all null, and the previewed set still comes from the
        // preview speeder.
        fitted[std::size_t(kind)] = pilot ? pilot->equipped(kind) : nullptr;
    }
    for (std::size_t i = 0; i < _bars.size(); ++i) {
        const BarRow& row = bar_rows[i];
        const ValueRange range = _ranges[std::size_t(row.value)];
        // Each bar's half length comes from the row's value over the catalogue range, bounded by
        // the two lengths; DURABILITY passes inverse.
        const double selected =
            bar_half_length(compared_value(previewed, row.value), range, row.inverse, _bar_min_length, _bar_max_length);
        const double equipped =
            bar_half_length(compared_value(fitted, row.value), range, row.inverse, _bar_min_length, _bar_max_length);
        _bars[i].selected_bar.set_half_size(float(selected), bar_half_height);
        _bars[i].equipped_bar.set_half_size(float(equipped), bar_half_height);
    }
}

void SpeederConfigMenu::update_preview()
{
    Speeder& preview = _interface->preview_speeder();
    // A kind whose selection is not a catalogue index is skipped, leaving that kind's component on
    // the preview as it was.
    for (int kind = 0; kind < component_kind_count; ++kind)
        if (const SpeederComponent* component = component_at(kind, _selection[std::size_t(kind)]))
            preview.install_component(*component, false);
    preview.select_variant(0);
    update_bars();
}

void SpeederConfigMenu::apply_skins()
{
    _pilot_skin_index = within_skins(Skin::pilot_skin, _pilot_skin_index);
    _speeder_skin_index = within_skins(Skin::speeder_skin, _speeder_skin_index);
    const std::vector<Skin*>& pilot_skins = catalogue().skins(Skin::pilot_skin);
    const std::vector<Skin*>& speeder_skins = catalogue().skins(Skin::speeder_skin);
    const Skin* speeder_skin =
        speeder_skins.empty() ? nullptr : speeder_skins[std::size_t(_speeder_skin_index)];
    const Skin* pilot_skin = pilot_skins.empty() ? nullptr : pilot_skins[std::size_t(_pilot_skin_index)];

    Speeder& preview = _interface->preview_speeder();
    if (speeder_skin)
        preview.set_skin(*speeder_skin);
    if (pilot_skin)
        preview.set_skin(*pilot_skin);
    // Stepping a skin box writes the skin into the pilot's record at once, not only on OK; OK's
    // save_game then writes the roster.
    if (PilotRecord* pilot = current_pilot()) {
        if (speeder_skin)
            pilot->set_speeder_skin(speeder_skin);
        if (pilot_skin)
            pilot->set_pilot_skin(pilot_skin);
    }
}

void SpeederConfigMenu::on_list(GUIListBox* list, std::uint32_t index)
{
    const std::int32_t item = std::int32_t(index);
    if (list == &_component_box) {
        _current_item = item;
        // Stores the item under the open kind, so it survives tab switches and is what equip tries
        // to fit.
        _selection[std::size_t(_kind)] = item;
        show_info();
        if (const SpeederComponent* component = component_at(_kind, item))
            _interface->preview_speeder().install_component(*component, false);
        update_bars();
    } else if (list == &_pilot_skin_box) {
        _pilot_skin_index = item;
        _pilot_skin_box.select(index);
        apply_skins();
    } else if (list == &_speeder_skin_box) {
        _speeder_skin_index = item;
        _speeder_skin_box.select(index);
        apply_skins();
    } else {
        // A tab was clicked: the other tabs lose their highlight, its single item stays selected,
        // and the list and bars are rebuilt for that kind.
        for (int kind : {component_engine, component_cooler, component_seat, component_body}) {
            if (list != &tab(kind))
                continue;
            for (int other : {component_engine, component_cooler, component_seat, component_body})
                if (other != kind)
                    clear_list_selection(&tab(other));
            _kind = kind;
            tab(kind).select(0);
            refresh();
            return;
        }
    }
}

void SpeederConfigMenu::on_button(GUIWidget* widget)
{
    if (is_button(widget, _ok_button)) {
        // A failed write keeps the roster in memory for the next save.
        Context::instance().save_game();
        _interface->go_back();
    } else if (is_button(widget, _buy_button)) {
        buy();
    } else if (is_button(widget, _select_button)) {
        equip();
    }
}

void SpeederConfigMenu::buy()
{
    const SpeederComponent* component = selected_component();
    PilotRecord* pilot = current_pilot();
    // Only the buy state shows a BUY to press; anything else buys nothing.
    if (!component || !pilot || pilot->owns(component) || !can_afford(pilot->_cash, component->float_property(price_key)))
        return;
    pilot->add_component(component);
    pilot->_cash = cash_after_paying(pilot->_cash, component->float_property(price_key));
    // equip goes over every kind, not only the bought one: it fits each owned selection and
    // returns unowned ones to what is fitted.
    equip();
    refresh();
}

void SpeederConfigMenu::equip()
{
    if (PilotRecord* pilot = current_pilot()) {
        for (int kind = 0; kind < component_kind_count; ++kind) {
            std::int32_t& selection = _selection[std::size_t(kind)];
            const SpeederComponent* component = component_at(kind, selection);
            if (component && pilot->owns(component)) {
                pilot->equip(component);
            } else {
                // Back to the fitted one; a kind without one to its first entry.
                const int fitted = catalogue_index(kind, pilot->equipped(kind));
                // Example: previewing an unowned seat at index 4 while index 1 is fitted sets the
                // selection back to 1, or to 0 if no catalogue seat is fitted.
                selection = fitted >= 0 ? fitted : 0;
            }
        }
    }
    update_preview();
    update_bars();
    // show_info runs last, so the status now reads SELECTED for a component just fitted.
    show_info();
}
