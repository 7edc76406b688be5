#pragma once
// The OpenGL render device: vlx::RenderDevice on OpenGL 1.x with ARB
// extensions, with Direct3D 8's vocabulary of render states, blend, cull,
// fill and fog codes. State changes are deferred and filtered (render
// states, texture-stage states, vertex-program local parameters, lights,
// texture units, client arrays), so consecutive atoms with the same settings
// issue no OpenGL state calls.
//
// Lifetime: constructed without OpenGL; set_parameter_block opens the video
// mode and runs initialize_opengl, which loads the entry points, builds the
// capability record, sets the default GL state, empties every state cache
// and makes new dynamic buffers (again on every later block: a new context
// forgets everything of the old one). The resource manager, dynamic buffers
// and capability record are owned and die with the device (the record last).
// Main thread only; the thread that owns the OpenGL context.

#include "vexlor/ogldriver/oglentrypoints.h"
#include "vexlor/ogldriver/oglstreams.h"
#include "vexlor/renderatom.h"
#include "vexlor/renderdevice.h"
#include "vexlor/shaderparameters.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vlx {

class OGLCapabilities;
class OGLDynamicGeometry;
class OGLDynamicIndexBuffer;
class OGLPixelShader;
class OGLResourceManager;
class OGLSimpleRenderTarget;
class OGLVertexShader;

// A failed OpenGL or platform call; the device throws it with code 0.
class OGLCallFailedException : public RenderAPIException {
public:
    OGLCallFailedException(const std::string& message, std::int32_t error_code)
        : RenderAPIException(message, error_code) {}
    std::int32_t error_code() const { return code(); }
};

// The display refused the window's mode (its size, full screen or a 24-bit
// depth buffer): told apart from the other failures so that the game can ask
// for another size rather than fail on every start.
class OGLVideoModeException : public OGLCallFailedException {
public:
    using OGLCallFailedException::OGLCallFailedException;
};

// Deferred 32-bit states: a dirty flag, the dirty list in order of first
// change, the pending and the applied value per state. Floats are stored as
// their bits.
template <std::size_t N>
struct OGLStateCache {
    std::array<bool, N> dirty{};
    std::array<std::uint32_t, N> pending_list{};
    std::size_t pending_count = 0;
    std::array<std::uint32_t, N> pending{};
    std::array<std::uint32_t, N> applied{};

    void request(std::uint32_t state, std::uint32_t value);
    void clear_pending();
};

constexpr std::size_t kRenderStates = 172;
constexpr std::size_t kTextureStages = 8;
constexpr std::size_t kTextureStageStates = 32;
constexpr std::size_t kTextureUnits = 8;

// Render-state numbers the device handles (Direct3D 8's).
enum OGLRenderStateId : std::uint32_t {
    kRsDepthEnable = 7,
    kRsFillMode = 8,
    kRsDepthWrite = 14,
    kRsSourceBlend = 19,
    kRsDestBlend = 20,
    kRsCullMode = 22,
    kRsBlendEnable = 27,
    kRsFogEnable = 28,
    kRsFogColor = 34,
    kRsFogTableMode = 35,
    kRsFogDensity = 38,
};

// Fixed-function switches the draw path turns on and off itself (not render
// states). The texture-coordinate generation switches are those of texture
// unit 1, the only unit that generates coordinates.
enum OGLCapability : std::uint32_t {
    kCapLighting,
    kCapColorMaterial,
    kCapVertexProgram,
    kCapTexGenS1,
    kCapTexGenT1,
    kCapTexGenR1,
    kCapabilityCount,
};

constexpr std::size_t kShadowedLights = 8;

// What the device last set in OpenGL outside the render states: the active
// and the client-active texture unit, the matrix mode, the three matrices
// the fixed-function path loads (kept as what was loaded: the matrices
// multiplied, or the identity), the switches above, the buffers bound to the
// two buffer targets, the colour-material mode, the three material colours
// the fixed-function path sets and each light's parameters with the matrix
// its position was given under. A setting equal to the recorded one issues
// no OpenGL call. Whatever the device cannot know any more is forgotten:
// everything at an OpenGL start-up (a new context) and at a render-target
// switch, the active unit after a pixel shader's display list, a buffer's
// binding when the buffer is deleted, a material colour while colour
// material may be copying the vertex colour into it.
struct OGLGLShadow {
    static constexpr std::int32_t kUnknown = -1;
    struct Matrix {
        bool known = false;
        bool identity = false;         // loaded with glLoadIdentity
        std::array<float, 32> key{};   // the operands that were loaded
    };
    struct Material {
        bool known = false;
        std::array<float, 4> value{};
    };
    struct LightRecord {
        bool known = false;
        std::array<float, 4> diffuse{};
        std::array<float, 4> position{};
        float linear_attenuation = 0.0f;
        bool identity_space = false;   // the position was given under the identity
        std::array<float, 16> space{};   // else under this model-view matrix
    };

