/*
 * Draws the race-loading indicator and decides when to draw it. The LoadingIndicator constructor
 * binds each render atom to its geometry producer and shader parameter source once, so render only
 * resets the view matrices and submits the picture atom followed by a prefix of the 60 wedge
 * atoms. The manager's begin narrows the viewport and zeroes the drawn progress. Each update
 * passes the clamped progress to the indicator and draws and presents a whole frame only when the
 * progress has grown enough. end restores the full viewport.
 */
#include "quellario/gui/loadingindicator.h"

#include "vexlor/assertion.h"
#include "vexlor/engine.h"
#include "vexlor/renderdevice.h"
#include "vexlor/rendermethods.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace {

constexpr std::uint32_t rim_colour = 0xAAFFFFFFu;   // white, alpha 0xAA
constexpr std::uint32_t apex_colour = 0x00000000u;  // black, alpha 0: the pie fades to nothing at its centre
constexpr std::uint32_t picture_colour = 0xFFFFFFFFu;

// 6 degrees in radians, in single precision, as every wedge angle is computed.
constexpr float wedge_step = 0.10471976548433304f;

// Clear flag 2: depth only. The colour buffer keeps the front end's last
// frame around the indicator's rectangle.
constexpr std::uint32_t indicator_clear_depth = 2u;

// The smallest growth of the progress that is worth a new frame; bounds a
// loading to 100 presents.
constexpr float redraw_step = 0.01f;

// x, y, z, colour, u, v in strip order; the image's first row along y = 1.
constexpr LoadingIndicator::BackgroundProducer::Vertex picture_vertices[LoadingIndicator::BackgroundProducer::vertex_count] = {
    {-1.0f, 1.0f, 0.0f, picture_colour, 0.0f, 0.0f},
    {1.0f, 1.0f, 0.0f, picture_colour, 1.0f, 0.0f},
    {-1.0f, -1.0f, 0.0f, picture_colour, 0.0f, 1.0f},
    {1.0f, -1.0f, 0.0f, picture_colour, 1.0f, 1.0f},
};

// Rejects a negative first or count, and compares count with size - first instead of adding, so
// first + count cannot overflow. With size 3: first 2, count 2 throws (2 > 1); first 3, count 0
// passes as an empty range at the end.
void check_range(std::int32_t first, std::int32_t count, std::int32_t size, const char* what)
{
    if (first < 0 || count < 0 || first > size || count > size - first)
        throw std::out_of_range(what);
}

// The negated test also sends NaN to 0. Examples: -0.2 gives 0, 1.3 gives 1, 0.42 stays 0.42.
float indicator_clamp_unit(float value)
{
    if (!(value > 0.0f))
        return 0.0f;
    return value > 1.0f ? 1.0f : value;
}

}  // namespace

// These positions hold only until set_wedge; the LoadingIndicator constructor overwrites them, so
// only z and the colours last.
LoadingIndicator::WedgeProducer::WedgeProducer()
    : _vertices{{{-1.0f, -1.0f, 0.0f, apex_colour}, {-1.0f, 1.0f, 0.0f, rim_colour}, {1.0f, 1.0f, 0.0f, rim_colour}}}
{
}

void LoadingIndicator::WedgeProducer::describe(std::vector<vlx::VertexChannel>& channels, std::int32_t& count) const
{
    channels.assign({{vlx::ElementType::FLOAT3, vlx::ChannelUsage::POSITION},
                     {vlx::ElementType::COLOR, vlx::ChannelUsage::DIFFUSE}});
    count = vertex_count;
}

void LoadingIndicator::WedgeProducer::produce(void* destination, std::int32_t first, std::int32_t count)
{
    check_range(first, count, vertex_count, "LoadingIndicator::WedgeProducer::produce: vertex range outside the wedge");
    std::memcpy(destination, &_vertices[std::size_t(first)], std::size_t(count) * sizeof(Vertex));
    // usage() now reports 0 until the next set_wedge clears the flag.
    _produced = true;
}

void LoadingIndicator::WedgeProducer::set_wedge(float inner, float outer, float start, float end)
{
    // The apex sits on the bisector of the wedge; with inner at 0, as the constructor passes, it
    // is the origin whatever the angles.
    const float middle = start + (end - start) * 0.5f;
    _vertices[0].x = inner * std::sin(middle);
    _vertices[0].y = inner * std::cos(middle);
    _vertices[1].x = outer * std::sin(start);
    _vertices[1].y = outer * std::cos(start);
    _vertices[2].x = outer * std::sin(end);
    _vertices[2].y = outer * std::cos(end);
    _produced = false;
}

