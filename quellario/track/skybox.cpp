/*
 * Serves the sky box's fixed cube to the render device and binds each face to its own texture.
 * Geometry copies rows of the constant vertex table, and Topology computes strip indices face by
 * face; both check the requested range first. The constructor wires six render atoms, one per
 * face, to the shared geometry and topology, to that face's shader parameters, and to that face's
 * image parser. The view matrix is recomputed on each request with its translation removed.
 */
#include "quellario/track/skybox.h"

#include "vexlor/archivelocator.h"
#include "vexlor/camera.h"
#include "vexlor/engine.h"
#include "vexlor/renderdevice.h"
#include "vexlor/renderingenvironment.h"
#include "vexlor/rendermethods.h"

#include <cstring>
#include <stdexcept>

namespace {

constexpr float S = SkyBox::half_size;

// x, y, z, u, v; four vertices per face: z = +S, x = +S, z = -S, x = -S,
// y = -S, y = +S. Each face's image is seen upright from inside the cube.
constexpr float kVertices[SkyBox::Geometry::vertex_count][5] = {
    {-S, S, S, 0, 0},   {S, S, S, 1, 0},    {S, -S, S, 1, 1},   {-S, -S, S, 0, 1},
    {S, S, S, 1, 0},    {S, S, -S, 0, 0},   {S, -S, -S, 0, 1},  {S, -S, S, 1, 1},
    {-S, -S, -S, 0, 1}, {S, -S, -S, 1, 1},  {S, S, -S, 1, 0},   {-S, S, -S, 0, 0},
    {-S, -S, S, 0, 1},  {-S, -S, -S, 1, 1}, {-S, S, -S, 1, 0},  {-S, S, S, 0, 0},
    {-S, -S, S, 1, 0},  {S, -S, S, 0, 0},   {S, -S, -S, 0, 1},  {-S, -S, -S, 1, 1},
    {-S, S, -S, 0, 1},  {S, S, -S, 1, 1},   {S, S, S, 1, 0},    {-S, S, S, 0, 0},
};
// memcpy in Geometry::produce copies count * vertex_bytes from a row of the table, so a row must
// be exactly five packed floats.
static_assert(sizeof kVertices[0] == SkyBox::Geometry::vertex_bytes, "a sky vertex is 20 bytes");

constexpr std::int32_t kVerticesPerFace = 4;
constexpr std::int32_t kTrianglesPerFace = 2;

// Index j of the strip of face f is 4f + kStrip[j].
constexpr std::uint16_t kStrip[kVerticesPerFace] = {1, 2, 0, 3};

void sky_check_range(std::int32_t first, std::int32_t count, std::int32_t size, const char* what)
{
    // Testing count against size - first rather than first + count against size cannot overflow.
    // For example, first 22 and count 4 in 24 fail because 4 > 2, while first 24 with count 0
    // passes as an empty range.
    if (first < 0 || count < 0 || first > size || count > size - first)
        throw std::out_of_range(what);
}

}  // namespace

void SkyBox::Geometry::describe(std::vector<vlx::VertexChannel>& channels, std::int32_t& count) const
{
    channels.assign({{vlx::ElementType::FLOAT3, vlx::ChannelUsage::POSITION},
                     {vlx::ElementType::FLOAT2, vlx::ChannelUsage::TEXCOORD0}});
    count = vertex_count;
}

void SkyBox::Geometry::produce(void* destination, std::int32_t first, std::int32_t count)
{
    sky_check_range(first, count, vertex_count, "SkyBox::Geometry::produce: vertex range outside the cube");
    // Rows of the two-dimensional table are contiguous, so count rows from row first copy in one
    // block.
    std::memcpy(destination, kVertices[first], std::size_t(count) * vertex_bytes);
}

void SkyBox::Topology::describe(std::int32_t& primitive_type, std::int32_t& count) const
{
    primitive_type = vlx::kTriangleStrip;
    count = index_count;
}

void SkyBox::Topology::produce(std::uint16_t* destination, std::int32_t first, std::int32_t count) const
{
    sky_check_range(first, count, index_count, "SkyBox::Topology::produce: index range outside the cube");
    for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t index = first + i;
        // Example: index 6 lies in face 1, so 6 - 2 = 4 plus kStrip[2] = 0 gives 4. Index 5 gives
        // 4 + kStrip[1] = 6.
        destination[i] = std::uint16_t(index - index % kVerticesPerFace + kStrip[index % kVerticesPerFace]);
    }
}

// The camera's rotation only: the cube stays centred on the eye wherever it goes.
const vlx::Matrix4* SkyBox::ShaderParameters::view()
{
    const vlx::Camera* camera = vlx::RenderingEnvironment::instance().camera;
    if (camera == nullptr)
        return &vlx::Matrix4::identity();
    // The matrix is copied into the member _view, so the returned pointer stays valid after the
    // call. Elements 12 to 14 are row 3, the row that holds position in this code's matrices.
    _view = camera->view;
    _view.m[12] = 0.0f;
    _view.m[13] = 0.0f;
    _view.m[14] = 0.0f;
    return &_view;
}

const vlx::Matrix4* SkyBox::ShaderParameters::projection()
{
    const vlx::Camera* camera = vlx::RenderingEnvironment::instance().camera;
    return camera ? &camera->projection : &vlx::Matrix4::identity();
}

SkyBox::SkyBox(vlx::FileArchiveLocator* locator, const char* const names[face_count])
{
    // One chain lookup serves all six faces.
    vlx::RenderMethod* method = vlx::Engine::instance().render_methods.chain("SkyBox");
    for (int f = 0; f < face_count; ++f) {
        vlx::RenderAtom& atom = _atoms[std::size_t(f)];
        atom.queue_id = 0;
        atom.primitive_type = vlx::kTriangleStrip;
        atom.method = method;
        // Each face's parameters carry its own texture, so each atom has a separate parameter
        // object.
        atom.parameters = &_parameters[std::size_t(f)];
        atom.streams.push_back(&_geometry);
        // Face f uses vertices and indices 4f to 4f + 3. Four strip indices make the two
        // triangles.
        atom.first_vertex = kVerticesPerFace * f;
        atom.primitive_count = kTrianglesPerFace;
        atom.indices = &_topology;
        atom.first_index = kVerticesPerFace * f;
        atom.vertex_count = kVerticesPerFace;

        vlx::GeneralImageParser& image = _images[std::size_t(f)];
        image.set_image_name(names[f]);
        image.set_locator(locator);

        // One level at full size: the texture detail option does not apply to the sky.
        vlx::SimpleTexture& texture = _parameters[std::size_t(f)].texture;
        texture.max_levels = 1;
        texture.size_divisor = 1;
        texture.producer = &image;
    }
}

void SkyBox::render(vlx::RenderDevice& device)
{
    // The device keeps these addresses, which is why _atoms is a fixed array inside the sky box.
    for (vlx::RenderAtom& atom : _atoms)
        device.render_indexed(&atom);
}