    std::int32_t active_unit = kUnknown;
    std::int32_t client_unit = kUnknown;
    std::int64_t matrix_mode = kUnknown;
    std::array<std::int8_t, kCapabilityCount> capabilities{};   // -1 unknown, 0 off, 1 on
    std::array<std::int64_t, 2> buffers{};                      // array, element; -1 unknown
    Matrix projection, modelview, texture1;
    bool reflection_texgen = false;   // unit 1 generates reflection-map coordinates
    std::int64_t color_material_mode = kUnknown;
    Material ambient, emission, diffuse;
    std::array<LightRecord, kShadowedLights> lights{};

    OGLGLShadow() { forget(); }
    void forget();
};

// One render queue; copies share the pending list.
struct PendingAtom {
    RenderAtom* atom = nullptr;   // not owned
    bool indexed = false;
};

struct RenderQueue {
    std::int32_t id = 0;
    std::int32_t parameter = 0;
    std::shared_ptr<std::vector<PendingAtom>> pending;
};

// The client arrays are one record for the process; every OpenGL start-up
// (a new context) forgets it.
void forget_enabled_client_arrays();

class OGLRenderDevice : public RenderDevice {
public:
    // The integer and the name are kept and not used (the name is the data
    // directory). Needs a live engine (the device set).
    OGLRenderDevice(std::int32_t window, const std::string& name);
    ~OGLRenderDevice() override;

    // Built-in default sources, shared by every device for the whole program.
    class DefaultRasterizerSP : public RasterizerSP {
    public:
        std::int32_t cull_mode() override { return 1; }
        std::int32_t fill_mode() override { return 2; }
        std::int32_t depth_mode() override { return 2; }
        std::int32_t source_blend() override { return 1; }
        std::int32_t dest_blend() override { return 0; }
    };
    class DefaultTransformSP : public TransformSP {
    public:
        const Matrix4* world() override;
        const Matrix4* view() override;
        const Matrix4* projection() override;
    };
    class DefaultLightSP : public LightSP {
    public:
        const std::vector<Light*>* lights() override;
        const float* color1() override;
        const float* color2() override;
        float alpha() override { return 1.0f; }
        float value() override { return 0.0f; }
    };
    static DefaultRasterizerSP default_rasterizer_source;
    static DefaultTransformSP default_transform_source;
    static DefaultLightSP default_light_source;

    // RenderDevice
    void release_resources() override;
    CountedHandle<ParameterBlock> create_parameter_block() override;
    void set_parameter_block(ParameterBlock& block) override;
    void set_viewport(float x, float y, float width, float height) override;
    void save_screenshot(const std::string& path) override;
    void preload_texture(Texture* texture) override;
    void release_light(Light* light) override;
    void release_texture(Texture* texture) override;
    void release_geometry(GeometryProducer* producer) override;
    void release_indices(IndexProducer* producer) override;
    void set_default_shader_parameters(ShaderParameterSource* source) override;
    void set_clear_color(std::uint32_t color) override;
    std::uint32_t get_clear_color() override;
    void set_gamma_ramp(const std::uint16_t* ramp) override;
    const std::uint16_t* get_gamma_ramp() override;
    void get_render_queues(std::vector<RenderQueueInfo>& queues) override;
    void set_render_queues(const std::vector<RenderQueueInfo>& queues) override;
    std::int32_t get_frame_count() override;
    std::uint64_t get_primitive_count() override;
    std::uint64_t get_vertex_count() override;
    std::int32_t get_texture_count() override;
    std::int32_t get_texture_bytes() override;
    std::int32_t get_geometry_count() override;
    std::int32_t get_geometry_bytes() override;
    void set_immediate_mode(bool on) override;
    void set_wireframe(bool on) override;
    bool get_wireframe() override;
    void set_render_target(Texture* target) override;
    void begin_scene() override;
    void clear(std::uint32_t flags) override;
    void render(RenderAtom* atom) override;
    void render_indexed(RenderAtom* atom) override;
    void end_scene() override;
    std::int32_t present() override;

