#include "quellario/gui/widgetplates.h"

#include "quellario/gui/guiwidget.h"
#include "quellario/gui/screenanchor.h"
#include "vexlor/camera.h"
#include "vexlor/model.h"

#include <array>
#include <string_view>

namespace {

// "XX-PLATE-": two letters naming the animation, then the marker.
constexpr std::string_view plate_marker = "-PLATE-";
constexpr std::size_t plate_marker_offset = 2;

// The plate's four corners in GUI units as the camera sees it, round its
// outline; false when one lies behind the camera. A plate is flat in its
// own x-z plane, its bounds the box round its vertices.
bool plate_outline(const vlx::Model& plate, const vlx::Camera& camera, std::array<AnchorPosition, 4>& outline)
{
    const vlx::Bounds& b = plate.bounds;
    const float corners[4][2] = {{b.min.x, b.min.z}, {b.max.x, b.min.z}, {b.max.x, b.max.z}, {b.min.x, b.max.z}};
    const float* m = plate.world_matrix.m;
    const float y = 0.5f * (b.min.y + b.max.y);
    for (std::size_t k = 0; k < 4; ++k) {
        const float x = corners[k][0], z = corners[k][1];
        const float world[3] = {x * m[0] + y * m[4] + z * m[8] + m[12], x * m[1] + y * m[5] + z * m[9] + m[13],
                                x * m[2] + y * m[6] + z * m[10] + m[14]};
        bool in_front = false;
        outline[k] = project_to_gui(camera, world, &in_front);
        if (!in_front)
            return false;
    }
    return true;
}

// Whether p lies inside the convex outline (either winding), edges included.
bool holds(const std::array<AnchorPosition, 4>& outline, GUIPoint p)
{
    bool negative = false, positive = false;
    for (std::size_t k = 0; k < 4; ++k) {
        const AnchorPosition& a = outline[k];
        const AnchorPosition& b = outline[(k + 1) % 4];
        const float cross = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
        negative = negative || cross < 0.0f;
        positive = positive || cross > 0.0f;
    }
    return !(negative && positive);
}

}  // namespace

bool WidgetPlates::is_plate_name(const std::string& name)
{
    return name.size() > plate_marker_offset + plate_marker.size() &&
           std::string_view(name).substr(plate_marker_offset, plate_marker.size()) == plate_marker;
}

void WidgetPlates::follow(const std::vector<GUIWidget*>& widgets, const vlx::Camera& camera)
{
    std::array<AnchorPosition, 4> outline;
    for (vlx::Model* plate : _plates) {
        // The panel carries the plate: bring both up to date.
        (plate->parent != nullptr ? plate->parent : plate)->update_transforms();
        if (!plate_outline(*plate, camera, outline))
            continue;
        const AnchorPosition origin = project_to_gui(camera, &plate->world_matrix.m[12]);
        const GUIWidget* held = nullptr;
        float nearest = 0.0f;
        for (const GUIWidget* widget : widgets) {
            const GUIPoint place = widget->position();
            if (widget->parent() != nullptr || !holds(outline, place))
                continue;
            const float dx = place.x - origin.x, dy = place.y - origin.y;
            const float distance = dx * dx + dy * dy;
            if (!held || distance < nearest) {
                held = widget;
                nearest = distance;
            }
        }
        if (held)
            plate->visible = held->shows();
    }
}
