#pragma once
// The engine's only way to draw. Everything on screen reaches a RenderDevice
// as render atoms queued between begin_scene and end_scene; the device owns
// the display mode, the render queues, its copies of textures, vertex and
// index buffers, and the statistics. Display settings are chosen through a
// ParameterBlock. Every live device is in the DeviceRegistry's set, through
// which dying resources tell every device to drop its copy.
//
// One frame: begin_scene, clear (as needed), render / render_indexed any
// number of times, end_scene (draws every queue in list order, each queue's
// atoms in submission order, and empties the queues); several passes may
// come before one present. Life of a device: construct, create_parameter_block,
// ParameterBlock::from_string, set_parameter_block, set_default_shader_parameters,
// set_clear_color, frames; destroy before the engine.
//
// Main thread only; nothing here takes a lock.

#include "vexlor/countedhandle.h"
#include "vexlor/singleton.h"

#include <cstdint>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace vlx {

class GeometryProducer;
class IndexProducer;
class Light;
class ShaderParameterSource;
class Texture;
struct RenderAtom;

// A failure of the drawing layer. what(): the message, a line feed, and
// "Unrecognized error code (" with the code in hexadecimal and ")".
class RenderAPIException : public std::runtime_error {
public:
    RenderAPIException(const std::string& message, std::int32_t code);
    std::int32_t code() const { return _code; }

private:
    std::int32_t _code;
};

// The drawing layer lacks a feature that a device object needs. Deliberately
// no standard exception: the device catches it where it creates shaders and
// textures, and it never leaves the device.
class CapabilityViolationException {};

// One user-visible display setting of a ParameterBlock.
struct ParameterDescriptor {
    std::int32_t control_kind = 0;   // 0 on/off, 1 choice list
    std::int32_t id = 0;
    std::string name;
};

// Observer of a ParameterBlock; not owned by the block.
class ParameterChangeCallback {
public:
    virtual ~ParameterChangeCallback() = default;
    // An on/off parameter took a value ("Windowed" is parameter 1).
    virtual void changed(std::int32_t parameter, bool value) = 0;
    // A list parameter's choices were rebuilt.
    virtual void choices_changed(std::int32_t parameter, const std::vector<std::string>& choices) = 0;
    // A list parameter's selected choice changed.
    virtual void selection_changed(std::int32_t parameter, std::int32_t index) = 0;
};

// Display settings bound to one device; shared through CountedHandle.
class ParameterBlock {
public:
    virtual ~ParameterBlock() = default;
    virtual std::string to_string() = 0;
    // The game passes width, height, full-screen flag and library path
    // separated by single blanks.
    virtual std::int32_t from_string(const std::string& text) = 0;
    // Null: nobody is told (the default).
    virtual void set_callback(ParameterChangeCallback* callback) = 0;
    // Replaces the array's content with the user-visible parameters.
    virtual void parameters(std::vector<ParameterDescriptor>& out) = 0;
    // Rebuilds the choice lists and tells the observer everything again.
    virtual void refresh() = 0;
    // Sets an on/off parameter.
    virtual void set_flag(std::int32_t parameter, std::int32_t value) = 0;
    // Picks a choice of a list parameter.
    virtual void select(std::uint32_t parameter, std::int32_t index) = 0;
};

// One render queue: the id atoms name, and a word stored but never interpreted.
struct RenderQueueInfo {
    std::int32_t id = 0;
    std::int32_t parameter = 0;
};

inline bool operator==(const RenderQueueInfo& a, const RenderQueueInfo& b)
{
    return a.id == b.id && a.parameter == b.parameter;
}

class RenderDevice {
public:
    // Joins the DeviceRegistry's set; without a live, visible registry the
    // singleton assertion ends the process.
    RenderDevice();
    // Leaves the set (same check).
    virtual ~RenderDevice();
    RenderDevice(const RenderDevice&) = delete;
    RenderDevice& operator=(const RenderDevice&) = delete;

