#pragma once
// Text: a string drawn on the screen with a Font, one textured quad per glyph,
// laid out in lines, placed, scaled and turned by a placement matrix,
// coloured per quad corner and blended over what is drawn already.
//
// Before placement the whole text fills the box from -anchor_x to
// 1 - anchor_x across (the widest line spans it) and from anchor_y down to
// anchor_y - 1, each line taking an equal share of the height. The owner sets
// the public fields, calls render once per frame and keeps the Text alive
// and unchanged until the scene ends (the device holds the atom's address).
// Main thread only.

#include "vexlor/geometry.h"
#include "vexlor/matrix4.h"
#include "vexlor/object3d.h"
#include "vexlor/renderatom.h"
#include "vexlor/shaderparameters.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vlx {

class Font;
class RenderDevice;

// The 24-byte vertex of screen-space quads: position, packed colour, texture
// coordinates.
struct ScreenVertex {
    float x, y, z;
    std::uint32_t colour;
    float u, v;
};
static_assert(sizeof(ScreenVertex) == 24, "screen vertices are 24 bytes");

class Text : public Renderable {
public:
    // Corner indices of corner_colours.
    enum Corner { kTopLeft = 0, kTopRight = 1, kBottomLeft = 2, kBottomRight = 3 };

    // Dynamic vertices: 4 per drawn glyph (top right, top left, bottom left,
    // bottom right), laid out from the text's current fields. Never saved.
    class Geometry : public GeometryProducer {
    public:
        static constexpr std::uint32_t kClassId = 0x28C62C02u;
        explicit Geometry(const Text* owner) : _owner(owner) {}
        std::uint32_t class_id() const override { return kClassId; }
        std::int32_t usage() const override { return 2; }
        void describe(std::vector<VertexChannel>& channels, std::int32_t& vertex_count) const override;
        // Writes vertices first .. first + count - 1 of the layout; never
        // more than count, even when the text changed since its render.
        void produce(void* destination, std::int32_t first, std::int32_t count) override;

    private:
        const Text* _owner;
    };

    // Dynamic triangle-list indices: per quad q, 4q, 4q+1, 4q+2, 4q+2, 4q+3, 4q.
    class Indices : public IndexProducer {
    public:
        static constexpr std::uint32_t kClassId = 0x314956BBu;
        explicit Indices(const Text* owner) : _owner(owner) {}
        std::uint32_t class_id() const override { return kClassId; }
        std::int32_t usage() const override { return 2; }
        void describe(std::int32_t& primitive_type, std::int32_t& index_count) const override;
        // Whole quads from first / 6, count / 6 of them.
        void produce(std::uint16_t* destination, std::int32_t first, std::int32_t count) const override;

    private:
        const Text* _owner;
    };

    // No culling, solid, no depth test, blend (one, one minus source alpha);
    // world and projection identity, view the placement matrix; the font's
    // texture as diffuse texture.
    class ShaderParameters : public ShaderParameterSource, public RasterizerSP, public TransformSP {
    public:
        explicit ShaderParameters(const Text* owner) : _owner(owner) {}
        RasterizerSP* rasterizer() override { return this; }
        TransformSP* transform() override { return this; }
        Texture* diffuse_texture() override;
        std::int32_t cull_mode() override { return 0; }
        std::int32_t fill_mode() override { return 2; }
        std::int32_t depth_mode() override { return 0; }
        std::int32_t source_blend() override { return 1; }
        std::int32_t dest_blend() override { return 5; }
        const Matrix4* world() override { return &Matrix4::identity(); }
        const Matrix4* view() override { return &placement; }
        const Matrix4* projection() override { return &Matrix4::identity(); }

        Matrix4 placement;  // zero until the first render

    private:
        const Text* _owner;
    };

    struct Extent {
        float width;
        float height;
    };

    // The font is not owned and must outlive the text. Takes the "Text" chain
    // from the Engine's render-method table (null: the atom is never drawn).
    explicit Text(Font& font);
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;

    void set_text(const std::string& value) { text = value; }
    // Sets the colour and all four corner colours.
    void set_colour(const float rgba[4]);
    // (size_x x the widest line, size_y x the number of lines), whatever
    // absolute_size says. The widest line is measured in line heights.
    Extent extent() const;

    // Queues the glyph quads on queue 4 unless the text is empty. Allocates nothing.
    void render(RenderDevice& device) override;

    const RenderAtom& atom() const { return _atom; }
    const ShaderParameters& shader_parameters() const { return _parameters; }
    // Glyphs drawn by the last render; what the producers lay out.
    std::int32_t glyph_count() const { return _glyph_count; }

    bool absolute_size = true;    // size is the whole text's, not per line height
    Font* font;                   // not owned
    float x = -1.0f;
    float y = -1.0f;              // grows downward on screen
    float size_x = 0.0f;
    float size_y = 0.0f;
    float anchor_x = 0.0f;
    float anchor_y = 0.0f;
    float alignment = 0.0f;       // 0 left, 0.5 centred, 1 right
    float angle = 0.0f;           // radians about the screen's z axis
    float y_scale = 1.3333334f;   // 4:3 screen
    std::string text;             // bytes; 0x0A ends a line
    float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float corner_colours[4][4] = {{0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}};

private:
    struct Measure {
        std::int32_t glyphs = 0;
        std::int32_t lines = 1;
        float widest = 0.0f;
    };
    Measure measure() const;
    // Advance of byte c in line heights; false for a glyph that takes no space.
    bool advance(char c, float& value) const;
    // Width of the line that starts at byte index begin.
    float line_width(std::size_t begin) const;
    void layout(ScreenVertex* out, std::int32_t first, std::int32_t count) const;

    Geometry _geometry;
    Indices _indices;
    ShaderParameters _parameters;
    RenderAtom _atom;
    std::int32_t _glyph_count = 0;
};

}  // namespace vlx
