#pragma once
// KeyMapperMenu: the control mapper. Two lists side by side: the steering
// settings (device, inversion, sensitivity) and the buttons bound to eight
// actions (roll and strafe both ways, thrust, booster, attach, cooler). A
// press on a setting's row changes it in the Context and rebuilds steering at
// once; a press on an action's row starts a capture: once every button of
// every device is up, the first button found down on any device becomes that
// action's binding (its device and object; type, target and speeds stay).
// OK writes the bindings file and goes back.
//
// The bindings live in the Context's input system, the steering settings in
// the Context; the screen keeps only the capture's state. OK, or any other
// way off the screen, ends a running capture (the row keeps the binding it
// had) and gives the input system back, which shows the pointer again.
// Device and object indices are checked before they are named or written.
// Main thread only.

#include "quellario/gui/guilistbox.h"
#include "quellario/menus/menuframe.h"

#include <array>
#include <cstdint>

class KeyMapperMenu : public Menu {
public:
    static constexpr MenuId id = 0x0067B649BF282D91;
    static constexpr int action_count = 8;
    // The first list row of an action; the rows above hold the settings.
    static constexpr std::uint32_t first_action_row = 4;

    // What an action row binds: the input system's axis or button, the
    // binding type (Binding::button_to_axis or button_to_button) and the sign
    // of the binding's increase, by which the row finds its binding.
    struct Action {
        const char* name;  // as the row shows it
        std::int32_t target;
        std::int32_t type;
        bool positive;
    };
    // row 0 to action_count - 1 (std::out_of_range otherwise), in row order.
    static const Action& action(int row);

    KeyMapperMenu(GUI& gui, vlx::Font& font, Interface& interface);
    ~KeyMapperMenu() override;

    void on_button(GUIWidget* widget) override;
    // A row of either list was pressed: a setting steps, an action captures.
    void on_list(GUIListBox* list, std::uint32_t index) override;
    void layout() override;
    MenuId class_id() const override { return id; }
    // Refreshes the values, then plays "CO".
    void enter() override;
    // Every 0.05 s: the capture and the wait for every button to be up.
    void update() override;
    // Ends a running capture or release wait.
    void leave() override;

    // Rewrites the values from the input system and the Context, and gives
    // every action without a binding one (device 0, object 0).
    void refresh();

    bool capturing() const { return _capturing; }
    bool waiting_for_release() const { return _waiting_for_release; }
    GUIListBox& name_list() { return _name_list; }
    GUIListBox& value_list() { return _value_list; }
    GUIPlainTextButton& ok_button() { return _ok_button; }

private:
    // Stops the capture and the release wait, and lets go of the input
    // system if either held it.
    void end_capture();

    bool _capturing = false;
    // After a capture until every button is up, and before a capture arms,
    // so the press that chose the row is never taken for the binding.
    bool _waiting_for_release = false;
    std::int32_t _capture_row = 0;                        // 0 to action_count - 1
    std::array<std::int32_t, action_count> _row_bindings;  // binding indices; -1 none yet
    GUIListBox _name_list;
    GUIListBox _value_list;
    GUIPlainTextButton _ok_button{this};
};