    // OpenGL start-up on the current context (see the class comment). A
    // missing required entry point throws std::runtime_error and changes
    // nothing else.
    void initialize_opengl();

    // Deferred state, used by the shaders, textures and render targets.
    void set_render_state(std::uint32_t state, std::uint32_t value);
    void flush_render_states();
    void set_texture_stage_state(std::int32_t stage, std::uint32_t state, std::uint32_t value);
    void flush_texture_stage_states();
    // Vertex-program local parameter `index` := (x, y, z, w), uploaded at the
    // next flush while vertex programs are used.
    void set_vp_local_parameter(std::uint32_t index, float x, float y, float z, float w);
    void flush_vp_local_parameters();
    // The same for a register given as four floats.
    void set_vertex_constant(std::uint32_t reg, const float* value)
    {
        set_vp_local_parameter(reg, value[0], value[1], value[2], value[3]);
    }
    // The lights of the atom being prepared: begin, use each, flush enables
    // the used and disables the rest.
    void begin_light_set();
    void use_light(std::uint32_t light);
    void flush_lights();
    // Binds the texture's GL copy to the unit (null disables the unit).
    // Units beyond the display's are ignored.
    void set_texture(std::int32_t unit, Texture* texture);

    // OpenGL state set directly, through the shadow record (OGLGLShadow):
    // each issues its OpenGL call only when the value differs from the one
    // the device last set. Units, modes and targets are OpenGL's values
    // (select_texture_unit takes the unit's number; a null entry point is
    // never called).
    void select_texture_unit(std::int32_t unit);
    void select_client_unit(std::int32_t unit);
    void select_matrix_mode(GLenum mode);
    void switch_capability(OGLCapability capability, bool on);
    bool capability_is(OGLCapability capability, bool on) const;
    // Target GL_ARRAY_BUFFER_ARB or GL_ELEMENT_ARRAY_BUFFER_ARB.
    void bind_buffer(GLenum target, GLuint name);
    // Deletes the buffer object; bindings that held it become 0, as in OpenGL.
    void delete_buffer(GLuint name);
    // Projection := identity x projection (null: glLoadIdentity).
    void load_projection(const float* projection);
    // Model-view := view x world (null view: glLoadIdentity).
    void load_modelview(const float* view, const float* world);
    // Texture matrix of unit 1 (null: glLoadIdentity); leaves unit 1 active
    // when it loads.
    void load_texture1_matrix(const float* matrix);
    // Unit 1's coordinate generation: reflection-map coordinates on or off.
    void set_reflection_texgen(bool on);
    void set_color_material(GLenum mode);
    // pname GL_AMBIENT, GL_EMISSION or GL_DIFFUSE, on GL_FRONT_AND_BACK.
    void set_material(GLenum pname, const float* value);
    // Whether light `index` holds these parameters, its position given under
    // `space` (null: the identity). A light beyond the record never does.
    bool light_matches(std::int32_t index, const float* diffuse, const float* position, float linear,
                       const float* space) const;
    void record_light(std::int32_t index, const float* diffuse, const float* position, float linear,
                      const float* space);
    void forget_light(std::int32_t index)
    {
        if (index >= 0 && std::size_t(index) < kShadowedLights)
            _gl_state.lights[std::size_t(index)] = OGLGLShadow::LightRecord();
    }
    // After a display list or anything else that may leave another unit active.
    void forget_active_unit() { _gl_state.active_unit = OGLGLShadow::kUnknown; }
    // Everything (a new context, a render-target switch).
    void forget_gl_state() { _gl_state.forget(); }
    const OGLGLShadow& gl_state() const { return _gl_state; }
    // Points OpenGL's arrays at base + stride x vertex_offset + element offset.
    void bind_vertex_arrays(const StreamBinding* binding, const std::uint8_t* base,
                            std::int32_t stride, std::int32_t vertex_offset);

    // The draw path with fall-back along the method chain.
    void draw_atom(RenderAtom* atom);
    void draw_indexed_atom(RenderAtom* atom);
    void draw_with_fallback(RenderAtom* atom, bool indexed);
    bool prepare_atom(RenderAtom* atom, StreamDescriptions* streams);
    bool draw_primitives(RenderAtom* atom, StreamDescriptions* streams);
    bool draw_indexed_primitives(RenderAtom* atom, StreamDescriptions* streams);
    void apply_rasterizer(ShaderParameterSource* source);

