#pragma once
// Small pieces several sample streams are made of: a texture over a by-name
// image, a model's one batch of triangles, and one ageing record of a
// particle's colour and size.

#include "vexlor/geometry.h"
#include "vexlor/imageparser.h"
#include "vexlor/model.h"
#include "vexlor/objectdatabase.h"
#include "vexlor/texture.h"
#include "vexlor/vertexanimation.h"

#include <cstdint>
#include <initializer_list>

// A texture over the image named image (no extension), its parser first in
// the stream so the texture's reference resolves backward.
inline vlx::SimpleTexture* add_texture(vlx::ObjectDatabase& stream, const char* image)
{
    auto* parser = new vlx::GeneralImageParser(image);
    parser->set_name(image);
    stream.append(parser);
    auto* texture = new vlx::SimpleTexture(parser);
    stream.append(texture);
    return texture;
}

// Gives the model one triangle list over the whole of geometry and
// topology (vertex_count vertices), through producers of its own, with the
// material and light set (null: none), then appends geometry, topology, the
// two producers and the model to the stream, so every reference resolves
// backward.
inline void add_single_batch_model(vlx::ObjectDatabase& stream, vlx::Model* model, vlx::Geometry* geometry,
                                   vlx::Topology* topology, std::int32_t vertex_count, vlx::MaterialGroup* group,
                                   std::int32_t material, vlx::LightSet* lights)
{
    auto* vertices = new vlx::NormalManagingGP();
    vertices->geometry = geometry;
    vertices->topology = topology;
    auto* indices = new vlx::TopologyIP();
    indices->topology = topology;
    model->resize_batches(1);
    vlx::RenderAtom& atom = model->batches[0];
    atom.primitive_type = vlx::kTriangleList;
    atom.streams = {vertices};
    atom.indices = indices;
    atom.first_vertex = 0;
    atom.vertex_count = vertex_count;
    atom.first_index = 0;
    atom.primitive_count = std::int32_t(topology->indices.size() / 3);
    model->material_indices[0] = material;
    model->material_group = group;
    model->light_set = lights;

    for (vlx::PersistentObject* object :
         std::initializer_list<vlx::PersistentObject*>{geometry, topology, vertices, indices, model})
        stream.append(object);
}

// A particle's colour and size at one age, over the whole image.
inline vlx::VertexAnimationData::Frame ageing_record(float red, float green, float blue, float alpha, float size)
{
    vlx::VertexAnimationData::Frame frame;
    frame.color[0] = red;
    frame.color[1] = green;
    frame.color[2] = blue;
    frame.color[3] = alpha;
    frame.size = size;
    frame.u = 0.0f;
    frame.v = 0.0f;
    frame.width = 1.0f;
    frame.height = 1.0f;
    return frame;
}
