#include "tools/mkdata/newpilotcomponents.h"
#include "tools/mkdata/sampledata.h"
#include "tools/mkdata/streamwriter.h"

#include "vexlor/archivelocator.h"
#include "vexlor/geometry.h"
#include "vexlor/material.h"
#include "vexlor/model.h"
#include "vexlor/objectdatabase.h"

#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

// One speeder component per kind in "speeders/<kind>/": a new pilot's
// defaults. Each file holds one box-shaped mesh, one material in a group and
// the three detail variants "a_lod0" (all six faces), "b_lod1" (four) and
// "c_lod2" (two); the property block is the first variant's user text. The
// file is named after the model, as the game's file names are formed.

namespace {

// The box shown for each kind, as half extents in x, y, z (cm), in the
// components' order.
constexpr std::array<std::array<float, 3>, 4> box_half_extents{{
    {60.0f, 25.0f, 150.0f},   // body
    {40.0f, 30.0f, 60.0f},    // engine
    {30.0f, 20.0f, 40.0f},    // cooler
    {25.0f, 30.0f, 35.0f},    // seat
}};
static_assert(box_half_extents.size() == new_pilot_components.size(), "one box per component");

// The variants: name, first face, face count.
struct Variant {
    const char* name;
    std::int32_t first_face;
    std::int32_t faces;
};
constexpr std::array<Variant, 3> variants{{{"a_lod0", 0, 6}, {"b_lod1", 0, 4}, {"c_lod2", 4, 2}}};

// Six faces of four corners each, counter-clockwise from outside: +x, -x,
// +y, -y, +z, -z.
vlx::Geometry* make_box(const float half[3])
{
    static constexpr float corners[24][3] = {
        {1, -1, -1},  {1, 1, -1},   {1, 1, 1},    {1, -1, 1},   {-1, 1, -1}, {-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1},
        {1, 1, -1},   {-1, 1, -1},  {-1, 1, 1},   {1, 1, 1},    {-1, -1, -1}, {1, -1, -1}, {1, -1, 1},  {-1, -1, 1},
        {-1, -1, 1},  {1, -1, 1},   {1, 1, 1},    {-1, 1, 1},   {-1, 1, -1}, {1, 1, -1},   {1, -1, -1}, {-1, -1, -1},
    };
    auto* geometry = new vlx::Geometry();
    geometry->reformat(24, {{vlx::ElementType::FLOAT3, vlx::ChannelUsage::POSITION}});
    for (std::size_t i = 0; i < 24; ++i) {
        const float position[3] = {corners[i][0] * half[0], corners[i][1] * half[1], corners[i][2] * half[2]};
        std::memcpy(geometry->channel_data(0) + 12 * i, position, sizeof position);
    }
    return geometry;
}

vlx::Topology* make_box_faces()
{
    auto* topology = new vlx::Topology();
    for (std::uint16_t face = 0; face < 6; ++face) {
        for (std::uint16_t corner : {0, 1, 2, 0, 2, 3})
            topology->indices.push_back(std::uint16_t(4 * face + corner));
        topology->normal_groups.insert(topology->normal_groups.end(), 4, std::uint8_t(face));
    }
    return topology;
}

vlx::Model* make_variant(const Variant& variant, vlx::GeometryProducer* vertices, vlx::IndexProducer* indices,
                         vlx::MaterialGroup* group, float radius)
{
    auto* model = new vlx::Model();
    model->set_name(variant.name);
    model->resize_batches(1);
    vlx::RenderAtom& atom = model->batches[0];
    atom.primitive_type = vlx::kTriangleList;
    atom.streams = {vertices};
    atom.indices = indices;
    atom.first_index = 6 * variant.first_face;
    atom.primitive_count = 2 * variant.faces;
    atom.first_vertex = 4 * variant.first_face;
    atom.vertex_count = 4 * variant.faces;
    model->material_indices[0] = 0;
    model->material_group = group;
    model->bounds.radius = radius;
    return model;
}

// "OX II" -> "ox_ii.vexlor": the game's file-name rules, lower case like all sample data.
std::string file_name_of(const char* model)
{
    std::string name = model;
    vlx::to_file_name(name);
    for (char& c : name)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return name + ".vexlor";
}

void write_component(const DataWriter& writer, const NewPilotComponent& data, const std::array<float, 3>& half)
{
    vlx::ObjectDatabase stream;
    vlx::Geometry* geometry = make_box(half.data());
    vlx::Topology* topology = make_box_faces();
    auto* vertices = new vlx::NormalManagingGP();
    vertices->geometry = geometry;
    vertices->topology = topology;
    auto* indices = new vlx::TopologyIP();
    indices->topology = topology;
    auto* material = new vlx::Material();
    material->set_name(std::string("Material:") + data.model);
    auto* group = new vlx::MaterialGroup();
    group->materials = {material};
    for (vlx::PersistentObject* object :
         std::initializer_list<vlx::PersistentObject*>{geometry, topology, vertices, indices, material, group})
        stream.append(object);

    const float radius = std::sqrt(half[0] * half[0] + half[1] * half[1] + half[2] * half[2]);
    // Written with '\n' above; the block's lines end in CR LF as component files always had.
    std::string block;
    for (char c : std::string("model=\"") + data.model + "\"\n" + data.properties)
        block += c == '\n' ? std::string("\r\n") : std::string(1, c);
    for (const Variant& variant : variants) {
        vlx::Model* model = make_variant(variant, vertices, indices, group, radius);
        if (&variant == &variants.front())
            model->properties = block;
        stream.append(model);
    }

    writer.make_dir(data.folder);
    write_object_stream(writer, std::string(data.folder) + "/" + file_name_of(data.model), stream);
}

}  // namespace

void build_speeder_components(const DataWriter& writer)
{
    for (std::size_t i = 0; i < new_pilot_components.size(); ++i)
        write_component(writer, new_pilot_components[i], box_half_extents[i]);
}
