#include "tools/mkdata/hudimages.h"
#include "tools/mkdata/sampledata.h"
#include "tools/mkdata/streamparts.h"
#include "tools/mkdata/streamwriter.h"

#include "vexlor/controller.h"
#include "vexlor/geometry.h"
#include "vexlor/keyedcontrollers.h"
#include "vexlor/material.h"
#include "vexlor/model.h"
#include "vexlor/objectdatabase.h"
#include "vexlor/vector.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

// "hud/hud.vexlor" and its images in "hud/textures/": one model per HUD icon,
// named for the display's icon rules, plus one model no rule takes and a
// transform controller that sways the emblem. Every model is one batch of a
// NormalManagingGP over its own Geometry (positions, then texture
// coordinates), a TopologyIP triangle list and a material whose diffuse
// texture names an image; the icons draw a model's whole index list over its
// whole geometry, so no two models share them.
//
// Units are those of the display's 640 x 480 space centred on the origin: x
// to the right, z up, y the depth (0 here). The cluster lies along the bottom
// (dials, rotators and the direction pointer under the speed readout) and the
// right side (the three bars, cooler gauge, emblem and detach warning), clear
// of the numeric texts and of the radar strip and standings on the left.
// Dials pivot at their model's origin. A bar's v runs from 0.5 at its empty
// end to 0 at its full end over an image whose lower half is lit, so an
// offset of v from 0 to 0.5 fills it. The five marker models sit at the
// origin: the markers place them.

