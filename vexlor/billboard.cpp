/*
 * Builds one indexed render atom per billboard group and fills it when the device asks. render
 * sets the counts and a depth, then the nested Geometry, Indices and ShaderParameters objects
 * supply vertices, indices and states, each reading the owning group's list and the environment's
 * current camera at that moment. drawn_count bounds all three counts, so 4 vertices, 6 indices and
 * 2 triangles per billboard stay consistent. The nested objects hold a back pointer to their
 * group, which is why both constructors hand them this and call build_atom.
 */
#include "vexlor/billboard.h"

#include "vexlor/camera.h"
#include "vexlor/engine.h"
#include "vexlor/renderdevice.h"
#include "vexlor/renderingenvironment.h"
#include "vexlor/rendermethods.h"
#include "vexlor/texture.h"

#include <algorithm>

namespace vlx {

namespace {

// The current camera; null when the environment has none. Throws without an environment.
const Camera* current_camera()
{
    return RenderingEnvironment::instance().camera;
}

}  // namespace

BillboardGroup::BillboardGroup() : _geometry(this), _indices(this), _parameters(this)
{
    build_atom();
}

// The nested objects are given this, not other, and the atom is rebuilt rather than copied, so the
// copy draws its own list and never other's.
BillboardGroup::BillboardGroup(const BillboardGroup& other)
    : RenderableObject3D(other),
      billboards(other.billboards),
      texture(other.texture),
      blend_mode(other.blend_mode),
      _geometry(this),
      _indices(this),
      _parameters(this)
{
    build_atom();
}

// Wires the atom to this group's own producers and parameters; primitive count, vertex count and
// depth stay unset until render writes them each frame.
void BillboardGroup::build_atom()
{
    _atom.queue_id = 3;
    _atom.primitive_type = kTriangleList;
    _atom.method = Engine::instance().render_methods.chain("Halo");
    _atom.parameters = &_parameters;
    _atom.streams.assign(1, &_geometry);
    _atom.indices = &_indices;
}

BillboardGroup& BillboardGroup::assign(const BillboardGroup& other)
{
    if (&other == this)
        return *this;
    // Only data is copied; the atom and producers already point at this group, so they are left
    // alone.
    Object3D::assign(other);
    visible = other.visible;
    billboards = other.billboards;
    texture = other.texture;
    blend_mode = other.blend_mode;
    return *this;
}

void BillboardGroup::load(Archive& archive, ReferenceMap& references)
{
    Object3D::load(archive, references);
    read_reference(archive, references, texture);
    archive.checked_read(&blend_mode, sizeof blend_mode);
}

void BillboardGroup::save(Archive& archive, ReferenceMap& references) const
{
    Object3D::save(archive, references);
    write_reference(archive, references, texture);
    archive.checked_write(&blend_mode, sizeof blend_mode);
}

std::int32_t BillboardGroup::drawn_count() const
{
    // The cap keeps vertex numbers within 16 bits: 20,000 billboards draw 16,384, whose last
    // vertex is 4 x 16,383 + 3 = 65,535.
    return std::int32_t(std::min(billboards.size(), kMaxDrawn));
}

void BillboardGroup::render(RenderDevice& device)
{
    const std::int32_t n = drawn_count();
    if (n == 0)
        return;
    const Camera* camera = current_camera();
    if (camera == nullptr)
        return;
    // For example 3 billboards give 6 triangles and 12 vertices, matching the 18 indices
    // Indices::describe reports.
    _atom.primitive_count = 2 * n;
    _atom.vertex_count = 4 * n;
    const Vector3 p = world_matrix.translation();
    const Matrix4& v = camera->view;
    // The whole group gets one depth, the view-space z of its world origin, taken as the row
    // vector p times the view matrix's third column plus its translation entry.
    _atom.depth = p.x * v(0, 2) + p.y * v(1, 2) + p.z * v(2, 2) + v(3, 2);
    device.render_indexed(&_atom);
}

void BillboardGroup::Geometry::describe(std::vector<VertexChannel>& channels, std::int32_t& vertex_count) const
{
    channels.assign({{ElementType::FLOAT3, ChannelUsage::POSITION},
                     {ElementType::COLOR, ChannelUsage::DIFFUSE},
                     {ElementType::FLOAT2, ChannelUsage::TEXCOORD0}});
    // Uses the same drawn_count as render, so the described buffer size always matches the atom's
    // vertex_count.
    vertex_count = 4 * _owner->drawn_count();
}

void BillboardGroup::Geometry::produce(void* destination, std::int32_t first, std::int32_t count)
{
    const Camera* camera = current_camera();
    if (first < 0 || count <= 0 || camera == nullptr)
        return;
    // Rows 0 and 1 of the camera's world matrix are its x and y axes in world space, so every
    // square lies in a plane facing the camera; world() is identity, so the corners are world
    // coordinates.
    const Vector3 right = camera->world_matrix.row(0);
    const Vector3 up = camera->world_matrix.row(1);
    // Whole billboards only: first 8, count 12 gives begin 2, end min(5, 5, n), billboards 2 to 4;
    // first 6, count 6 gives begin 1, end min(3, 2, n) = 2, one billboard and 4 vertices.
    const std::int64_t begin = first / 4;
    // Never more than count vertices, whatever range is asked.
    const std::int64_t end = std::min<std::int64_t>(
        {(std::int64_t(first) + count) / 4, begin + count / 4, std::int64_t(_owner->drawn_count())});
    // Output starts at destination itself, not offset by first.
    auto* out = static_cast<BillboardVertex*>(destination);
    for (std::int64_t i = begin; i < end; ++i) {
        const Billboard& b = _owner->billboards[std::size_t(i)];
        const Vector3 p{b.x, b.y, b.z};
        const Vector3 r = right * b.size;
        const Vector3 y = up * b.size;
        // Corners run top-left, top-right, bottom-left, bottom-right along the camera axes, the
        // order the index pattern b, b+1, b+2 / b+2, b+1, b+3 expects; ua, va land on corner 0 and
        // ub, vb on corner 3.
        const Vector3 corners[4] = {p - r + y, p + r + y, p - r - y, p + r - y};
        const float us[4] = {b.ua, b.ub, b.ua, b.ub};
        const float vs[4] = {b.va, b.va, b.vb, b.vb};
        for (int k = 0; k < 4; ++k)
            *out++ = BillboardVertex{corners[k].x, corners[k].y, corners[k].z, b.colour, us[k], vs[k]};
    }
}

void BillboardGroup::Indices::describe(std::int32_t& primitive_type, std::int32_t& index_count) const
{
    primitive_type = TRIANGLE_LIST;
    index_count = 6 * _owner->drawn_count();
}

void BillboardGroup::Indices::produce(std::uint16_t* destination, std::int32_t first, std::int32_t count) const
{
    if (first < 0 || count <= 0)
        return;
    // The base vertex is 4 per billboard before first: first 12 gives b = 8. Index values are
    // absolute, but they are written from destination's start; a count that is not a multiple of 6
    // leaves its tail unwritten.
    std::uint32_t b = std::uint32_t(first / 6) * 4;
    for (std::int32_t n = 0; n + 6 <= count; n += 6, b += 4) {
        const std::uint16_t six[6] = {std::uint16_t(b), std::uint16_t(b + 1), std::uint16_t(b + 2),
                                      std::uint16_t(b + 2), std::uint16_t(b + 1), std::uint16_t(b + 3)};
        std::copy(six, six + 6, destination + n);
    }
}

Texture* BillboardGroup::ShaderParameters::diffuse_texture()
{
    return _owner->texture;
}

std::int32_t BillboardGroup::ShaderParameters::source_blend()
{
    // Only mode 1 changes the source factor and only mode 2 the destination one; every other mode
    // uses codes 4 and 5.
    return _owner->blend_mode == 1 ? 1 : 4;
}

std::int32_t BillboardGroup::ShaderParameters::dest_blend()
{
    return _owner->blend_mode == 2 ? 1 : 5;
}

const Matrix4* BillboardGroup::ShaderParameters::world()
{
    return &Matrix4::identity();
}

const Matrix4* BillboardGroup::ShaderParameters::view()
{
    const Camera* camera = current_camera();
    // Falls back to identity when there is no camera, though render queues nothing in that case.
    return camera ? &camera->view : &Matrix4::identity();
}

const Matrix4* BillboardGroup::ShaderParameters::projection()
{
    const Camera* camera = current_camera();
    return camera ? &camera->projection : &Matrix4::identity();
}

}  // namespace vlx
