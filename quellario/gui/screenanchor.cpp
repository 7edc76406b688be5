#include "quellario/gui/screenanchor.h"

#include "vexlor/assertion.h"
#include "vexlor/camera.h"
#include "vexlor/object3d.h"
#include "vexlor/renderingenvironment.h"

#include <stdexcept>
#include <string>
#include <string_view>

namespace {

// "MM-X-": two letters naming the animation, then "-X-"; the anchor name follows.
constexpr std::size_t anchor_name_offset = 5;

// The projected y range -1..1 onto the GUI's 4:3 span, turned over because
// the GUI's y grows downwards.
constexpr float gui_y_scale = -0.75f;

}  // namespace

AnchorPosition project_to_gui(const vlx::Camera& camera, const float* point, bool* in_front)
{
    const float px = point[0], py = point[1], pz = point[2];

    // Row vectors; the view's fourth column is not needed for a point.
    const float* V = camera.view.m;
    const float vx = px * V[0] + py * V[4] + pz * V[8] + V[12];
    const float vy = px * V[1] + py * V[5] + pz * V[9] + V[13];
    const float vz = px * V[2] + py * V[6] + pz * V[10] + V[14];

    const float* P = camera.projection.m;
    const float cx = vx * P[0] + vy * P[4] + vz * P[8] + P[12];
    const float cy = vx * P[1] + vy * P[5] + vz * P[9] + P[13];
    const float cw = vx * P[3] + vy * P[7] + vz * P[11] + P[15];

    // No clipping: a point behind the camera (cw < 0) comes out mirrored
    // through the centre, which is what the model's layouts were made with.
    float x = cx;
    float y = cy;
    if (cw != 0.0f) {
        x = cx / cw;
        y = cy / cw;
    }
    if (in_front)
        *in_front = cw > 0.0f;
    return {x, gui_y_scale * y};
}

ScreenAnchor::ScreenAnchor(vlx::Object3D* object) : _object(object)
{
    VLX_ASSERT(_object != nullptr, "object != 0");
    const std::string& name = _object->name();
    if (name.size() < anchor_name_offset)
        throw std::out_of_range("ScreenAnchor: the object name \"" + name + "\" is shorter than " +
                                std::to_string(anchor_name_offset) + " characters");
    _table_entry = AnchorTable::find(std::string_view(name).substr(anchor_name_offset));
    _owns_entry = _table_entry < 0;
    _entry = _owns_entry ? &_own_entry : &AnchorTable::position(_table_entry);
}

void ScreenAnchor::update()
{
    vlx::Object3D* root = _object->parent != nullptr ? _object->parent : _object;
    root->update_transforms();

    const vlx::Camera* camera = vlx::RenderingEnvironment::instance().camera;
    if (camera == nullptr)
        return;

    *_entry = project_to_gui(*camera, &_object->world_matrix.m[12]);
}