namespace {

using vlx::pi;

float radius(float x, float y)
{
    return std::sqrt(x * x + y * y);
}

float band(float d, float half_width)
{
    return std::fabs(d) < half_width ? 1.0f : 0.0f;
}

// An upward triangle (apex at the top row), filled.
float triangle(float x, float y)
{
    return y < 0.8f && y > -0.9f && std::fabs(x) < (y + 0.9f) * 0.56f ? 1.0f : 0.0f;
}

struct HudImage {
    const char* name;
    int width, height;
    Coverage coverage;
};

// In "hud/textures/". The four radar images are read by name by the radar.
const std::array<HudImage, 21> hud_images{{
    {"frame", 64, 64, [](float x, float y) { return 1.0f - std::max(std::fabs(x), std::fabs(y)) < 0.12f ? 1.0f : 0.25f; }},
    {"grid", 64, 64, [](float x, float y) {
         auto line = [](float c) { const float f = (c + 1.0f) * 4.0f; return std::fabs(f - std::round(f)) < 0.12f; };
         return line(x) || line(y) ? 1.0f : 0.0f;
     }},
    {"stripes", 64, 16, [](float x, float y) {
         const float f = (x + 1.0f) * 4.0f;
         return f - std::floor(f) < 0.15f || std::fabs(y) < 0.12f ? 1.0f : 0.2f;
     }},
    {"needle", 16, 64, [](float x, float y) { return std::fabs(x) < 0.15f + 0.35f * (y + 1.0f) ? 1.0f : 0.0f; }},
    {"spinner", 64, 64, [](float x, float y) {
         const float r = radius(x, y);
         if (r > 0.95f)
             return 0.0f;
         return r < 0.3f || std::fabs(std::sin(2.0f * std::atan2(y, x))) < 0.3f ? 1.0f : 0.2f;
     }},
    {"arrow", 32, 32, [](float x, float y) {
         const bool head = y < -0.1f && std::fabs(x) < (y + 1.0f) * 0.8f;
         const bool shaft = y >= -0.1f && y < 0.9f && std::fabs(x) < 0.25f;
         return head || shaft ? 1.0f : 0.0f;
     }},
    {"bar", 16, 64, [](float x, float y) { return y >= 0.0f && std::fabs(x) < 0.8f ? 1.0f : 0.0f; }},
    {"edge", 32, 64, [](float x, float y) {
         return std::clamp(1.0f - (1.0f - std::max(std::fabs(x), std::fabs(y))) / 0.35f, 0.0f, 1.0f);
     }},
    {"soft", 32, 32, [](float x, float y) { const float f = std::max(0.0f, 1.0f - radius(x, y)); return f * f; }},
    {"warning", 32, 32, [](float x, float y) {
         const bool mark = std::fabs(x) < 0.1f && ((y > -0.4f && y < 0.3f) || (y > 0.45f && y < 0.65f));
         return mark ? 0.0f : triangle(x, y);
     }},
    {"dial", 64, 64, [](float x, float y) {
         const float r = radius(x, y);
         return r > 0.95f ? 0.0f : band(r - 0.85f, 0.08f) + band(std::fabs(x) - std::fabs(y), 0.06f) * 0.6f + 0.15f;
     }},
    {"ring", 64, 64, [](float x, float y) { return band(radius(x, y) - 0.85f, 0.07f); }},
    {"emblem", 32, 32, [](float x, float y) {
         const float d = std::fabs(x) + std::fabs(y);
         return d < 0.2f || band(d - 0.75f, 0.15f) > 0.0f ? 1.0f : 0.0f;
     }},
    {"obstacle", 32, 32, [](float x, float y) { return band(std::fabs(x) + std::fabs(y) - 0.75f, 0.12f); }},
    {"despeed", 32, 32, [](float x, float y) {
         return std::max(std::fabs(x), std::fabs(y)) < 0.9f ? band(std::fabs(x) - std::fabs(y), 0.2f) : 0.0f;
     }},
    {"item", 32, 32, [](float x, float y) {   // a triangle's outline: less the same shrunk about its centre
         return triangle(x, y) - triangle(x * 1.7f, (y - 0.23f) * 1.7f + 0.23f);
     }},
    {"boost", 32, 32, [](float x, float y) {
         const float d = y - 0.9f * std::fabs(x);   // two chevrons pointing up
         return std::fabs(x) < 0.8f && ((d > -0.6f && d < -0.3f) || (d > 0.0f && d < 0.3f)) ? 1.0f : 0.0f;
     }},
    {"radar_blimp", 16, 16, [](float x, float y) { return std::clamp((1.0f - radius(x, y)) * 3.0f, 0.0f, 1.0f); }},
    {"radar_line", 4, 64, [](float, float) { return 1.0f; }},
    {"radar_goal", 32, 32, [](float x, float y) {
         const int cell = int((x + 1.0f) * 2.0f) + int((y + 1.0f) * 2.0f);
         return cell % 2 == 0 ? 1.0f : 0.3f;
     }},
    {"radar_checkpoint", 32, 32, [](float x, float y) { return band(radius(x, y) - 0.7f, 0.2f); }},
}};

enum class Shape {
    rect,    // corners (a, b) and (c, d); u left to right, v top to bottom
    bar,     // as rect, but v from 0.5 at the bottom edge to 0 at the top edge
    needle,  // length a from the pivot, half width b there, turned c radians clockwise from +z
    drum,    // a band of radius a and half height b round the z axis
};

struct IconModel {
    const char* name;
    const char* image;
    float x, z;        // the model's position: the pivot of dials
    Shape shape;
    float a, b, c, d;
};

constexpr float gear_zero = -3.0f * pi / 8.0f;   // gear 0; gear 6 lies as far right of straight up

const std::array<IconModel, 23> icon_models{{
    // the bottom cluster, under the speed readout
    {"Grid01",         "grid",     0.0f,   -207.0f, Shape::rect,   -150.0f, -31.0f, 150.0f, 31.0f},
    {"center",         "frame",    0.0f,   -207.0f, Shape::rect,   -152.0f, -33.0f, 152.0f, 33.0f},
    {"rotator1",       "stripes",  -55.0f, -208.0f, Shape::drum,   20.0f, 18.0f, 0.0f, 0.0f},
    {"rotator2",       "stripes",  55.0f,  -208.0f, Shape::drum,   20.0f, 18.0f, 0.0f, 0.0f},
    {"gear",           "needle",   -110.0f, -208.0f, Shape::needle, 28.0f, 4.0f, gear_zero, 0.0f},
    {"rpm",            "spinner",  110.0f, -208.0f, Shape::rect,   -20.0f, -20.0f, 20.0f, 20.0f},
    {"pointer",        "arrow",    0.0f,   -207.0f, Shape::rect,   -20.0f, -20.0f, 20.0f, 20.0f},
    // the right side: heat, booster and throttle bars in one frame
    {"glow",           "soft",     252.0f, -55.0f,  Shape::rect,   -30.0f, -118.0f, 30.0f, 118.0f},
    {"accbar",         "frame",    277.0f, -55.0f,  Shape::rect,   -39.0f, -101.0f, 39.0f, 101.0f},
    {"heat",           "bar",      252.0f, -55.0f,  Shape::bar,    -8.0f, -95.0f, 8.0f, 95.0f},
    {"heater",         "edge",     252.0f, -55.0f,  Shape::rect,   -12.0f, -99.0f, 12.0f, 99.0f},
    {"booster",        "bar",      278.0f, -55.0f,  Shape::bar,    -8.0f, -95.0f, 8.0f, 95.0f},
    {"acc",            "bar",      304.0f, -55.0f,  Shape::bar,    -8.0f, -95.0f, 8.0f, 95.0f},
    {"detach",         "warning",  277.0f, -172.0f, Shape::rect,   -14.0f, -14.0f, 14.0f, 14.0f},
    {"coolthing",      "dial",     277.0f, 100.0f,  Shape::rect,   -30.0f, -30.0f, 30.0f, 30.0f},
    {"coolthing_ring", "ring",     277.0f, 100.0f,  Shape::rect,   -38.0f, -38.0f, 38.0f, 38.0f},
    {"drake",          "emblem",   277.0f, 170.0f,  Shape::rect,   -22.0f, -22.0f, 22.0f, 22.0f},
    // no icon takes it (the rules are case-sensitive): listed, never drawn
    {"grid_backdrop",  "soft",     0.0f,   -207.0f, Shape::rect,   -160.0f, -31.0f, 160.0f, 31.0f},
    // the markers over the track's icon boxes; the cooler's is the cooler gauge's dial
    {"iobstk01",       "obstacle", 0.0f, 0.0f, Shape::rect, -40.0f, -40.0f, 40.0f, 40.0f},
    {"iobstx01",       "despeed",  0.0f, 0.0f, Shape::rect, -40.0f, -40.0f, 40.0f, 40.0f},
    {"iobsti01",       "item",     0.0f, 0.0f, Shape::rect, -40.0f, -40.0f, 40.0f, 40.0f},
    {"ibooster01",     "boost",    0.0f, 0.0f, Shape::rect, -40.0f, -40.0f, 40.0f, 40.0f},
    {"icooler01",      "dial",     0.0f, 0.0f, Shape::rect, -40.0f, -40.0f, 40.0f, 40.0f},
}};

constexpr const char* swayed_model = "drake";
constexpr float sway_radians = 0.2f;
constexpr float sway_seconds = 2.0f;   // one full swing there and back

struct Vertex {
    float x, y, z, u, v;
};

struct Mesh {
    std::vector<Vertex> vertices;
    std::vector<std::uint16_t> indices;
};

// Two triangles over four corners given counter-clockwise.
void add_quad(Mesh& mesh, const std::array<Vertex, 4>& corners)
{
    const auto first = std::uint16_t(mesh.vertices.size());
    mesh.vertices.insert(mesh.vertices.end(), corners.begin(), corners.end());
    for (std::uint16_t corner : {0, 1, 2, 0, 2, 3})
        mesh.indices.push_back(std::uint16_t(first + corner));
}

Mesh shape_mesh(const IconModel& m)
{
    Mesh mesh;
    switch (m.shape) {
    case Shape::rect:
    case Shape::bar: {
        const float bottom_v = m.shape == Shape::bar ? 0.5f : 1.0f;
        add_quad(mesh, {{{m.a, 0.0f, m.b, 0.0f, bottom_v}, {m.c, 0.0f, m.b, 1.0f, bottom_v},
                         {m.c, 0.0f, m.d, 1.0f, 0.0f}, {m.a, 0.0f, m.d, 0.0f, 0.0f}}});
        break;
    }
    case Shape::needle: {
        // Along (sin c, cos c) in x and z, across (cos c, -sin c).
        const float along_x = std::sin(m.c), along_z = std::cos(m.c);
        auto at = [&](float length, float across, float u, float v) {
            return Vertex{length * along_x + across * along_z, 0.0f, length * along_z - across * along_x, u, v};
        };
        add_quad(mesh, {{at(0.0f, -m.b, 0.0f, 1.0f), at(0.0f, m.b, 1.0f, 1.0f), at(m.a, 0.25f * m.b, 1.0f, 0.0f),
                         at(m.a, -0.25f * m.b, 0.0f, 0.0f)}});
        break;
    }
    case Shape::drum: {
        constexpr int segments = 16;
        for (int k = 0; k < segments; ++k) {
            const float t0 = 2.0f * pi * float(k) / segments, t1 = 2.0f * pi * float(k + 1) / segments;
            const float u0 = float(k) / segments, u1 = float(k + 1) / segments;
            add_quad(mesh, {{{m.a * std::cos(t0), m.a * std::sin(t0), -m.b, u0, 1.0f},
                             {m.a * std::cos(t1), m.a * std::sin(t1), -m.b, u1, 1.0f},
                             {m.a * std::cos(t1), m.a * std::sin(t1), m.b, u1, 0.0f},
                             {m.a * std::cos(t0), m.a * std::sin(t0), m.b, u0, 0.0f}}});
        }
        break;
    }
    }
    return mesh;
}

vlx::Model* add_icon_model(vlx::ObjectDatabase& stream, const IconModel& m, vlx::MaterialGroup* group,
                           std::int32_t material)
{
    const Mesh mesh = shape_mesh(m);
    auto* geometry = new vlx::Geometry();
    geometry->reformat(std::int32_t(mesh.vertices.size()), {{vlx::ElementType::FLOAT3, vlx::ChannelUsage::POSITION},
                                                            {vlx::ElementType::FLOAT2, vlx::ChannelUsage::TEXCOORD0}});
    auto* topology = new vlx::Topology();
    topology->indices = mesh.indices;
    auto* model = new vlx::Model();
    model->set_name(m.name);
    model->position = {m.x, 0.0f, m.z};
    vlx::Bounds& bounds = model->bounds;
    bounds.min = {1e30f, 1e30f, 1e30f};
    bounds.max = {-1e30f, -1e30f, -1e30f};
    for (std::size_t i = 0; i < mesh.vertices.size(); ++i) {
        const Vertex& v = mesh.vertices[i];
        const float position[3] = {v.x, v.y, v.z};
        const float uv[2] = {v.u, v.v};
        std::memcpy(geometry->channel_data(0) + 12 * i, position, sizeof position);
        std::memcpy(geometry->channel_data(1) + 8 * i, uv, sizeof uv);
        topology->normal_groups.push_back(std::uint8_t(i / 4 % 2));   // a flat normal per quad
        bounds.min = {std::min(bounds.min.x, v.x), std::min(bounds.min.y, v.y), std::min(bounds.min.z, v.z)};
        bounds.max = {std::max(bounds.max.x, v.x), std::max(bounds.max.y, v.y), std::max(bounds.max.z, v.z)};
        bounds.radius = std::max(bounds.radius, vlx::length(vlx::Vector3{v.x, v.y, v.z}));
    }
    bounds.flags = vlx::Bounds::box_test | vlx::Bounds::sphere_test;

    add_single_batch_model(stream, model, geometry, topology, std::int32_t(mesh.vertices.size()), group, material,
                           nullptr);
    return model;
}

// Rest position held, a turn in the screen plane (about y) back and forth.
void add_sway(vlx::ObjectDatabase& stream, vlx::Model* model)
{
    auto* position = new vlx::BezierPosController();
    position->track().insert_key(0.0f, {model->position, {}, {}});
    auto* rotation = new vlx::EulerBezierRotController();
    rotation->track().insert_key(0.0f, {{0.0f, -sway_radians, 0.0f}, {}, {}});
    rotation->track().insert_key(0.5f * sway_seconds, {{0.0f, sway_radians, 0.0f}, {}, {}});
    rotation->track().insert_key(sway_seconds, {{0.0f, -sway_radians, 0.0f}, {}, {}});
    rotation->track().set_loop(true);
    auto* sway = new vlx::TMController();
    sway->set_position_controller(position);
    sway->set_rotation_controller(rotation);
    sway->set_object(model);
    stream.append(position);
    stream.append(rotation);
    stream.append(sway);
}

}  // namespace

