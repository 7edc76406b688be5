// The markers over the track's obstacle and power-up boxes: every box in
// front of the camera within 350 m gets a small icon at its projected
// place, turned with the box and fading in with distance. The lists are
// rebuilt every frame in the storage of the last.

#include "quellario/hud/hud.h"

#include "vexlor/camera.h"
#include "vexlor/renderingenvironment.h"
#include "vexlor/vector.h"

#include <cmath>
#include <cstdint>

namespace {

constexpr float max_distance_squared = 1224999936.0f;   // 35000 cm, squared
constexpr float inverse_max_distance = 2.857142863e-05f;
constexpr float aspect = 1.3333334f;

// The packed colour of a marker of family k (a _markers index) at fade f.
std::uint32_t marker_colour(std::size_t family, float fade)
{
    const std::uint32_t a = static_cast<std::uint32_t>(255.0f * fade);
    const std::uint32_t b = static_cast<std::uint32_t>(222.0f * fade);
    switch (family) {
    case 3:   // boosters
        return a | b << 8 | a << 24;
    case 4:   // coolers
        return b << 8 | a << 16 | a << 24;
    default:  // obstacles
        return a | a << 24;
    }
}

}  // namespace

void HUD::collect_markers(const std::vector<vlx::Matrix4>& source, MarkerList& out) const
{
    const vlx::Camera* camera = vlx::RenderingEnvironment::instance().camera;
    out.transforms.clear();
    out.fades.clear();
    if (!camera)
        return;

    const vlx::Matrix4 clip = camera->view * camera->projection;
    const vlx::Matrix4& eye = camera->world_matrix;
    const vlx::Vector3 eye_x = eye.row(0), eye_y = eye.row(1), eye_z = eye.row(2), eye_position = eye.row(3);
    const float* q4 = clip.m;

    for (const vlx::Matrix4& box : source) {
        // The cheap tests first: in front (the camera looks down its -z)
        // and near enough. Written so that a box of NaNs fails them.
        const vlx::Vector3 p = box.row(3);
        const vlx::Vector3 d = p - eye_position;
        if (!(vlx::dot(d, eye_z) < 0.0f))
            continue;
        const float q = vlx::dot(d, d);
        if (!(q <= max_distance_squared))
            continue;

        const float x = p.x * q4[0] + p.y * q4[4] + p.z * q4[8] + q4[12];
        const float y = p.x * q4[1] + p.y * q4[5] + p.z * q4[9] + q4[13];
        const float w = p.x * q4[3] + p.y * q4[7] + p.z * q4[11] + q4[15];
        if (!(w > 0.0f) || !(std::fabs(x) <= w) || !(std::fabs(y) <= w))
            continue;

        float s = 1000.0f / w;
        if (s > 0.5f)
            s = 0.5f;
        const vlx::Vector3 box_z = box.row(2);
        const float u = vlx::dot(box_z, eye_y);
        const float v = -vlx::dot(box_z, eye_x);

        // Turned by the box's angle in the screen plane, undistorted on 4:3.
        vlx::Matrix4 placement = vlx::Matrix4::identity();
        placement(0, 0) = s * u;
        placement(0, 1) = s * v * aspect;
        placement(1, 0) = -(s * v);
        placement(1, 1) = s * u * aspect;
        placement(3, 0) = x / w;
        placement(3, 1) = y / w;
        placement(3, 2) = 0.0f;
        out.transforms.push_back(placement);

        float fade = 2.0f * (1.0f - std::sqrt(q) * inverse_max_distance);
        if (fade < 0.0f)
            fade = 0.0f;
        else if (fade > 1.0f)
            fade = 1.0f;
        out.fades.push_back(fade);
    }
}

void HUD::place_markers()
{
    for (std::size_t family = 0; family < _markers.size(); ++family) {
        const MarkerList& list = _markers[family];
        HUDIcon& icon = _icons[iobstk_icon + family];
        const auto count = static_cast<std::uint32_t>(list.transforms.size());
        icon.set_instance_count(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            icon.set_local_transform(i, vlx::Matrix4::identity());
            // diag(1, 0.75, 1, 1) x M: the second row scaled for the 4:3 screen.
            vlx::Matrix4 placement = list.transforms[i];
            for (int column = 0; column < 4; ++column)
                placement(1, column) *= 0.75f;
            icon.set_placement(i, placement);
            icon.set_colour(i, marker_colour(family, list.fades[i]));
        }
    }
}
