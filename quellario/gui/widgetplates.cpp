#include "quellario/gui/widgetplates.h"

#include "quellario/gui/guiwidget.h"
#include "quellario/gui/screenanchor.h"
#include "vexlor/camera.h"
#include "vexlor/model.h"

#include <algorithm>
#include <string_view>

namespace {

// "XX-PLATE-": two letters naming the animation, then the marker.
constexpr std::string_view plate_marker = "-PLATE-";
constexpr std::size_t plate_marker_offset = 2;

}  // namespace

bool WidgetPlates::is_plate_name(const std::string& name)
{
    return name.size() > plate_marker_offset + plate_marker.size() &&
           std::string_view(name).substr(plate_marker_offset, plate_marker.size()) == plate_marker;
}

void WidgetPlates::add(vlx::Model* plate)
{
    _plates.push_back({plate, nullptr});
}

void WidgetPlates::follow(const std::vector<GUIWidget*>& widgets, const vlx::Camera& camera)
{
    constexpr float reach_squared = reach * reach;
    // A panel's plates come one after another: its subtree is brought up to
    // date once, not once per plate.
    const vlx::Object3D* updated = nullptr;
    for (Plate& entry : _plates) {
        vlx::Model& plate = *entry.model;
        // The panel carries the plate: bring both up to date.
        vlx::Object3D* carrier = plate.parent != nullptr ? plate.parent : &plate;
        if (carrier != updated) {
            carrier->update_transforms();
            updated = carrier;
        }
        bool in_front = false;
        const AnchorPosition origin = project_to_gui(camera, &plate.world_matrix.m[12], &in_front);
        float nearest = reach_squared;
        for (const GUIWidget* widget : widgets) {
            if (widget->parent() != nullptr)
                continue;
            const GUIPoint place = widget->position();
            const float dx = place.x - origin.x, dy = place.y - origin.y;
            const float distance = dx * dx + dy * dy;
            if (in_front && distance <= nearest) {
                entry.widget = widget;
                nearest = distance;
            }
        }
        if (entry.widget && std::find(widgets.begin(), widgets.end(), entry.widget) != widgets.end())
            plate.visible = entry.widget->shows();
    }
}
