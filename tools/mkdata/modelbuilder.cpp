/*
 * Builds a small scene for tests and the viewer and writes it as one object stream. Textures and
 * their image parsers go into the stream as they are made; geometry, topology, producers,
 * materials, lights and models are created first and appended together at the end. Each mesh is a
 * run of quads whose vertices are four per face, so make_quads and make_model can address faces
 * purely by counting: face f owns vertices 4f to 4f + 3 and indices 6f to 6f + 5. Both models
 * share one light set whose lights, like the models, hang under the root object.
 */
#include "tools/mkdata/sampledata.h"
#include "tools/mkdata/streamwriter.h"

#include "vexlor/geometry.h"
#include "vexlor/imageparser.h"
#include "vexlor/light.h"
#include "vexlor/material.h"
#include "vexlor/model.h"
#include "vexlor/object3d.h"
#include "vexlor/objectdatabase.h"
#include "vexlor/texture.h"

#include <cstring>
#include <string>
#include <vector>

// "samples/models.vexlor": lit, textured models for tests and the viewer. A
// root holding a cube (1 m on a side, one material per pair of opposite
// faces) resting on a ground plane (40 m square), two lights and the light
// set both models name. Materials name the sample textures by their names
// below the data root. World units are centimetres, +z is up. Data objects
// come before the producers and models that refer to them.

namespace {

// Half the cube's 1 m side in centimetres; the ground is laid at -cube_half so the cube's bottom
// face rests on it.
constexpr float cube_half = 50.0f;
// Half the 40 m ground square.
constexpr float ground_half = 2000.0f;

// One vertex: position in centimetres and its texture coordinates.
struct ModelVertex {
    float x, y, z, u, v;
};

// A Geometry of FLOAT3 positions and FLOAT2 texture coordinates.
vlx::Geometry* make_geometry(const std::vector<ModelVertex>& vertices)
{
    // Positions take 12 bytes per vertex in channel 0 and texture coordinates 8 bytes in channel
    // 1, copied vertex by vertex.
    auto* geometry = new vlx::Geometry();
    geometry->reformat(std::int32_t(vertices.size()), {{vlx::ElementType::FLOAT3, vlx::ChannelUsage::POSITION},
                                                       {vlx::ElementType::FLOAT2, vlx::ChannelUsage::TEXCOORD0}});
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        const float position[3] = {vertices[i].x, vertices[i].y, vertices[i].z};
        const float uv[2] = {vertices[i].u, vertices[i].v};
        std::memcpy(geometry->channel_data(0) + 12 * i, position, sizeof position);
        std::memcpy(geometry->channel_data(1) + 8 * i, uv, sizeof uv);
    }
    return geometry;
}

// Four vertices per face, each face its own normal group, two triangles each.
vlx::Topology* make_quads(std::size_t faces)
{
    // Face f's triangles are (4f, 4f+1, 4f+2) and (4f, 4f+2, 4f+3), so its four vertices must go
    // round the face in order.
    auto* topology = new vlx::Topology();
    for (std::size_t f = 0; f < faces; ++f) {
        const auto base = std::uint16_t(4 * f);
        for (std::uint16_t corner : {0, 1, 2, 0, 2, 3})
            topology->indices.push_back(std::uint16_t(base + corner));
        // Normal group f for all four corners of face f, so adjacent faces never share a group and
        // their edges stay sharp.
        topology->normal_groups.insert(topology->normal_groups.end(), 4, std::uint8_t(f));
    }
    return topology;
}

