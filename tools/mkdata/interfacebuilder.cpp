#include "tools/mkdata/fontmetrics.h"
#include "tools/mkdata/interfaceimages.h"
#include "tools/mkdata/interfacelayout.h"
#include "tools/mkdata/sampledata.h"
#include "tools/mkdata/streamparts.h"
#include "tools/mkdata/streamwriter.h"

#include "vexlor/camera.h"
#include "vexlor/controller.h"
#include "vexlor/geometry.h"
#include "vexlor/keyedcontrollers.h"
#include "vexlor/light.h"
#include "vexlor/material.h"
#include "vexlor/model.h"
#include "vexlor/object3d.h"
#include "vexlor/objectdatabase.h"
#include "vexlor/vector.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

// "interface/interface.vexlor": the 3D model behind the front end's screens.
// World units are centimetres, +z up. The camera stands at the origin and
// looks along +y, 90 degrees across at 4:3, so a point (x, d, z) shows at
// GUI (x / d, -z / d): the screens' anchors lie in the plane y = view_depth.
//
//   - "Cylinder01": the backdrop, a cylinder round the camera, seen from
//     inside, tall enough to fill the view (the front end clears depth only);
//   - "Light01" and "LightSet:All Lights", which every model names;
//   - "DUMMYBOX", where the shop's preview speeder hangs, beside the shop's
//     widgets;
//   - per screen code XX a model "XX-PANEL" without triangles of its own,
//     with one transform controller, and as its children, so that they
//     swing in and out with it: its anchors "XX-X-<ANCHOR>"
//     (interfacelayout.h) and a plate "XX-PLATE-<NAME>" behind each widget
//     of the screen (NAME the row's anchor or the offset widget's name),
//     sized to it as interfacelayout.h says: a strip showing the image's
//     light stripe, then the body. Each plate is a model of its own,
//     its origin on its widget's place, so that the front end can hide the
//     plate of a text it hides; the screens that show a picture have a plate
//     "XX-PICTURE" as a child too, wearing "Material:Material #40" (the
//     track picture) or "Material:STAT_IMG" (the race-end picture), a little
//     in front of the anchors' plane so that no panel plate covers it;
//   - "CREDITS-ROLL" with its controller and the anchors "CREDITS-X-0" to
//     "CREDITS-X-37" riding on it through the view.
//
// Every model is self-lit: the material's self-illumination texture is its
// diffuse one and the vertices are white, so the texture shows as drawn.

namespace {

namespace layout = interface_layout;

using vlx::pi;
constexpr float interface_camera_fov = pi / 2.0f;
constexpr float interface_camera_near = 10.0f;
constexpr float interface_camera_far = 20000.0f;
constexpr float view_depth = 1000.0f;          // the anchors' plane
constexpr float picture_depth = 990.0f;        // the pictures, in front of the panel plates
constexpr float preview_yaw = 0.5f;            // the preview speeder's nose towards the camera, radians

constexpr float backdrop_radius = 5000.0f;
constexpr float backdrop_half_height = 5000.0f;
constexpr int backdrop_segments = 32;
constexpr float backdrop_repeats = 12.0f;      // the image around the cylinder

// A panel is off screen at 0 and at the end: this many view depths to the
// side, turned about the vertical by swing_yaw (the far edge away first).
constexpr float swing_offset = 2.5f;
constexpr float swing_yaw = 0.6f;

// The panel image's columns that a plate's stripe and body show, each from
// the centre of its first texel to the centre of its last, so that the
// texture's filtering blends neither the stripe into the body nor the
// body's far end with the stripe across the wrap.
constexpr float panel_texel = 1.0f / float(panel_image_side);
constexpr float stripe_u0 = 0.5f * panel_texel;
constexpr float stripe_u1 = (float(panel_stripe_texels) - 0.5f) * panel_texel;
constexpr float body_u0 = (float(panel_stripe_texels) + 0.5f) * panel_texel;
constexpr float body_u1 = 1.0f - 0.5f * panel_texel;

// The credits roll, in GUI units measured down from its first entry. Its
// lines never fade, and they rise through the whole height of the view, so
// they keep to a column right of the credits screen's title and of its BACK
// and PAUSE buttons (the PAUSE plate ends at x -0.03); the closing text,
// centred on the screen, fades out above the buttons and below the title.
constexpr float credits_start_y = 1.50f;     // the first entry's top: below the view until the screen has come in
constexpr float credits_column_left = 0.03f;
constexpr float credits_column_right = 0.93f;
constexpr float credits_slot = 0.32f;        // one person, their words below
constexpr float words_drop = 0.12f;          // from a name's top to its words' top
constexpr float words_indent = 0.05f;        // the words under a left-aligned name
constexpr float words_width = 0.60f;         // the widest words, under a right-aligned name
constexpr float caption_x = 0.13f;           // the caption block (0.7 wide) centred in the column
constexpr float caption_gap = 0.20f;         // before the caption block (entry 36)
constexpr float caption_height = 0.25f;      // its five lines
constexpr float closing_gap = 0.35f;         // before the closing text (entry 37)
// Constant speed until three seconds before the end, then slowing to a stop.
constexpr double credits_glide_end = layout::credits_seconds - 3.0;

enum MaterialIndex : std::int32_t { backdrop_material, panel_material, track_material, end_material };

// Where a GUI position lies in the plane at a depth, through the camera's
// projection scales: the inverse of the front end's anchor projection.
struct View {
    float scale_x;   // projection (0, 0)
    float scale_y;   // projection (1, 1)

