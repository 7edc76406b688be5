#pragma once
// The race-loading indicator: while a race loads, the normal frame loop does
// not run, so the loading code reports to a progress manager that draws on
// its own. LoadingIndicator is the picture: the track's image filling the
// viewport and up to 60 additive wedges of 6 degrees sweeping clockwise from
// straight up as the progress goes from 0 to 1. LoadingIndicatorManager is
// the front end's progress manager (a singleton): begin narrows the viewport
// to the indicator's rectangle, every meter report that raises the progress
// by 0.01 or more since the last draw draws and presents one frame, end
// restores the full viewport.
//
// The front end owns the manager for its whole life; the device outlives it.
// Main thread only; drawing allocates nothing once every atom has been drawn.

#include "vexlor/geometry.h"
#include "vexlor/matrix4.h"
#include "vexlor/object3d.h"
#include "vexlor/progress.h"
#include "vexlor/renderatom.h"
#include "vexlor/shaderparameters.h"
#include "vexlor/singleton.h"

#include <array>
#include <cstdint>
#include <vector>

class Interface;

namespace vlx {
class RenderDevice;
class Texture;
}  // namespace vlx

class LoadingIndicator : public vlx::Renderable {
public:
    static constexpr int wedge_count = 60;

    // One wedge: three vertices of position (3 floats) and packed colour,
    // 16 bytes each; the apex transparent black, the rim white at alpha 0xAA.
    // Produced again only after set_wedge. Never saved.
    class WedgeProducer : public vlx::GeometryProducer {
    public:
        static constexpr std::uint32_t kClassId = 0x145350D1u;
        static constexpr std::int32_t vertex_count = 3;

        struct Vertex {
            float x, y, z;
            std::uint32_t colour;
        };
        static_assert(sizeof(Vertex) == 16, "a wedge vertex is 16 bytes");

        // Spans the square's upper-left half: (-1, -1), (-1, 1), (1, 1).
        WedgeProducer();

        std::uint32_t class_id() const override { return kClassId; }
        // 1 until the current vertices have been produced, then 0.
        std::int32_t usage() const override { return _produced ? 0 : 1; }
        void describe(std::vector<vlx::VertexChannel>& channels, std::int32_t& count) const override;
        // A range outside the three vertices throws std::out_of_range.
        void produce(void* destination, std::int32_t first, std::int32_t count) override;

        // The apex at radius `inner` on the middle angle, the rim corners at
        // radius `outer` on `start` and `end` (radians from +y towards +x, so
        // growing angles turn clockwise on the screen). z and colours stay.
        void set_wedge(float inner, float outer, float start, float end);

        const Vertex& vertex(int i) const { return _vertices[std::size_t(i)]; }

    private:
        std::array<Vertex, vertex_count> _vertices;
        bool _produced = false;
    };

    // The viewport-filling strip: position, opaque white, texture
    // coordinates (24 bytes a vertex); the image's first row along y = 1.
    class BackgroundProducer : public vlx::GeometryProducer {
    public:
        static constexpr std::uint32_t kClassId = 0x5A72621Bu;
        static constexpr std::int32_t vertex_count = 4;

        struct Vertex {
            float x, y, z;
            std::uint32_t colour;
            float u, v;
        };
        static_assert(sizeof(Vertex) == 24, "a background vertex is 24 bytes");

        std::uint32_t class_id() const override { return kClassId; }
        std::int32_t usage() const override { return 0; }
        void describe(std::vector<vlx::VertexChannel>& channels, std::int32_t& count) const override;
        // A range outside the four vertices throws std::out_of_range.
        void produce(void* destination, std::int32_t first, std::int32_t count) override;
    };

    // The picture: no culling, solid, no depth test, no blending; identity
    // world and projection, so positions are clip-space positions.
    class ShaderParametersBack : public vlx::ShaderParameterSource, public vlx::RasterizerSP, public vlx::TransformSP {
    public:
        vlx::RasterizerSP* rasterizer() override { return this; }
        vlx::TransformSP* transform() override { return this; }
        vlx::Texture* diffuse_texture() override { return _background_texture; }

        std::int32_t cull_mode() override { return 0; }
        std::int32_t fill_mode() override { return 2; }
        std::int32_t depth_mode() override { return 0; }
        std::int32_t source_blend() override { return 1; }
        std::int32_t dest_blend() override { return 0; }