// The six faces of the cube, counter-clockwise seen from outside, in the
// order +x, -x, +y, -y, +z, -z.
std::vector<ModelVertex> cube_vertices()
{
    // Each face's corners run (0,1), (1,1), (1,0), (0,0) in texture space, so the texture covers
    // every face once; opposite faces are consecutive, matching the three batches of two faces in
    // build_models.
    const float h = cube_half;
    return {
        {h, -h, -h, 0, 1},  {h, h, -h, 1, 1},   {h, h, h, 1, 0},    {h, -h, h, 0, 0},
        {-h, h, -h, 0, 1},  {-h, -h, -h, 1, 1}, {-h, -h, h, 1, 0},  {-h, h, h, 0, 0},
        {h, h, -h, 0, 1},   {-h, h, -h, 1, 1},  {-h, h, h, 1, 0},   {h, h, h, 0, 0},
        {-h, -h, -h, 0, 1}, {h, -h, -h, 1, 1},  {h, -h, h, 1, 0},   {-h, -h, h, 0, 0},
        {-h, -h, h, 0, 1},  {h, -h, h, 1, 1},   {h, h, h, 1, 0},    {-h, h, h, 0, 0},
        {-h, h, -h, 0, 1},  {h, h, -h, 1, 1},   {h, -h, -h, 1, 0},  {-h, -h, -h, 0, 0},
    };
}

vlx::SimpleTexture* make_texture(vlx::ObjectDatabase& stream, const char* image)
{
    // The texture refers to its parser, so the parser is appended first.
    auto* parser = new vlx::GeneralImageParser(image);
    auto* texture = new vlx::SimpleTexture(parser);
    texture->max_levels = 0;
    stream.append(parser);
    stream.append(texture);
    return texture;
}

// Opaque materials get full opacity; any other blend mode, here only the cube caps' alpha blend,
// gets 0.75.
vlx::Material* make_material(const char* name, vlx::Texture* diffuse, std::int32_t blend_mode)
{
    auto* material = new vlx::Material();
    material->set_name(name);
    material->diffuse_texture = diffuse;
    material->blend_mode = blend_mode;
    material->opacity = blend_mode == vlx::Material::kOpaque ? 1.0f : 0.75f;
    return material;
}

// The light is parented under the root so it is part of the scene tree as well as of the light
// set.
vlx::Light* make_light(const char* name, vlx::Object3D* root, const vlx::Vector3& position, float range)
{
    auto* light = new vlx::Light();
    light->set_name(name);
    light->position = position;
    light->range = range;
    vlx::Object3D::set_parent(light, root);
    return light;
}

// One batch per material index, over consecutive runs of faces.
vlx::Model* make_model(const char* name, vlx::Object3D* root, vlx::GeometryProducer* vertices,
                       vlx::IndexProducer* indices, const std::vector<std::int32_t>& faces_per_batch,
                       vlx::MaterialGroup* group, vlx::LightSet* lights, float radius)
{
    // Batch b covers the faces following those of earlier batches, e.g. {2, 2, 2} gives batch 1
    // first_index 12, first_vertex 8, four triangles and eight vertices.
    auto* model = new vlx::Model();
    model->set_name(name);
    model->resize_batches(faces_per_batch.size());
    std::int32_t face = 0;
    for (std::size_t b = 0; b < faces_per_batch.size(); ++b) {
        vlx::RenderAtom& atom = model->batches[b];
        atom.primitive_type = vlx::kTriangleList;
        atom.streams = {vertices};
        atom.indices = indices;
        atom.first_index = 6 * face;
        atom.primitive_count = 2 * faces_per_batch[b];
        atom.first_vertex = 4 * face;
        atom.vertex_count = 4 * faces_per_batch[b];
        // Batch b uses material b of the group, so faces_per_batch must list the faces in the
        // group's material order.
        model->material_indices[b] = std::int32_t(b);
        face += faces_per_batch[b];
    }
    model->material_group = group;
    model->light_set = lights;
    // Only the radius is set here; callers pass the distance from the centre to the farthest
    // corner.
    model->bounds.radius = radius;
    vlx::Object3D::set_parent(model, root);
    return model;
}

}  // namespace