    // Frees every device copy of textures, buffers and shaders; they are
    // made again on demand.
    virtual void release_resources() = 0;
    // A new settings block bound to this device.
    virtual CountedHandle<ParameterBlock> create_parameter_block() = 0;
    // Opens or changes the display in the block's mode and (re)starts the
    // drawing layer. Failures throw RenderAPIException (or std::runtime_error
    // for a block of another device kind).
    virtual void set_parameter_block(ParameterBlock& block) = 0;
    // Fractions (0..1) of the window, y from the top; ignored while a render
    // target is bound.
    virtual void set_viewport(float x, float y, float width, float height) = 0;
    // The window's pixels as an uncompressed 24-bit TGA file.
    virtual void save_screenshot(const std::string& path) = 0;
    // Makes the texture's device copy now; a missing capability is logged.
    virtual void preload_texture(Texture* texture) = 0;
    // The resource is being destroyed: drop whatever is kept for it.
    virtual void release_light(Light* light) = 0;
    virtual void release_texture(Texture* texture) = 0;
    virtual void release_geometry(GeometryProducer* producer) = 0;
    virtual void release_indices(IndexProducer* producer) = 0;
    // Takes the source's rasterizer, transform, light, fog and perturbation
    // answers as the defaults; missing rasterizer, transform or light answers
    // are replaced by the device's built-in ones. Not owned.
    virtual void set_default_shader_parameters(ShaderParameterSource* source) = 0;
    // Byte 0 red, byte 1 green, byte 2 blue, byte 3 alpha.
    virtual void set_clear_color(std::uint32_t color) = 0;
    virtual std::uint32_t get_clear_color() = 0;
    // 768 values: the red, green and blue ramps of 256 entries each.
    virtual void set_gamma_ramp(const std::uint16_t* ramp) = 0;
    // The display's ramps in a buffer of the device, valid until the next call.
    virtual const std::uint16_t* get_gamma_ramp() = 0;
    // Replaces the array's content with the queues in drawing order.
    virtual void get_render_queues(std::vector<RenderQueueInfo>& queues) = 0;
    // Replaces the queue list (queued atoms are dropped); outside a scene only.
    virtual void set_render_queues(const std::vector<RenderQueueInfo>& queues) = 0;
    // present calls so far.
    virtual std::int32_t get_frame_count() = 0;
    // Primitives and vertices drawn since the device was made.
    virtual std::uint64_t get_primitive_count() = 0;
    virtual std::uint64_t get_vertex_count() = 0;
    // Texture and vertex-buffer copies alive, and their bytes.
    virtual std::int32_t get_texture_count() = 0;
    virtual std::int32_t get_texture_bytes() = 0;
    virtual std::int32_t get_geometry_count() = 0;
    virtual std::int32_t get_geometry_bytes() = 0;
    // On: render and render_indexed draw at once instead of queueing.
    virtual void set_immediate_mode(bool on) = 0;
    // On: every atom as lines with pixel shader 0; off: solid filling, then
    // the atoms' own fill modes again.
    virtual void set_wireframe(bool on) = 0;
    virtual bool get_wireframe() = 0;
    // Following scenes draw into the texture; null returns to the window and
    // its last viewport. Does nothing where the device has no render targets.
    virtual void set_render_target(Texture* target) = 0;
    // Enters the scene state; fails (vlx::AssertionException) inside one.
    virtual void begin_scene() = 0;
    // Bit 0 colour (to the clear colour), bit 1 depth (also while depth
    // writing is off), bit 2 stencil; other bits ignored. In or out of a scene.
    virtual void clear(std::uint32_t flags) = 0;
    // Queues the atom's address on the queue whose id is the atom's queue id;
    // no such queue: dropped silently. The atom must stay alive and unchanged
    // until end_scene returns.
    virtual void render(RenderAtom* atom) = 0;
    // The same for an atom drawn through its index producer.
    virtual void render_indexed(RenderAtom* atom) = 0;
    // Draws and empties every queue and leaves the scene state; fails
    // (vlx::AssertionException) outside one.
    virtual void end_scene() = 0;
    // Shows the frame if a scene was begun since the last present; counts
    // the frame in any case.
    virtual std::int32_t present() = 0;
};

// The engine's set of live render devices, ordered by address. Its one
// instance is the Engine (which derives from it); its lifetime is the engine's.
class DeviceRegistry : public Singleton<DeviceRegistry> {
public:
    DeviceRegistry() = default;
    ~DeviceRegistry() { devices.clear(); }

    // Tell every device of the set, in set order, that the resource is being
    // destroyed. The resources' base destructors call these. Without a live
    // registry there is no device to tell, and nothing happens.
    static void release_light(Light* light);
    static void release_texture(Texture* texture);
    static void release_geometry(GeometryProducer* producer);
    static void release_indices(IndexProducer* producer);

    std::set<RenderDevice*> devices;   // not owned; devices join and leave themselves
};

}  // namespace vlx