        const vlx::Matrix4* world() override { return &vlx::Matrix4::identity(); }
        const vlx::Matrix4* view() override { return &_view_matrix; }
        const vlx::Matrix4* projection() override { return &vlx::Matrix4::identity(); }

        vlx::Texture* _background_texture = nullptr;   // not owned; the front end's track picture
        vlx::Matrix4 _view_matrix;                     // set to the identity by every render
    };

    // The wedges: as the picture, but added to it (blend one, one).
    class ShaderParametersWedge : public vlx::ShaderParameterSource, public vlx::RasterizerSP, public vlx::TransformSP {
    public:
        vlx::RasterizerSP* rasterizer() override { return this; }
        vlx::TransformSP* transform() override { return this; }

        std::int32_t cull_mode() override { return 0; }
        std::int32_t fill_mode() override { return 2; }
        std::int32_t depth_mode() override { return 0; }
        std::int32_t source_blend() override { return 1; }
        std::int32_t dest_blend() override { return 1; }

        const vlx::Matrix4* world() override { return &vlx::Matrix4::identity(); }
        const vlx::Matrix4* view() override { return &_view_matrix; }
        const vlx::Matrix4* projection() override { return &vlx::Matrix4::identity(); }

        vlx::Matrix4 _view_matrix;   // set to the identity by every render
    };

    // The atoms take the Engine's "Text" chain (picture) and "Gouraud" chain
    // (wedges); a chain the render-methods file lacks is empty, and the
    // device then skips those atoms. Needs the Engine (singleton assertion).
    LoadingIndicator();
    LoadingIndicator(const LoadingIndicator&) = delete;
    LoadingIndicator& operator=(const LoadingIndicator&) = delete;

    // Queues the picture, then wedges 0 to n - 1 with n = 60 x progress
    // truncated (60 at exactly 1). Inside a scene begun by the caller.
    void render(vlx::RenderDevice& device) override;

    void set_background_texture(vlx::Texture* texture) { _back_parameters._background_texture = texture; }
    vlx::Texture* background_texture() const { return _back_parameters._background_texture; }

    const vlx::RenderAtom& background_atom() const { return _background_atom; }
    const vlx::RenderAtom& wedge_atom(int i) const { return _wedge_atoms[std::size_t(i)]; }
    const WedgeProducer& wedge(int i) const { return _wedges[std::size_t(i)]; }

    float _progress = 0.0f;   // shown progress, 0..1; written by the manager before each draw

private:
    // Members in the order of construction; destroyed in reverse, so the
    // atoms go before the producers and sources they point to.
    BackgroundProducer _background;
    ShaderParametersBack _back_parameters;
    ShaderParametersWedge _wedge_parameters;
    std::array<WedgeProducer, wedge_count> _wedges;
    vlx::RenderAtom _background_atom;
    std::array<vlx::RenderAtom, wedge_count> _wedge_atoms;
};

class LoadingIndicatorManager : public vlx::ProgressManager, public vlx::Singleton<LoadingIndicatorManager> {
public:
    // The rectangle begin sets, as fractions of the window (x, y from the
    // top, width, height): nearly square on a 4:3 screen.
    static constexpr float viewport_x = 0.556f;
    static constexpr float viewport_y = 0.370f;
    static constexpr float viewport_width = 0.361f;
    static constexpr float viewport_height = 0.476f;

    // device (never null: vlx::AssertionException) must outlive the
    // manager; owner is the front end that builds it (not owned). A second
    // manager ends the process with the singleton assertion "_instance==0".
    LoadingIndicatorManager(vlx::RenderDevice* device, Interface* owner);
    ~LoadingIndicatorManager() override;

    // Active, sums 0, the indicator's rectangle as viewport, nothing drawn yet.
    void begin() override;
    // Inactive, meters forgotten, the full viewport again.
    void end() override;
    // Called by every meter change: recomputes the progress and, while
    // active and when it has grown by at least 0.01 since the last draw,
    // draws one frame of the indicator and presents it. The colour buffer is
    // not cleared, so the screen outside the rectangle keeps its picture.
    void update() override;

    LoadingIndicator& indicator() { return _indicator; }
    const LoadingIndicator& indicator() const { return _indicator; }
    float drawn_progress() const { return _drawn_progress; }
    bool is_active() const { return _active; }
    Interface* owner() const { return _owner; }

private:
    Interface* _owner;            // not owned
    float _drawn_progress = 0.0f;
    vlx::RenderDevice* _device;   // not owned
    bool _active = false;         // between begin and end (the base keeps its own flag private)
    LoadingIndicator _indicator;
};
