#pragma once
// Buttons: a behaviour (what a press means, which appearance focus and
// state give) and a look (how the button is drawn, measured and hit), both
// deriving virtually from the one shared widget GUIButton, so a combined
// button has one position, one focus state and one director.
//
// The game builds GUIPlainTextButton (the menus' buttons),
// GUIToggleTextButton (list box rows) and GUIPlainImageButton (list and
// roll box arrows, the shop's images). Appearances index the GUI's colour
// table: GUI::kNormal, GUI::kFocused, GUI::kSelected.
//
// A button always has a director, whose GUI it reads its colours and the
// focus from; the widget it passes to the director is its GUIButton base.
// Main thread only.

#include "quellario/gui/guiwidget.h"

#include "vexlor/sprite.h"
#include "vexlor/text.h"

#include <string>

namespace vlx {
class Font;
class RenderDevice;
class Texture;
}  // namespace vlx

class GUIButton : public GUIWidget {
public:
    // director: not null.
    explicit GUIButton(GUIDirector* director);
    ~GUIButton() override = 0;

    // Colours the button from colour table entry `appearance`.
    virtual void set_appearance(int appearance) = 0;
};

// --- behaviours ---

// A push button: a press tells the director on_button.
class GUIPlainButton : public virtual GUIButton {
public:
    explicit GUIPlainButton(GUIDirector* director);
    ~GUIPlainButton() override = 0;

    void activate() override;  // the press
    void set_focus(bool focused) override;
    void update() override;
};

// Flips a checked state on each press; shows the selected colour while
// checked, otherwise follows the focus.
class GUIToggleButton : public virtual GUIButton {
public:
    explicit GUIToggleButton(GUIDirector* director);
    ~GUIToggleButton() override = 0;

    // The press: flips the state, then on_button when now checked,
    // on_button_off when now unchecked.
    void activate() override;
    void set_focus(bool focused) override;
    void update() override;

    // Shows a state without telling the director.
    void set_checked(bool checked);
    bool is_checked() const { return _checked; }

private:
    bool _checked = false;
};

// Selects itself and deselects the other radio buttons of its group.
class GUIRadioButton : public virtual GUIButton {
public:
    explicit GUIRadioButton(GUIDirector* director);
    ~GUIRadioButton() override = 0;

    // The press: nothing when already selected; otherwise the group
    // deselects its selected button, then this one is selected and the
    // director told on_button.
    void activate() override;
    void set_focus(bool focused) override;
    void update() override;

    // Unselected, coloured by the focus, then on_button_off.
    void deselect();
    bool is_selected() const { return _selected; }
    // Not owned; null: a group of one.
    void set_group(GUIWidgetGroup* group) { _group = group; }
    GUIWidgetGroup* group() const { return _group; }

private:
    GUIWidgetGroup* _group = nullptr;
    bool _selected = false;
};

// --- looks ---

// A text; hit over its current extent, and only while selectable.
class GUITextButton : public virtual GUIButton {
public:
    explicit GUITextButton(GUIDirector* director);
    ~GUITextButton() override = 0;

    GUIWidget* hit_test(GUIPoint point) override;
    void update_layout() override;
    void render(vlx::RenderDevice& device) override;
    void set_appearance(int appearance) override;
    void realign() override;
    bool shows() const override { return visible && !_text.text.empty(); }

    // Each followed by realign. The font is not owned and must outlive the
    // button; it must be set before a string is measured or drawn.
    void set_font(vlx::Font& font);
    void set_text(const std::string& text);
    void set_size(float size);
    // Measured afresh.
    vlx::Text::Extent text_extent() const { return _text.extent(); }
    const vlx::Text& text() const { return _text; }

private:
    GUI* _gui;              // not owned
    vlx::Text _text;
    GUIPoint _size;         // the extent at the last set_text or set_size
};

// An image; hit over its area whether selectable or not.
class GUIImageButton : public virtual GUIButton {
public:
    explicit GUIImageButton(GUIDirector* director);
    ~GUIImageButton() override = 0;

    GUIWidget* hit_test(GUIPoint point) override;
    void update_layout() override;
    void render(vlx::RenderDevice& device) override;
    void set_appearance(int appearance) override;
    void realign() override;

    // Not owned.
    void set_image(vlx::Texture* texture) { _sprite.texture = texture; }
    // Half the width and half the height; followed by realign.
    void set_half_size(float half_width, float half_height);
    const vlx::Sprite& sprite() const { return _sprite; }

private:
    GUI* _gui;  // not owned
    vlx::Sprite _sprite;
};

// --- the combinations the game builds ---

class GUIPlainTextButton : public GUIPlainButton, public GUITextButton {
public:
    explicit GUIPlainTextButton(GUIDirector* director);
};

class GUIToggleTextButton : public GUIToggleButton, public GUITextButton {
public:
    explicit GUIToggleTextButton(GUIDirector* director);
};

class GUIPlainImageButton : public GUIPlainButton, public GUIImageButton {
public:
    explicit GUIPlainImageButton(GUIDirector* director);
};
