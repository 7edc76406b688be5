#include "tools/mkdata/hudimages.h"
#include "tools/mkdata/meshbuilder.h"
#include "tools/mkdata/sampledata.h"
#include "tools/mkdata/streamparts.h"
#include "tools/mkdata/streamwriter.h"

#include "vexlor/camera.h"
#include "vexlor/material.h"
#include "vexlor/model.h"
#include "vexlor/objectdatabase.h"

#include <cmath>

// "speeders/shared/nosecone.vexlor": the front of the own speeder seen from
// the cockpit. "NOSE_CONE_PARENT" stands ahead of the speeder's origin in the
// speeder's axes (+x right, +y up, forward -z); the game carries it along with
// the speeder from that offset. Under it hangs a small textured wedge sloping
// down to its tip, and beside it a camera at the pilot's eye looking along -z,
// so the wedge shows low in the middle of the picture whatever race camera is
// current. Its image "nosecone" lies in the same folder. No light set: the
// game lends the track's.

namespace {

const vlx::Vector3 parent_offset{0.0f, 40.0f, -120.0f};
const vlx::Vector3 eye_from_parent{0.0f, 50.0f, 165.0f};   // 90 cm above the speeder's origin
constexpr float eye_fov = 1.2f;                             // horizontal, radians

// The wedge in the parent's frame: a 70 cm wide back at the parent, down to
// a narrow tip a metre ahead and lower.
void add_wedge(MeshBuilder& mesh)
{
    const vlx::Vector3 back_top_left{-35.0f, 0.0f, 30.0f}, back_top_right{35.0f, 0.0f, 30.0f};
    const vlx::Vector3 back_low_left{-35.0f, -12.0f, 30.0f}, back_low_right{35.0f, -12.0f, 30.0f};
    const vlx::Vector3 tip_top_left{-4.0f, -10.0f, -70.0f}, tip_top_right{4.0f, -10.0f, -70.0f};
    const vlx::Vector3 tip_low_left{-4.0f, -13.0f, -70.0f}, tip_low_right{4.0f, -13.0f, -70.0f};
    // Counter-clockwise seen from outside.
    mesh.add_face(0, {back_top_left, back_top_right, tip_top_right, tip_top_left});          // top
    mesh.add_face(0, {back_low_right, back_low_left, tip_low_left, tip_low_right});          // bottom
    mesh.add_face(0, {back_low_left, back_top_left, tip_top_left, tip_low_left});            // left
    mesh.add_face(0, {back_top_right, back_low_right, tip_low_right, tip_top_right});        // right
    mesh.add_face(0, {back_low_left, back_low_right, back_top_right, back_top_left});        // back
    mesh.add_face(0, {tip_low_right, tip_low_left, tip_top_left, tip_top_right});            // tip
}

// A light grey panel with a dark stripe down the middle (the material is
// opaque, so only the grey counts).
float panel(float x, float)
{
    return std::fabs(x) < 0.15f ? 0.35f : 0.85f;
}

}  // namespace

void build_nose_cone(const DataWriter& writer)
{
    writer.make_dir("speeders/shared");
    writer.write_bytes("speeders/shared/nosecone.tga", premultiplied_white_tga(32, 32, panel));

    vlx::ObjectDatabase stream;
    auto* material = new vlx::Material();
    material->set_name("Material:Nose cone");
    material->diffuse_texture = add_texture(stream, "nosecone");
    stream.append(material);
    auto* group = new vlx::MaterialGroup();
    group->materials = {material};
    stream.append(group);

    auto* parent = new vlx::Object3D();
    parent->set_name("NOSE_CONE_PARENT");
    parent->position = parent_offset;
    stream.append(parent);

    MeshBuilder wedge(1);
    add_wedge(wedge);
    vlx::Model* model = wedge.build(stream, "nosecone", group, nullptr);
    vlx::Object3D::set_parent(model, parent);
    stream.append(model);

    auto* camera = new vlx::Camera();
    camera->set_name("Camera:Pilot");
    camera->position = eye_from_parent;
    camera->fov = eye_fov;
    vlx::Object3D::set_parent(camera, parent);
    stream.append(camera);

    write_object_stream(writer, "speeders/shared/nosecone.vexlor", stream);
}
