#pragma once
// The plates of the interface model's screen panels: one model
// "XX-PLATE-<NAME>" behind each widget of a screen, riding on the panel,
// with its origin on the widget's place. A plate shows only while the
// widget it holds shows (GUIWidget::shows): a hidden text or an emptied
// button leaves no bare plate behind.
//
// Which widget a plate holds is read from where things stand, so that no
// screen has to name its plates: of the attached widgets whose place (the
// local position the screens set from the anchors, a corner of the text)
// lies on the plate as the camera sees it, the one nearest to the plate's
// origin, which the model puts on its widget's place. A plate that holds
// none (its screen is not attached, or a widget placed at an offset drifted
// off it in the swing) stays as it was.
//
// The front end fills it while it loads the model and updates it every
// frame after the screens' layout. The models belong to the model's object
// database, which outlives this. Main thread only; follow allocates nothing.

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

    // Not owned, not null.
    void add(vlx::Model* plate) { _plates.push_back(plate); }
    // Shows each plate whose widget among widgets shows, hides each whose
    // widget does not; leaves the plates that hold none of them.
    void follow(const std::vector<GUIWidget*>& widgets, const vlx::Camera& camera);

    const std::vector<vlx::Model*>& plates() const { return _plates; }

private:
    std::vector<vlx::Model*> _plates;   // not owned
};
