/*
 * Builds the halo's single render atom and, on each render, the placement matrix that turns the
 * shared unit square into a camera-facing square of half-side size at the halo's world position.
 * The constructor connects the atom to the engine's "Halo" chain, the shared square stream and the
 * halo's own ShaderParameters. The device queries those parameters for texture, world, view and
 * projection. render fills placement and the atom's depth before handing the atom over, so the
 * device sees the values of the latest render call.
 */
#include "vexlor/halo.h"

#include "vexlor/camera.h"
#include "vexlor/engine.h"
#include "vexlor/renderdevice.h"
#include "vexlor/renderingenvironment.h"
#include "vexlor/rendermethods.h"
#include "vexlor/texture.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace vlx {

namespace {

// x, y, z, u, v per vertex, a triangle strip.
constexpr float kSquare[Halo::SquareProducer::kVertexCount][5] = {
    {-1.0f, -1.0f, 0.0f, 0.0f, 0.0f},
    {1.0f, -1.0f, 0.0f, 1.0f, 0.0f},
    {-1.0f, 1.0f, 0.0f, 0.0f, 1.0f},
    {1.0f, 1.0f, 0.0f, 1.0f, 1.0f},
};
// Five 4-byte floats give the 20 bytes that produce multiplies by count.
static_assert(sizeof kSquare[0] == Halo::SquareProducer::kVertexBytes, "a square vertex is 20 bytes");

}  // namespace

void Halo::SquareProducer::describe(std::vector<VertexChannel>& channels, std::int32_t& vertex_count) const
{
    channels.assign({{ElementType::FLOAT3, ChannelUsage::POSITION}, {ElementType::FLOAT2, ChannelUsage::TEXCOORD0}});
    vertex_count = kVertexCount;
}

// Writes from the start of destination, as every producer does: the
// destination is sized for count vertices, so writing at byte first x 20
// would overrun it for any first above 0.
void Halo::SquareProducer::produce(void* destination, std::int32_t first, std::int32_t count)
{
    // Comparing count with kVertexCount - first, rather than first + count with kVertexCount,
    // cannot overflow int32 even for a huge count; first equal to kVertexCount passes only with
    // count 0.
    if (first < 0 || count < 0 || first > kVertexCount || count > kVertexCount - first)
        throw std::out_of_range("Halo::SquareProducer::produce: vertex range outside the square");
    std::memcpy(destination, kSquare[first], std::size_t(count) * kVertexBytes);
}

Texture* Halo::ShaderParameters::diffuse_texture()
{
    return _owner->texture;
}

const Matrix4* Halo::ShaderParameters::view()
{
    const Camera* camera = RenderingEnvironment::instance().camera;
    // Without a camera both accessors return the identity matrix rather than null.
    return camera ? &camera->view : &Matrix4::identity();
}

const Matrix4* Halo::ShaderParameters::projection()
{
    const Camera* camera = RenderingEnvironment::instance().camera;
    return camera ? &camera->projection : &Matrix4::identity();
}

Halo::Halo() : _parameters(this)
{
    Engine& engine = Engine::instance();
    // A triangle strip of n vertices yields n - 2 triangles, so the square's 4 vertices give the 2
    // primitives set below.
    _atom.queue_id = 3;
    _atom.primitive_type = kTriangleStrip;
    _atom.method = engine.render_methods.chain("Halo");
    _atom.parameters = &_parameters;
    _atom.streams.push_back(engine.halo_square());
    _atom.primitive_count = 2;
}

Halo::Halo(const Halo& other)
    : RenderableObject3D(other),
      texture(other.texture),
      spare(other.spare),
      size(other.size),
      _parameters(this),
      _atom(other._atom)
{
    // The copied atom still names the source's parameters.
    _atom.parameters = &_parameters;
}

Halo::~Halo() = default;

void Halo::load(Archive& archive, ReferenceMap& references)
{
    Object3D::load(archive, references);
    read_reference(archive, references, texture);
    archive.checked_read(&spare, sizeof spare);
    archive.checked_read(&size, sizeof size);
}

void Halo::save(Archive& archive, ReferenceMap& references) const
{
    Object3D::save(archive, references);
    write_reference(archive, references, texture);
    archive.checked_write(&spare, sizeof spare);
    archive.checked_write(&size, sizeof size);
}

void Halo::render(RenderDevice& device)
{
    // world_matrix must be current first, since the centre below is read from its translation.
    if (is_stale())
        update_transforms();
    // A zero size collapses the square to a point; NaN compares unequal to everything, so it needs
    // its own test.
    if (size == 0.0f || std::isnan(size))
        return;
    // Without a camera there is no image plane to face: nothing is drawn.
    const Camera* camera = RenderingEnvironment::instance().camera;
    if (camera == nullptr)
        return;
    const Vector3 centre = world_matrix.translation();
    if (!camera->frustum.contains_sphere(centre, size))
        return;

    Matrix4& placement = _parameters.placement;
    // Rows 0 to 2 take the camera's world axes scaled by size, so the square's x and y run along
    // the camera's own x and y. With a size of 2, each corner lies 2 units along both axes from
    // the centre.
    for (int row = 0; row < 3; ++row) {
        placement.set_row(row, camera->world_matrix.row(row) * size);
        placement(row, 3) = 0.0f;
    }
    // Row 3 carries the translation, with 1 in the homogeneous entry, in the same row layout from
    // which the depth line reads v(3, 2).
    placement.set_row(3, centre);
    placement(3, 3) = 1.0f;

    const Matrix4& v = camera->view;
    // This is the z component of the centre transformed by the view matrix, its view-space depth;
    // only column 2 of the view is needed, so the full product is skipped.
    _atom.depth = centre.x * v(0, 2) + centre.y * v(1, 2) + centre.z * v(2, 2) + v(3, 2);
    device.render(&_atom);
}

}  // namespace vlx
