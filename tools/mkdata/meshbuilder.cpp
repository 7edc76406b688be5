/*
 * Collects faces, boxes and lofted superellipse tubes into one vertex and index list per material,
 * then packs them into a single engine model whose batches share one geometry and topology. Each
 * add call appends vertices and fan or strip triangles to the part of its material, giving every
 * face, or every loft vertex, a fresh group number from a counter shared by all parts. build
 * concatenates the parts in material order, turns the group numbers into alternating normal-group
 * marks and per-part batches, and appends the geometry, topology and both producers to the stream.
 * The model itself is returned for the caller to parent and append.
 */
#include "tools/mkdata/meshbuilder.h"

#include "tools/mkdata/datawriter.h"

#include "vexlor/geometry.h"
#include "vexlor/model.h"
#include "vexlor/objectdatabase.h"
#include "vexlor/vector.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

using vlx::pi;
// Texture coordinates are distances in centimetres divided by this, so a face 250 cm long gets u
// from 0 to 2.5.
constexpr float centimetres_per_texture = 100.0f;  // a texture repeats once a metre

// sign(c) |c|^power: the superellipse's coordinate along one axis.
float signed_power(float c, float power)
{
    // The sign is put back after the power so negative cosines and sines keep their side of the
    // ring, e.g. c = -0.25 with power 0.5 gives -0.5.
    const float magnitude = std::pow(std::fabs(c), power);
    return c < 0.0f ? -magnitude : magnitude;
}

}  // namespace

// One part per material index; part() refuses any index outside 0 to material_count - 1.
MeshBuilder::MeshBuilder(std::size_t material_count) : _parts(material_count) {}

MeshBuilder::Part& MeshBuilder::part(int material)
{
    // Negative indices are checked before the size_t cast, which would otherwise turn them into
    // huge values.
    if (material < 0 || std::size_t(material) >= _parts.size())
        throw MkdataError("mesh material " + std::to_string(material) + " outside the group");
    return _parts[std::size_t(material)];
}

void MeshBuilder::add_face(int material, const std::vector<vlx::Vector3>& corners)
{
    // Corners 0, 1 and 2 fix the face's texture axes and normal, so three are the least the
    // projection and the fan need.
    if (corners.size() < 3)
        throw MkdataError("a face needs three corners");
    Part& target = part(material);
    const vlx::Vector3 origin = corners.front();
    // The texture axes lie in the face's plane: u runs along the first edge, and v runs across it,
    // turned by the normal of the first two edges.
    const vlx::Vector3 along = vlx::normalized(corners[1] - origin);
    const vlx::Vector3 normal = vlx::normalized(vlx::cross(corners[1] - origin, corners[2] - origin));
    const vlx::Vector3 across = vlx::cross(normal, along);
    // Part-local index of this face's first vertex, the hub of the triangle fan below.
    const auto first = std::uint32_t(target.vertices.size());
    // One group per face, so build starts a new run of normal marks at each face and no face
    // shares its vertices' normals with a neighbour.
    const int group = _next_group++;
    for (const vlx::Vector3& corner : corners) {
        const vlx::Vector3 d = corner - origin;
        // u and v are the corner's offset from corner 0 projected on the two axes, so corner 0
        // always maps to (0, 0).
        const float u = vlx::dot(d, along) / centimetres_per_texture;
        const float v = vlx::dot(d, across) / centimetres_per_texture;
        target.vertices.push_back({corner, u, v, group});
    }
    // Fan triangulation from corner 0: n corners give n - 2 triangles, e.g. a quad gives (first,
    // first+1, first+2) and (first, first+2, first+3); this assumes a convex polygon.
    for (std::uint32_t i = 1; i + 1 < corners.size(); ++i)
        target.indices.insert(target.indices.end(), {first, first + i, first + i + 1});
}

// a, b and c are half-axes from the centre; when they are in right-handed order, as add_block
// passes them, every face's u x v points away from the centre.
void MeshBuilder::add_box(int material, const vlx::Vector3& centre, const vlx::Vector3& a, const vlx::Vector3& b,
                          const vlx::Vector3& c)
{
    // The face at centre + n spanned by u and v, facing u x v (which is n's direction).
    auto quad = [&](const vlx::Vector3& n, const vlx::Vector3& u, const vlx::Vector3& v) {
        const vlx::Vector3 middle = centre + n;
        add_face(material, {middle - u - v, middle + u - v, middle + u + v, middle - u + v});
    };
    // Each pair of calls makes opposite faces, swapping u and v for the negative side so its
    // winding turns outward too.
    quad(a, b, c);
    quad(-a, c, b);
    quad(b, c, a);
    quad(-b, a, c);
    quad(c, a, b);
    quad(-c, b, a);
}

