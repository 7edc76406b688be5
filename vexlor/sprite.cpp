/*
 * Draws a sprite as a four-vertex screen quad. SquareProducer states the vertex layout of
 * position, colour and texture coordinate, and writes the corners from a fixed table with the
 * current colour packed into each one. The constructor links the producer and the parameter block
 * into one render atom. render rewrites the placement matrix from the public fields before the
 * atom is submitted.
 */
#include "vexlor/sprite.h"

#include "vexlor/colour.h"
#include "vexlor/engine.h"
#include "vexlor/renderdevice.h"
#include "vexlor/rendermethods.h"
#include "vexlor/text.h"

#include <stdexcept>

namespace vlx {

namespace {

struct Corner {
    float x, y, u, v;
};

// This is triangle-strip order. v is 1 along y = -1, so the image's bottom row lies along the
// bottom edge.
constexpr Corner kSpriteSquare[Sprite::SquareProducer::kVertexCount] = {
    {-1.0f, -1.0f, 0.0f, 1.0f},
    {1.0f, -1.0f, 1.0f, 1.0f},
    {-1.0f, 1.0f, 0.0f, 0.0f},
    {1.0f, 1.0f, 1.0f, 0.0f},
};

}  // namespace

void Sprite::SquareProducer::describe(std::vector<VertexChannel>& channels, std::int32_t& vertex_count) const
{
    channels.assign({{ElementType::FLOAT3, ChannelUsage::POSITION},
                     {ElementType::COLOR, ChannelUsage::DIFFUSE},
                     {ElementType::FLOAT2, ChannelUsage::TEXCOORD0}});
    vertex_count = kVertexCount;
}

void Sprite::SquareProducer::produce(void* destination, std::int32_t first, std::int32_t count)
{
    // Subtracting rather than adding keeps the check free of overflow: first 3 with count 2 gives
    // 2 > 1, which throws.
    if (first < 0 || count < 0 || first > kVertexCount || count > kVertexCount - first)
        throw std::out_of_range("Sprite::SquareProducer::produce: vertex range outside the square");
    // Packed once for each call and shared by every vertex written.
    const std::uint32_t packed = pack_color(colour);
    auto* out = static_cast<ScreenVertex*>(destination);
    for (std::int32_t i = 0; i < count; ++i) {
        const Corner& c = kSpriteSquare[first + i];
        out[i] = ScreenVertex{c.x, c.y, 0.0f, packed, c.u, c.v};
    }
}

Sprite::Sprite() : _parameters(this)
{
    _atom.queue_id = 4;
    _atom.primitive_type = kTriangleStrip;
    _atom.method = Engine::instance().render_methods.chain("Sprite");
    _atom.parameters = &_parameters;
    _atom.streams.push_back(&_square);
    // Four strip vertices make two triangles.
    _atom.primitive_count = 2;
}

void Sprite::set_colour(float red, float green, float blue, float alpha)
{
    _square.colour[0] = red;
    _square.colour[1] = green;
    _square.colour[2] = blue;
    _square.colour[3] = alpha;
}

void Sprite::render(RenderDevice& device)
{
    Matrix4& m = _parameters.placement;
    const float k = y_scale;
    // Rows 0 and 1 hold the images of the x and y axes, scaled by the half sizes; row 3 holds the
    // position. y_scale multiplies each y component, which stretches the output vertically.
    m = Matrix4{};
    m(0, 0) = half_width * x_axis_cosine;
    m(0, 1) = half_width * x_axis_sine * k;
    m(1, 0) = -half_height * y_axis_sine;
    m(1, 1) = half_height * y_axis_cosine * k;
    m(2, 2) = 1.0f;
    m(3, 0) = x;
    m(3, 1) = y * k;
    m(3, 3) = 1.0f;
    device.render(&_atom);
}

}  // namespace vlx