void build_hud(const DataWriter& writer)
{
    writer.make_dir("hud/textures");
    for (const HudImage& image : hud_images)
        writer.write_bytes(std::string("hud/textures/") + image.name + ".tga",
                           premultiplied_white_tga(image.width, image.height, image.coverage));

    // One alpha-blended material per image the models use, in first-use
    // order. The image is also the material's self-illumination: the
    // instruments are lit by their own (vertex) colour, not by a scene.
    vlx::ObjectDatabase stream;
    auto* group = new vlx::MaterialGroup();
    std::map<std::string, std::int32_t> material_of;
    for (const IconModel& m : icon_models) {
        if (material_of.count(m.image) != 0)
            continue;
        auto* material = new vlx::Material();
        material->set_name(std::string("Material:hud_") + m.image);
        material->blend_mode = vlx::Material::kAlphaBlend;
        material->flags = vlx::Material::kTwoSided;
        material->diffuse_texture = add_texture(stream, m.image);
        material->self_illumination_texture = material->diffuse_texture;
        stream.append(material);
        material_of[m.image] = std::int32_t(group->materials.size());
        group->materials.push_back(material);
    }
    stream.append(group);

    for (const IconModel& m : icon_models) {
        vlx::Model* model = add_icon_model(stream, m, group, material_of[m.image]);
        if (std::string(m.name) == swayed_model)
            add_sway(stream, model);
    }
    write_object_stream(writer, "hud/hud.vexlor", stream);
}