void MeshBuilder::add_block(int material, const vlx::Vector3& low, const vlx::Vector3& high)
{
    // The block's half-extents become axis-aligned half-axes, e.g. low (0, 0, 0) and high (100,
    // 40, 20) give centre (50, 20, 10) and half-axes 50, 20 and 10.
    const vlx::Vector3 half = (high - low) * 0.5f;
    add_box(material, low + half, {half.x, 0.0f, 0.0f}, {0.0f, half.y, 0.0f}, {0.0f, 0.0f, half.z});
}

void MeshBuilder::add_loft(const std::vector<LoftSection>& sections, const LoftStyle& style)
{
    // An even segment count is needed so the ring splits at index segments / 2 into two halves of
    // equal steps; four is the fewest that gives each half a middle point.
    if (sections.size() < 2 || style.segments < 4 || style.segments % 2 != 0)
        throw MkdataError("a loft needs two sections and an even number of segments, at least 4");
    const int segments = style.segments;
    // Raising cos and sin to 2 / exponent traces the superellipse |y|^n + |z|^n = 1: exponent 2
    // gives an ellipse, larger exponents squarer rings.
    const float power = 2.0f / style.exponent;

    // Points of the ring of section s, counter-clockwise seen from +x,
    // starting at +y: index segments / 2 is -y, the upper half lies between.
    auto ring_point = [&](const LoftSection& s, int j) {
        // j % segments lets j = segments wrap to the first point, which the front cap relies on.
        const float angle = 2.0f * pi * float(j % segments) / float(segments);
        const float half_height = 0.5f * (s.z_top - s.z_bottom);
        return vlx::Vector3{s.x, style.centre_y + s.half_width * signed_power(std::cos(angle), power),
                            s.z_bottom + half_height + half_height * signed_power(std::sin(angle), power)};
    };

    // Each half runs through steps + 1 ring points, so the two halves share their end positions at
    // +y and -y but not their vertices, since they may lie in different parts.
    const int steps = segments / 2;
    for (int half = 0; half < 2; ++half) {
        // Half 0 takes ring indices 0 to steps (the upper half), half 1 takes steps to segments
        // (the lower half).
        Part& target = part(half == 0 ? style.upper_material : style.lower_material);
        const auto first = std::uint32_t(target.vertices.size());
        // Vertices are laid out section by section, one row of steps + 1 per section; u is the
        // distance along x from the first section, v runs 0 to 1 around the half ring, and each
        // vertex takes a group of its own.
        for (const LoftSection& section : sections)
            for (int k = 0; k <= steps; ++k)
                target.vertices.push_back({ring_point(section, half * steps + k),
                                           (section.x - sections.front().x) / centimetres_per_texture,
                                           float(k) / float(steps), _next_group++});
        const auto row = std::uint32_t(steps + 1);
        for (std::uint32_t i = 0; i + 1 < sections.size(); ++i)
            for (std::uint32_t k = 0; k < std::uint32_t(steps); ++k) {
                // a and b are neighbours on section i's row, d and c the same ring positions on
                // section i + 1, e.g. with 8 segments a row holds 5 vertices and a = first + 5 i +
                // k.
                const std::uint32_t a = first + i * row + k, b = a + 1, c = a + row + 1, d = a + row;
                target.indices.insert(target.indices.end(), {a, b, c, a, c, d});
            }
    }

    // The back cap is the last section's ring in ring order; the front cap walks the first
    // section's ring the other way round so it winds toward the opposite side.
    std::vector<vlx::Vector3> back;
    for (int j = 0; j < segments; ++j)
        back.push_back(ring_point(sections.back(), j));
    add_face(style.back_material, back);
    std::vector<vlx::Vector3> front;
    for (int j = segments; j > 0; --j)
        front.push_back(ring_point(sections.front(), j));
    add_face(style.front_material, front);
}

std::size_t MeshBuilder::triangle_count() const
{
    // Every part's index list holds whole triangles, so dividing by three counts them.
    std::size_t count = 0;
    for (const Part& p : _parts)
        count += p.indices.size() / 3;
    return count;
}