    vlx::Vector3 at(float gui_x, float gui_y, float depth) const
    {
        return {gui_x * depth / scale_x, depth, -gui_y * depth / (0.75f * scale_y)};
    }
};

struct InterfaceVertex {
    vlx::Vector3 position;
    float u, v;
};

struct InterfaceMesh {
    std::vector<InterfaceVertex> vertices;
    std::vector<std::uint16_t> indices;
    std::vector<std::uint8_t> groups;   // normal-group marks, one per vertex
};

// Two triangles over four corners; each quad its own normal group.
void interface_add_quad(InterfaceMesh& mesh, const std::array<InterfaceVertex, 4>& corners)
{
    const auto first = std::uint16_t(mesh.vertices.size());
    const auto group = std::uint8_t(first / 4 % 2);
    mesh.vertices.insert(mesh.vertices.end(), corners.begin(), corners.end());
    mesh.groups.insert(mesh.groups.end(), 4, group);
    for (std::uint16_t corner : {0, 1, 2, 0, 2, 3})
        mesh.indices.push_back(std::uint16_t(first + corner));
}

// A model of one batch over the mesh: positions, white vertex colours and
// texture coordinates, normals generated; bounds round its vertices.
vlx::Model* add_model(vlx::ObjectDatabase& stream, const char* name, const InterfaceMesh& mesh, vlx::MaterialGroup* group,
                      MaterialIndex material, vlx::LightSet* lights)
{
    auto* geometry = new vlx::Geometry();
    geometry->reformat(std::int32_t(mesh.vertices.size()), {{vlx::ElementType::FLOAT3, vlx::ChannelUsage::POSITION},
                                                            {vlx::ElementType::COLOR, vlx::ChannelUsage::DIFFUSE},
                                                            {vlx::ElementType::FLOAT2, vlx::ChannelUsage::TEXCOORD0}});
    auto* model = new vlx::Model();
    model->set_name(name);
    vlx::Bounds& bounds = model->bounds;
    bounds.min = {1e30f, 1e30f, 1e30f};
    bounds.max = {-1e30f, -1e30f, -1e30f};
    const std::uint32_t white = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < mesh.vertices.size(); ++i) {
        const InterfaceVertex& v = mesh.vertices[i];
        const float position[3] = {v.position.x, v.position.y, v.position.z};
        const float uv[2] = {v.u, v.v};
        std::memcpy(geometry->channel_data(0) + 12 * i, position, sizeof position);
        std::memcpy(geometry->channel_data(1) + 4 * i, &white, sizeof white);
        std::memcpy(geometry->channel_data(2) + 8 * i, uv, sizeof uv);
        const vlx::Vector3& p = v.position;
        bounds.min = {std::min(bounds.min.x, p.x), std::min(bounds.min.y, p.y), std::min(bounds.min.z, p.z)};
        bounds.max = {std::max(bounds.max.x, p.x), std::max(bounds.max.y, p.y), std::max(bounds.max.z, p.z)};
        bounds.radius = std::max(bounds.radius, vlx::length(p));
    }
    bounds.flags = vlx::Bounds::box_test | vlx::Bounds::sphere_test;
    auto* topology = new vlx::Topology();
    topology->indices = mesh.indices;
    topology->normal_groups = mesh.groups;

    add_single_batch_model(stream, model, geometry, topology, std::int32_t(mesh.vertices.size()), group, material,
                           lights);
    return model;
}

