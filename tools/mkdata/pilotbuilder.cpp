#include "tools/mkdata/meshbuilder.h"
#include "tools/mkdata/sampledata.h"
#include "tools/mkdata/speedermaterials.h"
#include "tools/mkdata/streamwriter.h"

#include "vexlor/imageparser.h"
#include "vexlor/material.h"
#include "vexlor/model.h"
#include "vexlor/objectdatabase.h"
#include "vexlor/texture.h"

#include <algorithm>
#include <cmath>

// "pilot/pilot.vexlor": the rider, a figure of boxes (thighs, shins, torso,
// head, arms) seated at (0, 0, 40) in the component files' frame (+z up, +x
// to the rear), leaning forward to the seat's handlebar. Its first material
// is the suit, into which the game puts the pilot skin; the second is the
// helmet's visor. Images "suit" and "visor" are in "pilot/".

namespace {

enum PilotMaterial : int { pilot_suit, pilot_visor, pilot_material_count };

vlx::Material* pilot_add_material(vlx::ObjectDatabase& stream, const char* name, const char* image)
{
    auto* parser = new vlx::GeneralImageParser(image);
    parser->set_name(image);
    auto* texture = new vlx::SimpleTexture(parser);
    auto* material = new vlx::Material();
    material->set_name(name);
    material->diffuse_texture = texture;
    stream.append(parser);
    stream.append(texture);
    stream.append(material);
    return material;
}

// A limb from one joint to another, square in section.
void add_limb(MeshBuilder& mesh, const vlx::Vector3& from, const vlx::Vector3& to, float half_thickness)
{
    const vlx::Vector3 along = (to - from) * 0.5f;
    const vlx::Vector3 a = vlx::normalized(vlx::cross({0.0f, 1.0f, 0.0f}, along)) * half_thickness;
    const vlx::Vector3 b = vlx::normalized(vlx::cross(along, a)) * half_thickness;
    mesh.add_box(pilot_suit, from + along, a, b, along);
}

void add_figure(MeshBuilder& mesh)
{
    mesh.add_block(pilot_suit, {-38.0f, -15.0f, 36.0f}, {6.0f, 15.0f, 50.0f});  // hips and thighs
    for (float side : {-1.0f, 1.0f}) {
        const float inner = side * 4.0f, outer = side * 14.0f;
        mesh.add_block(pilot_suit, {-40.0f, std::min(inner, outer), 26.0f}, {-28.0f, std::max(inner, outer), 40.0f});
    }

    // The torso leans forward; the helmet sits on top of it.
    const float lean = 0.7f;  // radians from upright
    const vlx::Vector3 up{-std::sin(lean), 0.0f, std::cos(lean)};
    const vlx::Vector3 forward_thick{std::cos(lean), 0.0f, std::sin(lean)};
    const vlx::Vector3 hips{0.0f, 0.0f, 48.0f};
    mesh.add_box(pilot_suit, hips + up * 25.0f, forward_thick * 11.0f, {0.0f, 17.0f, 0.0f}, up * 25.0f);
    const vlx::Vector3 head = hips + up * 64.0f;
    mesh.add_box(pilot_suit, head, forward_thick * 11.0f, {0.0f, 11.0f, 0.0f}, up * 12.0f);
    mesh.add_block(pilot_visor, {head.x - 14.0f, -8.0f, head.z - 4.0f}, {head.x - 8.0f, 8.0f, head.z + 6.0f});

    const vlx::Vector3 shoulder = hips + up * 46.0f;
    for (float side : {-1.0f, 1.0f})
        add_limb(mesh, {shoulder.x, side * 19.0f, shoulder.z}, {-59.0f, side * 22.0f, 54.0f}, 5.0f);
}

}  // namespace

void build_pilot(const DataWriter& writer)
{
    vlx::ObjectDatabase stream;
    auto* group = new vlx::MaterialGroup();
    group->materials = {pilot_add_material(stream, "Material:Pilot-suit", "suit"),
                        pilot_add_material(stream, "Material:Pilot-visor", "visor")};
    stream.append(group);
    vlx::LightSet* lights = add_far_light(stream);

    MeshBuilder mesh(pilot_material_count);
    add_figure(mesh);
    stream.append(mesh.build(stream, "pilot", group, lights));

    writer.make_dir("pilot");
    write_object_stream(writer, "pilot/pilot.vexlor", stream);
}