void build_models(const DataWriter& writer)
{
    vlx::ObjectDatabase stream;
    // Texture names are relative to the data root, as the materials refer to them.
    vlx::SimpleTexture* checker = make_texture(stream, "textures/checker");
    vlx::SimpleTexture* stripes = make_texture(stream, "textures/stripes");
    vlx::SimpleTexture* glow = make_texture(stream, "textures/glow");
    vlx::SimpleTexture* gradient = make_texture(stream, "textures/gradient");

    auto* root = new vlx::Object3D();
    root->set_name("models");

    vlx::Geometry* cube_geometry = make_geometry(cube_vertices());
    vlx::Topology* cube_topology = make_quads(6);
    const float g = ground_half;
    // Texture coordinates run 0 to 40 over 4000 cm, so the checker repeats once a metre.
    vlx::Geometry* ground_geometry =
        make_geometry({{-g, -g, -cube_half, 0, 40}, {g, -g, -cube_half, 40, 40}, {g, g, -cube_half, 40, 0},
                       {-g, g, -cube_half, 0, 0}});
    vlx::Topology* ground_topology = make_quads(1);

    auto* cube_vertices_producer = new vlx::TextureSpaceGP();
    cube_vertices_producer->geometry = cube_geometry;
    cube_vertices_producer->topology = cube_topology;
    auto* cube_indices = new vlx::TopologyIP();
    cube_indices->topology = cube_topology;
    auto* ground_vertices = new vlx::NormalManagingGP();
    ground_vertices->geometry = ground_geometry;
    ground_vertices->topology = ground_topology;
    auto* ground_indices = new vlx::TopologyIP();
    ground_indices->topology = ground_topology;

    auto* cube_materials = new vlx::MaterialGroup();
    // Material order follows the face pairs: x faces striped, y faces gradient, z faces (top and
    // bottom) the translucent glow.
    cube_materials->materials = {make_material("cube-sides", stripes, vlx::Material::kOpaque),
                                 make_material("cube-ends", gradient, vlx::Material::kOpaque),
                                 make_material("cube-caps", glow, vlx::Material::kAlphaBlend)};
    auto* ground_materials = new vlx::MaterialGroup();
    ground_materials->materials = {make_material("ground", checker, vlx::Material::kOpaque)};

    auto* lights = new vlx::LightSet();
    lights->set_name("sun-and-lamp");
    // The sun sits 1000 m up with a huge range so it reaches the whole ground; the lamp is a
    // short-range light off one corner of the cube.
    lights->lights = {make_light("sun", root, {0, 0, 100000}, 1e6f), make_light("lamp", root, {300, -200, 250}, 1500)};

    // 1.7320508 is the square root of 3, so the radius is the cube's half-diagonal, about 86.6 cm.
    vlx::Model* cube = make_model("cube", root, cube_vertices_producer, cube_indices, {2, 2, 2}, cube_materials, lights,
                                  cube_half * 1.7320508f);
    // 1.4142136 is the square root of 2, giving the half-diagonal of the ground square, about 2828
    // cm.
    vlx::Model* ground = make_model("ground", root, ground_vertices, ground_indices, {1}, ground_materials, lights,
                                    g * 1.4142136f);

    // Geometry and topology are appended before the producers that point at them.
    for (vlx::PersistentObject* object : std::initializer_list<vlx::PersistentObject*>{
             cube_geometry, cube_topology, ground_geometry, ground_topology, cube_vertices_producer, cube_indices,
             ground_vertices, ground_indices})
        stream.append(object);
    for (vlx::Material* material : cube_materials->materials)
        stream.append(material);
    // The ground group holds a single material.
    stream.append(ground_materials->materials.front());
    // Material groups follow their materials, the lights follow the root they hang under and
    // precede the light set, and the two models come last.
    for (vlx::PersistentObject* object : std::initializer_list<vlx::PersistentObject*>{
             cube_materials, ground_materials, root, lights->lights[0], lights->lights[1], lights, cube, ground})
        stream.append(object);
    writer.make_dir("samples");
    write_object_stream(writer, "samples/models.vexlor", stream);
}
