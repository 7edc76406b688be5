#pragma once
// The plates of the interface model's screen panels: one model
// "XX-PLATE-<NAME>" behind each widget of a screen, riding on the panel,
// with its origin on the widget's place. A plate shows only while the
// widget it holds shows (GUIWidget::shows): a hidden text or an emptied
// button leaves no bare plate behind.
//
// Which widget a plate holds is read from where things stand, so that no
// screen has to name its plates: the model puts a plate's origin on its
// widget's place (the local position the screens set from the anchors), so
// the plate's widget is the attached widget whose place lies nearest to the
// plate's origin as the camera sees it, within reach. A widget that follows
// an anchor stands there exactly at every pose of the swing; one that a
// screen places at an offset may drift out of reach in the swing, and the
// plate keeps following the widget it found last while that is attached.
// A plate whose widget is not attached (its screen is not shown) stays as
// it was.
//
// The front end fills it while it loads the model and updates it every
// frame after the screens' layout. The models belong to the model's object
// database, which outlives this; the widgets remembered are the screens'
// members, which live as long as the front end. Main thread only; follow
// allocates nothing.

#include <string>
#include <vector>

class GUIWidget;

namespace vlx {
class Camera;
class Model;
}  // namespace vlx

class WidgetPlates {
public:
    // The plate models are named "XX-PLATE-<NAME>".
    static bool is_plate_name(const std::string& name);

    // How near to a plate's origin its widget's place must lie, in GUI
    // units: less than half the distance between two places of a screen.
    static constexpr float reach = 0.02f;

    // Not owned, not null.
    void add(vlx::Model* plate);
    // widgets: the GUI's attached widgets. Shows each plate whose widget
    // among them shows, hides each whose widget does not; leaves the plates
    // whose widget is none of them.
    void follow(const std::vector<GUIWidget*>& widgets, const vlx::Camera& camera);

    struct Plate {
        vlx::Model* model;                  // not owned
        const GUIWidget* widget = nullptr;  // the one found last; not owned
    };
    const std::vector<Plate>& plates() const { return _plates; }

private:
    std::vector<Plate> _plates;
};
