#pragma once
// CreditsMenu: the credits as text that travels with the interface model.
// The front end's "CREDITS" animation moves the model's "CREDITS-X-<n>"
// anchor objects; each anchor places the credit text numbered n (the closing
// text, number 37, as one label per line that fades in and out near the top
// and bottom of the screen). The screen goes back by itself once the
// animation ends; BACK shortens it to its last second, PAUSE freezes it.
//
// Every label and line record is made once, with the screen, while the front
// end is built (its model and the credits animation exist by then); a frame
// only moves and recolours them and allocates nothing. The anchors belong to
// the credits animation. Main thread only.

#include "quellario/menus/menuframe.h"

#include <cstdint>
#include <memory>
#include <vector>

class InterfaceAnimation;
class ScreenAnchor;

// One credit label and the anchor that places it.
struct CreditLine {
    // Places the label at the anchor plus the offset (the closing text keeps
    // x = the offset, centred on the screen) and, for a fading line, sets its
    // brightness from its height. Nothing without a label or an anchor.
    void update();

    // The opacity of a fading line at GUI height y: full from -0.38 to 0.50,
    // none beyond -0.46 and 0.58, linear between.
    static float fade(float y);

    std::unique_ptr<GUILabel> _label;
    ScreenAnchor* _anchor = nullptr;  // not owned
    GUIPoint _offset;
    bool _fades = false;
    std::int32_t _text_number = 0;
};

class CreditsMenu : public Menu {
public:
    static constexpr MenuId id = 0x0BF456DE5DBB2E89;

    // Makes a line (or, for the closing text, a line per text line) for each
    // anchor of the front end's credits animation, in its order. Anchors
    // whose names carry no number from 0 to 37 get none.
    CreditsMenu(GUI& gui, vlx::Font& font, Interface& interface);
    ~CreditsMenu() override;

    void on_button(GUIWidget* widget) override;
    void on_list(GUIListBox* list, std::uint32_t index) override;
    // Every frame: the buttons, then every credit line.
    void layout() override;
    MenuId class_id() const override { return id; }
    // Plays "CD" and starts the credits from their beginning.
    void enter() override;
    // Goes back, once per visit, when the credits animation has ended.
    void update() override;
    // Lets a paused credits clock run on.
    void leave() override;

    GUIPlainTextButton& back_button() { return _back; }
    GUIPlainTextButton& pause_button() { return _pause; }
    const std::vector<std::unique_ptr<CreditLine>>& lines() const { return _lines; }
    bool paused() const { return _paused; }

private:
    void make_lines(ScreenAnchor* anchor, std::int32_t number);
    GUILabel& add_line(ScreenAnchor* anchor, std::int32_t number, const std::string& text, GUIPoint offset,
                       bool fades);
    // Continues a paused credits animation and shows PAUSE again.
    void resume();
    InterfaceAnimation& credits();

    GUIPlainTextButton _back{this};
    GUIPlainTextButton _pause{this};
    bool _paused = false;     // the player paused the credits
    bool _returned = false;   // went back this visit
    bool _finishing = false;  // BACK was pressed this visit; the buttons are dead
    std::vector<std::unique_ptr<CreditLine>> _lines;
};