vlx::Model* MeshBuilder::build(vlx::ObjectDatabase& stream, const std::string& name, vlx::MaterialGroup* group,
                               vlx::LightSet* lights) const
{
    std::size_t vertex_count = 0;
    for (const Part& p : _parts)
        vertex_count += p.vertices.size();
    // Indices are written as 16-bit values, so the combined vertex count across all parts must
    // stay within max_vertices.
    if (vertex_count > max_vertices)
        throw MkdataError("mesh " + name + " needs " + std::to_string(vertex_count) + " vertices");

    auto* geometry = new vlx::Geometry();
    // Two channels: 12 bytes of float position and 8 bytes of float texture coordinates per
    // vertex, filled by memcpy below.
    geometry->reformat(std::int32_t(vertex_count), {{vlx::ElementType::FLOAT3, vlx::ChannelUsage::POSITION},
                                                    {vlx::ElementType::FLOAT2, vlx::ChannelUsage::TEXCOORD0}});
    auto* topology = new vlx::Topology();
    auto* model = new vlx::Model();
    model->set_name(name);
    model->material_group = group;
    model->light_set = lights;
    vlx::Bounds& bounds = model->bounds;
    // Bounds start inverted so the first vertex written sets both corners.
    bounds.min = {1e30f, 1e30f, 1e30f};
    bounds.max = {-1e30f, -1e30f, -1e30f};

    std::size_t written = 0;
    int previous_group = -1;
    // Starting at 1 with previous_group -1, the first vertex flips the mark to 0; since group
    // numbers are never reused, each face's vertices form one run with the mark alternating
    // between runs.
    std::uint8_t mark = 1;
    for (std::size_t material = 0; material < _parts.size(); ++material) {
        const Part& p = _parts[material];
        // An empty part adds no batch, so batch numbers can run behind material numbers;
        // material_indices keeps the real material of each batch.
        if (p.vertices.empty())
            continue;
        // first_vertex is where this part starts in the shared vertex arrays; its part-local
        // indices are offset by it below.
        const std::size_t first_vertex = written, first_index = topology->indices.size();
        for (const Vertex& vertex : p.vertices) {
            const float position[3] = {vertex.position.x, vertex.position.y, vertex.position.z};
            const float uv[2] = {vertex.u, vertex.v};
            std::memcpy(geometry->channel_data(0) + 12 * written, position, sizeof position);
            std::memcpy(geometry->channel_data(1) + 8 * written, uv, sizeof uv);
            // Normals are shared by runs of equal marks: a new group starts a new run.
            if (vertex.group != previous_group)
                mark ^= 1;
            previous_group = vertex.group;
            topology->normal_groups.push_back(mark);
            bounds.min = {std::min(bounds.min.x, position[0]), std::min(bounds.min.y, position[1]),
                          std::min(bounds.min.z, position[2])};
            bounds.max = {std::max(bounds.max.x, position[0]), std::max(bounds.max.y, position[1]),
                          std::max(bounds.max.z, position[2])};
            // The radius is the largest distance of any vertex from the model's origin, not from
            // the box's centre.
            bounds.radius = std::max(bounds.radius, vlx::length(vertex.position));
            ++written;
        }
        // Part-local indices become model-wide by adding the part's first vertex, then are
        // narrowed to 16 bits.
        for (std::uint32_t index : p.indices)
            topology->indices.push_back(std::uint16_t(first_vertex + index));

        const std::size_t batch = model->batch_count();
        model->resize_batches(batch + 1);
        vlx::RenderAtom& atom = model->batches[batch];
        atom.primitive_type = vlx::kTriangleList;
        atom.first_vertex = std::int32_t(first_vertex);
        atom.vertex_count = std::int32_t(p.vertices.size());
        atom.first_index = std::int32_t(first_index);
        atom.primitive_count = std::int32_t(p.indices.size() / 3);
        // Each batch draws one part's whole run of vertices and triangles with the material of
        // that part's index.
        model->material_indices[batch] = std::int32_t(material);
    }
    bounds.flags = vlx::Bounds::box_test | vlx::Bounds::sphere_test;

    auto* vertices = new vlx::NormalManagingGP();
    vertices->geometry = geometry;
    vertices->topology = topology;
    auto* indices = new vlx::TopologyIP();
    indices->topology = topology;
    // All batches read the same vertex producer and index producer, differing only in their vertex
    // and index ranges.
    for (vlx::RenderAtom& atom : model->batches) {
        atom.streams = {vertices};
        atom.indices = indices;
    }
    // The geometry and topology are appended before the producers that point at them; the model is
    // left to the caller.
    stream.append(geometry);
    stream.append(topology);
    stream.append(vertices);
    stream.append(indices);
    return model;
}
