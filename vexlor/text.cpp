/*
 * Draws a string as one textured quad per glyph through a render atom that the constructor wires
 * to the Text's own geometry, index and parameter producers. Widths come from each glyph box's
 * width divided by its height, so they are in line heights, and `advance`, `measure` and
 * `line_width` share that rule. `render` measures the text, records the glyph count, builds the
 * placement matrix and queues the atom. The device then pulls vertices and indices through the
 * producers, which size their output from that recorded count and lay out the text from its
 * current fields.
 */
#include "vexlor/text.h"

#include "vexlor/colour.h"
#include "vexlor/engine.h"
#include "vexlor/font.h"
#include "vexlor/renderdevice.h"
#include "vexlor/rendermethods.h"

#include <algorithm>
#include <cmath>

namespace vlx {

namespace {

// Glyph boxes no taller than this count as taking no space, which also keeps `advance` from
// dividing by zero.
constexpr float kMinGlyphHeight = 0.0001f;

}  // namespace

// The producers keep this pointer and the atom keeps their addresses, so a Text cannot be copied.
Text::Text(Font& font_) : font(&font_), _geometry(this), _indices(this), _parameters(this)
{
    _atom.queue_id = 4;
    _atom.primitive_type = kTriangleList;
    _atom.method = Engine::instance().render_methods.chain("Text");
    _atom.parameters = &_parameters;
    _atom.streams.push_back(&_geometry);
    _atom.indices = &_indices;
}

void Text::set_colour(const float rgba[4])
{
    // Quads take their colours from `corner_colours` only, so every corner is overwritten as well.
    std::copy(rgba, rgba + 4, colour);
    for (float* corner : corner_colours)
        std::copy(rgba, rgba + 4, corner);
}

bool Text::advance(char c, float& value) const
{
    const GlyphBox box = font->glyph_box(c);
    const float height = box.bottom - box.top;
    // The negated test also rejects a NaN height.
    if (!(height > kMinGlyphHeight))
        return false;
    // A box 0.1 wide and 0.2 high advances 0.5 line heights.
    value = (box.right - box.left) / height;
    return true;
}

// Text "ab\nc" with advances of 0.5 each gives 2 lines, 3 glyphs and widest 1.0.
Text::Measure Text::measure() const
{
    Measure m;
    float current = 0.0f;
    for (char c : text) {
        float a = 0.0f;
        if (c == '\n') {
            ++m.lines;
            current = 0.0f;
        } else if (advance(c, a)) {
            ++m.glyphs;
            current += a;
        }
        // Taken after every byte, so a last line without a newline is counted.
        m.widest = std::max(m.widest, current);
    }
    return m;
}

float Text::line_width(std::size_t begin) const
{
    float width = 0.0f;
    // A `begin` at the end of the text, after a trailing newline, gives width 0.
    for (std::size_t i = begin; i < text.size() && text[i] != '\n'; ++i) {
        float a = 0.0f;
        if (advance(text[i], a))
            width += a;
    }
    return width;
}

Text::Extent Text::extent() const
{
    const Measure m = measure();
    return Extent{size_x * m.widest, size_y * float(m.lines)};
}

void Text::render(RenderDevice& device)
{
    if (text.empty())
        return;
    const Measure m = measure();
    // The producers size their output from this count, so it must be set before the atom is
    // queued.
    _glyph_count = m.glyphs;

    // Relative size scales per line height: widest 3.0 with `size_x` 0.05 gives `sx` 0.15.
    const float sx = absolute_size ? size_x : m.widest * size_x;
    const float sy = absolute_size ? size_y : float(m.lines) * size_y;
    Matrix4 scale = Matrix4::identity();
    scale(0, 0) = sx;
    scale(1, 1) = sy;
    Matrix4 rotation;
    rotation.set_rotation(0.0f, 0.0f, angle);
    Matrix4 translation = Matrix4::identity();
    // Negated because `y` grows downward on screen.
    translation.set_translation(Vector3{x, -y, 0.0f});
    Matrix4& placement = _parameters.placement;
    placement = scale * rotation * translation;
    for (int row = 0; row < 4; ++row)
        placement(row, 1) *= y_scale;

    // Two triangles and four vertices per glyph.
    _atom.primitive_count = 2 * _glyph_count;
    _atom.vertex_count = 4 * _glyph_count;
    device.render_indexed(&_atom);
}

Texture* Text::ShaderParameters::diffuse_texture()
{
    // Read at draw time, so a changed `font` takes effect on the next draw.
    return _owner->font->texture();
}

void Text::Geometry::describe(std::vector<VertexChannel>& channels, std::int32_t& vertex_count) const
{
    // Matches `ScreenVertex`: three position floats, the packed colour, then u and v.
    channels.assign({{ElementType::FLOAT3, ChannelUsage::POSITION},
                     {ElementType::COLOR, ChannelUsage::DIFFUSE},
                     {ElementType::FLOAT2, ChannelUsage::TEXCOORD0}});
    vertex_count = 4 * _owner->_glyph_count;
}

void Text::Geometry::produce(void* destination, std::int32_t first, std::int32_t count)
{
    _owner->layout(static_cast<ScreenVertex*>(destination), first, count);
}

// Walks the text as the render measured it and writes the vertices whose
// index lies in [first, first + count). A text whose drawn glyphs all have
// zero advance has no widest line to divide by: its quads collapse at the
// left edge instead of becoming NaN.
void Text::layout(ScreenVertex* out, std::int32_t first, std::int32_t count) const
{
    if (count <= 0 || first < 0)
        return;
    const Measure m = measure();
    const float inverse_widest = m.widest > 0.0f ? 1.0f / m.widest : 0.0f;
    // `lines` starts at 1, so there is no division by zero.
    const float inverse_lines = 1.0f / float(m.lines);
    std::uint32_t packed[4];
    for (int corner = 0; corner < 4; ++corner)
        packed[corner] = pack_color(corner_colours[corner]);

    // Widened so that `first + count` cannot overflow.
    const std::int64_t end = std::int64_t(first) + count;
    std::int64_t vertex = 0;
    int line = 0;
    float cursor = (m.widest - line_width(0)) * alignment;
    for (std::size_t i = 0; i < text.size() && vertex < end; ++i) {
        float a = 0.0f;
        if (text[i] == '\n') {
            ++line;
            cursor = (m.widest - line_width(i + 1)) * alignment;
            continue;
        }
        // Skipping zero-space glyphs here, as `measure` does, keeps the vertex numbering in step
        // with the render's glyph count.
        if (!advance(text[i], a))
            continue;
        const GlyphBox box = font->glyph_box(text[i]);
        const float left = cursor * inverse_widest - anchor_x;
        const float right = (cursor + a) * inverse_widest - anchor_x;
        const float top = anchor_y - float(line) * inverse_lines;
        const float bottom = anchor_y - float(line + 1) * inverse_lines;
        // This corner order is what `Indices::produce` assumes: its triangles are (TR, TL, BL) and
        // (BL, BR, TR).
        const ScreenVertex quad[4] = {
            {right, top, 0.0f, packed[kTopRight], box.right, box.top},
            {left, top, 0.0f, packed[kTopLeft], box.left, box.top},
            {left, bottom, 0.0f, packed[kBottomLeft], box.left, box.bottom},
            {right, bottom, 0.0f, packed[kBottomRight], box.right, box.bottom},
        };
        for (const ScreenVertex& v : quad) {
            // `out` is indexed from `first`, so only the requested window is written.
            if (vertex >= first && vertex < end)
                out[vertex - first] = v;
            ++vertex;
        }
        cursor += a;
    }
}

void Text::Indices::describe(std::int32_t& primitive_type, std::int32_t& index_count) const
{
    primitive_type = TRIANGLE_LIST;
    index_count = 6 * _owner->_glyph_count;
}

void Text::Indices::produce(std::uint16_t* destination, std::int32_t first, std::int32_t count) const
{
    if (first < 0 || count <= 0)
        return;
    const std::int32_t quads = count / 6;
    // Quads start at `first / 6`: `first` 12 and `count` 18 write quads 2 to 4, with bases 8, 12
    // and 16.
    for (std::int32_t q = first / 6, n = 0; n < quads; ++q, ++n) {
        const std::uint16_t b = std::uint16_t(4 * q);
        const std::uint16_t six[6] = {b, std::uint16_t(b + 1), std::uint16_t(b + 2),
                                      std::uint16_t(b + 2), std::uint16_t(b + 3), b};
        std::copy(six, six + 6, destination + 6 * n);
    }
}

}  // namespace vlx