vlx::Material* add_material(vlx::ObjectDatabase& stream, const char* name, const char* image)
{
    auto* material = new vlx::Material();
    material->set_name(name);
    material->flags = vlx::Material::kTwoSided;
    material->diffuse_texture = add_texture(stream, image);
    material->self_illumination_texture = material->diffuse_texture;
    stream.append(material);
    return material;
}

vlx::Object3D* add_node(vlx::ObjectDatabase& stream, const std::string& name, vlx::Object3D* parent,
                        const vlx::Vector3& position)
{
    auto* node = new vlx::Object3D();
    node->set_name(name);
    node->position = position;
    vlx::Object3D::set_parent(node, parent);
    stream.append(node);
    return node;
}

// Looks along +y with +z up: the camera's own -z axis is world +y.
vlx::Camera* add_camera(vlx::ObjectDatabase& stream)
{
    auto* camera = new vlx::Camera();
    camera->set_name("Camera01");
    camera->fov = interface_camera_fov;
    camera->near_plane = interface_camera_near;
    camera->far_plane = interface_camera_far;
    camera->aspect = 4.0f / 3.0f;
    camera->local_matrix.set_row(1, {0.0f, 0.0f, 1.0f});
    camera->local_matrix.set_row(2, {0.0f, -1.0f, 0.0f});
    stream.append(camera);
    return camera;
}

InterfaceMesh backdrop_mesh()
{
    InterfaceMesh mesh;
    const float r = backdrop_radius, h = backdrop_half_height;
    for (int k = 0; k < backdrop_segments; ++k) {
        const float a0 = 2.0f * pi * float(k) / backdrop_segments;
        const float a1 = 2.0f * pi * float(k + 1) / backdrop_segments;
        const float u0 = backdrop_repeats * float(k) / backdrop_segments;
        const float u1 = backdrop_repeats * float(k + 1) / backdrop_segments;
        const vlx::Vector3 p0{r * std::cos(a0), r * std::sin(a0), 0.0f};
        const vlx::Vector3 p1{r * std::cos(a1), r * std::sin(a1), 0.0f};
        interface_add_quad(mesh, {{{p0 + vlx::Vector3{0, 0, -h}, u0, 1.0f},
                         {p0 + vlx::Vector3{0, 0, h}, u0, 0.0f},
                         {p1 + vlx::Vector3{0, 0, h}, u1, 0.0f},
                         {p1 + vlx::Vector3{0, 0, -h}, u1, 1.0f}}});
    }
    return mesh;
}

// A plate at a depth over the GUI rectangle, relative to origin, showing
// the image's columns u0 to u1 across it.
void add_plate(InterfaceMesh& mesh, const View& view, const vlx::Vector3& origin, const layout::Area& area,
               float depth = view_depth, float u0 = 0.0f, float u1 = 1.0f)
{
    auto corner = [&](float x, float y, float u, float v) { return InterfaceVertex{view.at(x, y, depth) - origin, u, v}; };
    interface_add_quad(mesh, {{corner(area.x0, area.y1, u0, 1.0f), corner(area.x1, area.y1, u1, 1.0f),
                               corner(area.x1, area.y0, u1, 0.0f), corner(area.x0, area.y0, u0, 0.0f)}});
}

// The plate behind a row's widget showing text, its stripe and its body,
// sized to the text as the screens' font draws it: a model "XX-PLATE-name"
// of its own, a child of the panel (at its rest position rest), with its
// origin on the widget's place, place_dy below the row's.
void add_widget_plate(vlx::ObjectDatabase& stream, const View& view, vlx::Model* panel, const vlx::Vector3& rest,
                      const layout::AnchorPlace& place, std::string_view name, std::string_view text,
                      vlx::MaterialGroup* group, vlx::LightSet* lights, float place_dy = 0.0f)
{
    const float width = interface_font_width(text, place.text_size);
    const layout::Plate plate = layout::widget_plate(layout::widget_area(place, width, place.text_size));
    const vlx::Vector3 origin = view.at(place.x, place.y + place_dy, view_depth);
    InterfaceMesh mesh;
    add_plate(mesh, view, origin, plate.stripe, view_depth, stripe_u0, stripe_u1);
    add_plate(mesh, view, origin, plate.body, view_depth, body_u0, body_u1);
    const std::string model_name = std::string(place.screen) + "-PLATE-" + std::string(name);
    vlx::Model* model = add_model(stream, model_name.c_str(), mesh, group, panel_material, lights);
    model->position = origin - rest;
    vlx::Object3D::set_parent(model, panel);
}