    // Read by the device's other parts. Null before the first start-up.
    OGLCapabilities* capabilities() const { return _capabilities.get(); }
    OGLResourceManager& resources() { return *_resources; }
    OGLDynamicGeometry* dynamic_geometry() const { return _dynamic_geometry.get(); }
    OGLDynamicIndexBuffer* dynamic_indices() const { return _dynamic_indices.get(); }
    PerturbationSP* default_perturbation() const { return _default_perturbation; }
    RasterizerSP* default_rasterizer() const { return _default_rasterizer; }
    bool wireframe() const { return _wireframe; }
    bool in_scene() const { return _in_scene; }
    const OGLStateCache<kRenderStates>& render_states() const { return _render_states; }
    std::uint32_t width() const { return _width; }
    std::uint32_t height() const { return _height; }
    // The window's GLX handles, recorded at start-up while pixel buffers are used.
    OGLXDisplay* main_display() const { return _main_display; }
    OGLXDrawable main_drawable() const { return _main_drawable; }
    OGLXDrawable main_read_drawable() const { return _main_read_drawable; }
    OGLXContext main_context() const { return _main_context; }
    // The texture bound to a unit (null: none).
    Texture* bound_texture(std::int32_t unit) const;
    // Making a texture binds it on whichever unit is active, behind the
    // record of bound textures: the resource manager calls this after making
    // one, and every unit gets back the texture the record says it holds.
    void texture_made();

private:
    void init_members();
    void reset_state_caches();
    void set_default_gl_state();
    void record_main_drawable();
    void draw_pending_queues();
    void forget_texture(Texture* texture);
    bool bind_stream_arrays(RenderAtom* atom, StreamDescriptions* streams,
                            std::int32_t first, std::int32_t count, bool indexed,
                            std::int32_t& draw_first);

    std::array<std::uint16_t, 768> _gamma_ramp{};
    std::string _name;
    std::int32_t _window = 0;
    std::int32_t _adapter = 0;
    std::uint32_t _width = 0, _height = 0;
    std::unique_ptr<OGLResourceManager> _resources;
    bool _in_scene = false;
    bool _scene_since_present = false;

    OGLStateCache<kRenderStates> _render_states;
    OGLStateCache<kTextureStages * kTextureStageStates> _stage_states;
    OGLGLShadow _gl_state;

    std::vector<bool> _vp_pending_flags;
    std::vector<std::uint32_t> _vp_pending;
    std::vector<float> _vp_values;

    std::vector<bool> _light_used, _light_enabled, _light_listed;
    std::vector<std::uint32_t> _light_settle, _lights_on;

    RasterizerSP* _default_rasterizer = nullptr;
    TransformSP* _default_transform = nullptr;
    LightSP* _default_light = nullptr;
    void* _default_slot5 = nullptr;
    ExponentialFogSP* _default_fog = nullptr;
    void* _default_slot7 = nullptr;
    void* _default_slot8 = nullptr;
    PerturbationSP* _default_perturbation = nullptr;
    RasterizerSP* _last_rasterizer = nullptr;
    std::uint32_t _clear_color = 0;

    std::array<Texture*, kTextureUnits> _bound_texture{};
    std::array<std::int32_t, kTextureUnits> _enabled_target{};
    const StreamBinding* _stream_binding = nullptr;
    OGLPixelShader* _pixel_shader = nullptr;
    StreamDescriptions _streams;

    std::vector<RenderQueue> _render_queues;
    std::unique_ptr<OGLDynamicGeometry> _dynamic_geometry;
    std::unique_ptr<OGLDynamicIndexBuffer> _dynamic_indices;
    std::unique_ptr<OGLCapabilities> _capabilities;

    OGLXDisplay* _main_display = nullptr;
    OGLXDrawable _main_drawable = 0;
    OGLXDrawable _main_read_drawable = 0;
    OGLXContext _main_context = nullptr;
    OGLSimpleRenderTarget* _render_target = nullptr;
    std::array<std::int32_t, 4> _viewport{};

    std::int32_t _frame_count = 0;
    std::uint64_t _primitive_count = 0;
    std::uint64_t _vertex_count = 0;
    bool _immediate = false;
    bool _wireframe = false;
};

}  // namespace vlx
