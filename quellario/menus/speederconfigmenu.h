#pragma once
// SpeederConfigMenu: the SHOP. The current pilot browses the catalogue kind
// by kind on four tabs, compares each component with the fitted one on
// seven pairs of bars, buys with the pilot's cash, fits owned components
// (SELECT) and picks the speeder and pilot skins, while the front end's
// preview speeder wears the chosen set. Buying, fitting and skins change
// the pilot in memory only; OK writes the save file and goes back to the
// screen that opened the shop.
//
// Built once by the front end and kept to its end; every widget is a member
// made here and never replaced. The catalogue and the roster belong to the
// Context, the preview speeder to the Interface. A visit starts from the
// pilot's fitted components and skins and on the kind the last visit ended
// on. With an empty roster the shop shows the catalogue and changes nothing.
// Main thread only; a steady frame (layout) allocates nothing.

#include "quellario/gui/guibutton.h"
#include "quellario/gui/guilistbox.h"
#include "quellario/gui/guirollbox.h"
#include "quellario/menus/menuframe.h"
#include "quellario/menus/shopbars.h"

#include <array>
#include <cstdint>

class PilotRecord;
class SpeederComponent;

class SpeederConfigMenu : public Menu {
public:
    static constexpr MenuId id = 0x0118EFABC6114216;

    // One compared value's bars: the fitted set's ("outer_box") and the
    // previewed set's ("inner_box"), both growing right from x 0.2.
    struct BarPair {
        // Not explicit: the screen builds its array of pairs from its own address.
        BarPair(GUIDirector* director) : equipped_bar(director), selected_bar(director) {}

        GUIPlainImageButton equipped_bar;
        GUIPlainImageButton selected_bar;
    };
    // The pairs in declaration order.
    enum Bar : int { bar_acc, bar_speed, bar_heat, bar_durability, bar_booster, bar_cool, bar_mass, bar_count };

    SpeederConfigMenu(GUI& gui, vlx::Font& font, Interface& interface);
    ~SpeederConfigMenu() override;

    void on_button(GUIWidget* widget) override;
    void on_list(GUIListBox* list, std::uint32_t index) override;
    void layout() override;
    MenuId class_id() const override { return id; }
    void enter() override;
    void on_hide() override;

    // Read by tests and tools.
    int kind() const { return _kind; }
    int selection(int kind) const { return _selection.at(std::size_t(kind)); }
    int current_item() const { return _current_item; }
    int pilot_skin_index() const { return _pilot_skin_index; }
    int speeder_skin_index() const { return _speeder_skin_index; }
    const ValueRanges& ranges() const { return _ranges; }
    GUIRollBox& component_box() { return _component_box; }
    GUILabel& status_label() { return _status_label; }
    // The tab of a kind (0 FRONT, 1 ENGINE, 2 COOLER, 3 SEAT).
    GUIListBox& tab(int kind);
    GUIListBox& caption_list() { return _caption_list; }
    GUIRollBox& pilot_skin_box() { return _pilot_skin_box; }
    GUIRollBox& speeder_skin_box() { return _speeder_skin_box; }
    GUILabel& price_label() { return _price_label; }
    GUILabel& cash_label() { return _cash_label; }
    BarPair& bars(int bar) { return _bars.at(std::size_t(bar)); }
    GUIPlainTextButton& buy_button() { return _buy_button; }
    GUIPlainTextButton& select_button() { return _select_button; }
    GUIPlainTextButton& ok_button() { return _ok_button; }

    static constexpr float bar_half_height = 0.0075f;  // every bar is 0.015 high
    static constexpr float bar_x = 0.2f;

private:
    void refresh();
    void fill_component_list();
    void show_info();
    // The catalogue entry _current_item of the list of _kind; null when that
    // names none.
    const SpeederComponent* selected_component() const;
    void update_bars();
    void update_preview();
    void apply_skins();
    void buy();
    void equip();
    // The index of the component in the kind's list (the last match); -1
    // when it is not there.
    static int catalogue_index(int kind, const SpeederComponent* component);
    // Scans the catalogue: ranges, and each kind's selection from the fitted one.
    void take_fitted_set(const PilotRecord* pilot);
    void take_pilot_skins(const PilotRecord* pilot);

    std::int32_t _kind = 0;
    std::array<std::int32_t, component_kind_count> _selection{};
    std::int32_t _current_item = -1;
    std::int32_t _pilot_skin_index = 0;
    std::int32_t _speeder_skin_index = 0;
    float _bar_max_length = 0.3f;
    float _bar_min_length = 0.01f;
    ValueRanges _ranges{};
    GUIRollBox _component_box;
    GUILabel _status_label;
    GUIListBox _engine_tab;
    GUIListBox _cooler_tab;
    GUIListBox _seat_tab;
    GUIListBox _front_tab;
    GUIListBox _caption_list;
    GUILabel _pilot_skin_label;
    GUIRollBox _pilot_skin_box;
    GUILabel _speeder_skin_label;
    GUIRollBox _speeder_skin_box;
    GUILabel _price_caption;
    GUILabel _price_label;
    GUILabel _cash_caption;
    GUILabel _cash_label;
    std::array<BarPair, bar_count> _bars;
    GUIPlainTextButton _buy_button{this};
    GUIPlainTextButton _select_button{this};
    GUIPlainTextButton _ok_button{this};
};