// A screen's picture plate, a child of its panel, at the panel's rest
// position rest.
void add_picture(vlx::ObjectDatabase& stream, const View& view, const layout::PicturePlace& place,
                 vlx::Model* panel, const vlx::Vector3& rest, vlx::MaterialGroup* group, vlx::LightSet* lights)
{
    const vlx::Vector3 centre =
        view.at(0.5f * (place.x0 + place.x1), 0.5f * (place.y0 + place.y1), picture_depth);
    InterfaceMesh mesh;
    add_plate(mesh, view, centre, {place.x0, place.y0, place.x1, place.y1}, picture_depth);
    const MaterialIndex material = place.picture == layout::Picture::track ? track_material : end_material;
    vlx::Model* model = add_model(stream, (std::string(place.screen) + "-PICTURE").c_str(), mesh, group, material,
                                  lights);
    model->position = centre - rest;
    vlx::Object3D::set_parent(model, panel);
}

// Off to the right at 0, at rest at T/2, off to the left at T.
void add_panel_swing(vlx::ObjectDatabase& stream, vlx::Model* panel, const vlx::Vector3& rest)
{
    const vlx::Vector3 aside{swing_offset * view_depth, 0.0f, 0.0f};
    const auto t_rest = float(layout::panel_rest_seconds), t_end = float(layout::panel_seconds);
    auto* position = new vlx::BezierPosController();
    position->track().insert_key(0.0f, {rest + aside, {}, {}});
    position->track().insert_key(t_rest, {rest, {}, {}});
    position->track().insert_key(t_end, {rest - aside, {}, {}});
    auto* rotation = new vlx::EulerBezierRotController();
    rotation->track().insert_key(0.0f, {{0.0f, 0.0f, swing_yaw}, {}, {}});
    rotation->track().insert_key(t_rest, {{0.0f, 0.0f, 0.0f}, {}, {}});
    rotation->track().insert_key(t_end, {{0.0f, 0.0f, -swing_yaw}, {}, {}});
    auto* swing = new vlx::TMController();
    swing->set_position_controller(position);
    swing->set_rotation_controller(rotation);
    swing->set_object(panel);
    stream.append(position);
    stream.append(rotation);
    stream.append(swing);

    // Stored at its first pose, so that no panel shows before its screen comes in.
    panel->position = rest + aside;
    panel->local_matrix.set_rotation(0.0f, 0.0f, swing_yaw);
}

// One screen's panel: its swing, its plates, its picture and its anchors,
// in table order.
void add_screen(vlx::ObjectDatabase& stream, const View& view, const char* screen, vlx::MaterialGroup* group,
                vlx::LightSet* lights)
{
    const vlx::Vector3 rest = view.at(0.0f, 0.0f, view_depth);
    auto* panel = new vlx::Model();
    panel->set_name(std::string(screen) + "-PANEL");
    panel->material_group = group;
    panel->light_set = lights;
    stream.append(panel);
    add_panel_swing(stream, panel, rest);
    for (const layout::AnchorPlace& place : layout::anchor_places) {
        if (std::string_view(place.screen) != screen)
            continue;
        add_widget_plate(stream, view, panel, rest, place, place.anchor, place.text, group, lights);
        if (std::string_view(screen) == "CD" && std::string_view(place.anchor) == "BACK") {
            layout::AnchorPlace pause = place;
            pause.x += layout::credits_pause_offset;
            add_widget_plate(stream, view, panel, rest, pause, "PAUSE", "PAUSE", group, lights);
        }
    }
    for (const layout::OffsetPlace& offset : layout::offset_places)
        if (std::string_view(offset.widget.screen) == screen)
            add_widget_plate(stream, view, panel, rest, layout::offset_place(offset), offset.widget.anchor,
                             offset.widget.text, group, lights, offset.place_dy);
    for (const layout::PicturePlace& picture : layout::picture_places)
        if (std::string_view(picture.screen) == screen)
            add_picture(stream, view, picture, panel, rest, group, lights);
    for (const layout::AnchorPlace& place : layout::anchor_places)
        if (std::string_view(place.screen) == screen)
            add_node(stream, std::string(screen) + "-X-" + place.anchor, panel,
                     view.at(place.x, place.y, view_depth) - rest);
}

// The credits' GUI placement on the roll: x, and y below the first entry.
// Each person (even numbers) has a slot, their words (the odd number after)
// below the name: the screen right-aligns every other name (0, 4, 8, ...),
// which then ends at the column's right edge with the words under it ending
// near that edge; the names between start at the column's left edge, their
// words indented under them.
struct RollPlace {
    float x, y;
};