void LoadingIndicator::BackgroundProducer::describe(std::vector<vlx::VertexChannel>& channels,
                                                    std::int32_t& count) const
{
    channels.assign({{vlx::ElementType::FLOAT3, vlx::ChannelUsage::POSITION},
                     {vlx::ElementType::COLOR, vlx::ChannelUsage::DIFFUSE},
                     {vlx::ElementType::FLOAT2, vlx::ChannelUsage::TEXCOORD0}});
    count = vertex_count;
}

void LoadingIndicator::BackgroundProducer::produce(void* destination, std::int32_t first, std::int32_t count)
{
    check_range(first, count, vertex_count,
                "LoadingIndicator::BackgroundProducer::produce: vertex range outside the picture");
    // check_range has already limited first and count to the four-vertex table.
    std::memcpy(destination, &picture_vertices[first], std::size_t(count) * sizeof(Vertex));
}

LoadingIndicator::LoadingIndicator()
{
    vlx::RenderMethodTable& methods = vlx::Engine::instance().render_methods;

    _background_atom.queue_id = 1;
    _background_atom.primitive_type = vlx::kTriangleStrip;
    _background_atom.method = methods.chain("Text");
    _background_atom.parameters = &_back_parameters;
    _background_atom.streams.push_back(&_background);
    _background_atom.first_vertex = 0;
    // A strip of four vertices makes two triangles, the whole viewport.
    _background_atom.primitive_count = 2;

    vlx::RenderMethod* gouraud = methods.chain("Gouraud");
    // The outer radius reaches the corners of the square -1..1.
    const float rim = std::sqrt(2.0f);
    for (int i = 0; i < wedge_count; ++i) {
        vlx::RenderAtom& atom = _wedge_atoms[std::size_t(i)];
        atom.queue_id = 1;
        atom.primitive_type = vlx::kTriangleStrip;
        atom.method = gouraud;
        atom.parameters = &_wedge_parameters;
        atom.first_vertex = 0;
        // Three vertices in a strip make exactly one triangle.
        atom.primitive_count = 1;

        // Wedge i covers 6i - 3 to 6i + 3 degrees: wedge 0 is centred on +y.
        const float start = float(i) * wedge_step - wedge_step * 0.5f;
        const float end = float(i + 1) * wedge_step - wedge_step * 0.5f;
        WedgeProducer& wedge = _wedges[std::size_t(i)];
        wedge.set_wedge(0.0f, rim, start, end);
        atom.streams.push_back(&wedge);
    }
}

void LoadingIndicator::render(vlx::RenderDevice& device)
{
    _back_parameters._view_matrix = vlx::Matrix4::identity();
    _wedge_parameters._view_matrix = vlx::Matrix4::identity();
    device.render(&_background_atom);

    // Truncation: progress 0.499 gives 29.94, so 29 wedges. Exactly 1 is taken directly to light
    // all 60.
    int shown = _progress == 1.0f ? wedge_count : static_cast<int>(indicator_clamp_unit(_progress) * wedge_count);
    if (shown > wedge_count)
        shown = wedge_count;
    for (int i = 0; i < shown; ++i)
        device.render(&_wedge_atoms[std::size_t(i)]);
}

LoadingIndicatorManager::LoadingIndicatorManager(vlx::RenderDevice* device, Interface* owner)
    : _owner(owner), _device(device)
{
    VLX_ASSERT(_device != nullptr, "device != 0");
}

LoadingIndicatorManager::~LoadingIndicatorManager() = default;

void LoadingIndicatorManager::begin()
{
    vlx::ProgressManager::begin();
    _active = true;
    // From here until end, every draw covers only the indicator's rectangle.
    _device->set_viewport(viewport_x, viewport_y, viewport_width, viewport_height);
    // Resetting to 0 means the first report of 0.01 or more draws a frame.
    _drawn_progress = 0.0f;
}

void LoadingIndicatorManager::end()
{
    vlx::ProgressManager::end();
    _active = false;
    _device->set_viewport(0.0f, 0.0f, 1.0f, 1.0f);
    _drawn_progress = 0.0f;
}

void LoadingIndicatorManager::update()
{
    vlx::ProgressManager::update();
    if (!_active)
        return;
    // Example: after a draw at 0.30, a report of 0.305 is skipped (0.005 < 0.01), but the
    // indicator still keeps 0.305 for the next draw; a report of 0.312 draws.
    const float progress = indicator_clamp_unit(this->progress());
    _indicator._progress = progress;
    // A progress that falls back draws nothing until it rises past the last drawn value.
    if (progress - _drawn_progress < redraw_step)
        return;
    _drawn_progress = progress;

    // A complete frame is drawn here because the normal frame loop does not run while loading;
    // present shows it straight away.
    _device->begin_scene();
    _device->clear(indicator_clear_depth);
    _indicator.render(*_device);
    _device->end_scene();
    _device->present();
}