RollPlace credits_place(int n)
{
    if (n == 36)
        return {caption_x, 18.0f * credits_slot + caption_gap};
    if (n == 37)
        return {0.0f, 18.0f * credits_slot + caption_gap + caption_height + closing_gap};
    const int slot = n / 2;
    const float y = float(slot) * credits_slot;
    const bool name_right = slot % 2 == 0;
    if (n % 2 == 0)
        return {name_right ? credits_column_right : credits_column_left, y};
    return {name_right ? credits_column_right - words_width : credits_column_left + words_indent, y + words_drop};
}

// The roll's own GUI y over time: constant speed upwards, then slowing to a
// stop that leaves the closing text's last line at its rest height.
void add_credits(vlx::ObjectDatabase& stream, const View& view)
{
    const float last_line = credits_place(37).y + float(layout::closing_line_count - 1) * layout::closing_line_spacing;
    const float end_y = layout::closing_rest_y - last_line;
    const auto glide = float(credits_glide_end), total = float(layout::credits_seconds);
    // Gliding for `glide` seconds at speed s, then braking evenly to a stop
    // over the rest, covers s * (glide + (total - glide) / 2).
    const float speed = (credits_start_y - end_y) / (glide + 0.5f * (total - glide));
    const vlx::Vector3 origin = view.at(0.0f, 0.0f, view_depth);
    auto roll_at = [&](float gui_y) { return view.at(0.0f, gui_y, view_depth); };
    const vlx::Vector3 velocity = roll_at(-speed) - origin;   // per second, upwards

    auto* roll = new vlx::Object3D();
    roll->set_name("CREDITS-ROLL");
    roll->position = roll_at(credits_start_y);
    auto* position = new vlx::BezierPosController();
    position->track().insert_key(0.0f, {roll_at(credits_start_y), velocity, velocity});
    position->track().insert_key(glide, {roll_at(credits_start_y - speed * glide), velocity, velocity});
    position->track().insert_key(total, {roll_at(end_y), {}, {}});
    auto* motion = new vlx::TMController();
    motion->set_position_controller(position);
    motion->set_object(roll);
    stream.append(position);
    stream.append(motion);
    stream.append(roll);
    for (int n = 0; n < layout::credits_anchor_count; ++n) {
        const RollPlace place = credits_place(n);
        add_node(stream, "CREDITS-X-" + std::to_string(n), roll, view.at(place.x, place.y, view_depth) - origin);
    }
}

}  // namespace

void build_interface(const DataWriter& writer)
{
    write_interface_images(writer);
    vlx::ObjectDatabase stream;

    vlx::Camera* camera = add_camera(stream);
    camera->update_projection();
    const View view{camera->projection(0, 0), camera->projection(1, 1)};

    auto* light = new vlx::Light();
    light->set_name("Light01");
    light->position = {-800.0f, -200.0f, 900.0f};   // above, left and behind the camera
    stream.append(light);
    auto* lights = new vlx::LightSet();
    lights->set_name("LightSet:All Lights");
    lights->lights = {light};
    stream.append(lights);

    auto* group = new vlx::MaterialGroup();
    group->materials = {add_material(stream, "Material:Backdrop", backdrop_image),
                        add_material(stream, "Material:Panel", panel_image),
                        add_material(stream, "Material:Material #40", first_track_picture),
                        add_material(stream, "Material:STAT_IMG", first_end_picture)};
    stream.append(group);

    add_model(stream, "Cylinder01", backdrop_mesh(), group, backdrop_material, lights);

    // The preview speeder a little behind the anchors' plane. The speeder
    // hangs in the game's frame (+y up, +z to the rear), so the mount first
    // stands it up in this +z-up scene (a quarter turn about x, which points
    // its nose away from the camera), then turns it about the vertical until
    // the nose points right and preview_yaw towards the camera, showing the
    // near side and the nose.
    auto* mount = new vlx::Object3D();
    mount->set_name("DUMMYBOX");
    mount->position = view.at(layout::preview_x, layout::preview_y, layout::preview_depth * view_depth);
    mount->local_matrix.set_rotation(pi / 2.0f, 0.0f, -(pi / 2.0f + preview_yaw));
    stream.append(mount);

    for (const char* screen : layout::screens)
        add_screen(stream, view, screen, group, lights);
    add_credits(stream, view);

    write_object_stream(writer, "interface/interface.vexlor", stream);
}
