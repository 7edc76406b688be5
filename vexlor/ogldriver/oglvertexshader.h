#pragma once
// Vertex shaders of the OpenGL device. A render method's vertex instructions
// (ids 0..26) become one vertex shader per distinct list and device, made by
// the resource manager: lists of vertex-program instructions (first id 22 or
// less) an OGLCustomVertexShader (an ARB vertex program), lists of the four
// fixed-function instructions an OGLFixedFunctionShader. For each atom the
// device calls prepare_streams, then the pixel shader's set-up, then
// update_parameters, then uploads the program constants that call stored.
//
// A shader lives until the device's resources are released; its tables never
// change after construction, its binding and light selection are rewritten
// by every draw. Rendering thread only.

#include "vexlor/geometry.h"
#include "vexlor/ogldriver/oglentrypoints.h"
#include "vexlor/ogldriver/oglstreams.h"

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace vlx {

class Light;
class OGLRenderDevice;
class OGLResourceManager;
class ShaderParameterSource;

// Vertex-instruction ids, in the render-methods file's order.
enum VertexInstruction : std::int32_t {
    kFetchPosition = 0,
    kFetchNormal = 1,
    kFetchColor0 = 2,
    kFetchTexcoord0 = 3,
    kFetchS = 4,
    kFetchT = 5,
    kPositionClipspaceToTexcoord1 = 13,
    kXformPositionObjspaceClipspace4x4 = 15,
    kXformTexspacematrixObjspaceWorldspace = 17,
    kMakeLightdirObjspace = 18,
    kMakeEyevectorWorldspace = 20,
    kScaleTexcoord2SignedToUnsigned = 21,
    kLastProgramInstruction = 22,
    kD3DFFTransform = 23,
    kD3DFFLight = 24,
    kD3DFFEmissiveVertex = 25,
    kD3DFFCubicReflectionWorldspace = 26,
};

// Program-constant kinds; a kind is also its program-local register.
enum VertexConstantKind : std::int32_t {
    kConstUnits = 0,            // (0, 0.25, 0.5, 1)
    kConstWorldInverse0 = 1,    // 1..4: columns of the world's orthonormal inverse
    kConstWorldInverse3 = 4,
    kConstWorldViewProj0 = 5,   // 5..8: columns of world x view x projection
    kConstWorldViewProj3 = 8,
    kConstLightPosition = 9,    // one instance per light, in object space
    kConstCameraPosition = 10,  // row 3 of the view's orthonormal inverse
    kConstKinds = 11,
};

struct VertexConstant {
    std::int32_t kind = 0;
    std::int32_t instance = 0;
    std::int32_t reg = 0;  // always the kind
};

// Element types 1..7 in OpenGL terms; invalid codes have size 0 and count 0.
struct ElementFormat {
    std::int32_t gl_type = 0;
    std::int32_t component_bytes = 0;
    std::int32_t component_count = 0;
    std::int32_t size = 0;
};
ElementFormat element_format(ElementType type);

// Canonical place of a usage for the in-order test: 1..14, 0 for no place.
std::int32_t canonical_order(ChannelUsage usage);

class OGLVertexShader {
public:
    using LightWeight = std::pair<Light*, float>;

    explicit OGLVertexShader(OGLRenderDevice& device) : _device(device) {}
    virtual ~OGLVertexShader() = default;
    OGLVertexShader(const OGLVertexShader&) = delete;
    OGLVertexShader& operator=(const OGLVertexShader&) = delete;

    // Describes the atom's producers (at most kStreamSlots) into `layout` and
    // answers how they reach OpenGL; the binding is the shader's own and
    // stays valid until its next preparation. Never null.
    virtual const StreamBinding* prepare_streams(OGLResourceManager& manager,
                                                 const std::vector<GeometryProducer*>& producers,
                                                 StreamDescriptions& layout) = 0;
    // Sets this draw's per-atom state from the atom's source (may be null).
    virtual void update_parameters(OGLResourceManager& manager, ShaderParameterSource* source) = 0;

    // Weighs every light as seen from the reference point and moves the n
    // strongest to the front, strongest first; n is clamped to the list.
    void select_lights(const std::vector<Light*>& lights, std::size_t n);

    const std::vector<LightWeight>& selected_lights() const { return _lights; }
    const std::array<float, 3>& reference_point() const { return _reference; }

protected:
    OGLRenderDevice& _device;
    std::vector<LightWeight> _lights;
    std::array<float, 3> _reference{};
};

// An ARB vertex program: the tangent-space program for 14 instructions, the
// screen-projection program for 7.
class OGLCustomVertexShader : public OGLVertexShader {
public:
    // Compiles the program; throws CapabilityViolationException for another
    // instruction count or when OpenGL rejects the program (both logged).
    OGLCustomVertexShader(OGLRenderDevice& device, const std::vector<std::int32_t>& instructions);
    // Deletes the program.
    ~OGLCustomVertexShader() override;

    const StreamBinding* prepare_streams(OGLResourceManager& manager,
                                         const std::vector<GeometryProducer*>& producers,
                                         StreamDescriptions& layout) override;
    // Stores the constants with OGLRenderDevice::set_vertex_constant. Throws
    // std::runtime_error for a constant kind without a rule and
    // AssertionException for a matrix group cut short by the table's end.
    void update_parameters(OGLResourceManager& manager, ShaderParameterSource* source) override;

    GLuint program() const { return _program; }
    const std::vector<VertexConstant>& constants() const { return _constants; }
    // Generic attribute index that receives an element usage, or -1.
    std::int32_t attribute_for(std::int32_t usage) const;
    // Lights the program takes (instances of the light-position constant).
    std::int32_t light_count() const { return _counters[kConstLightPosition]; }

private:
    void compile(const char* text);
    void build_tables(const std::vector<std::int32_t>& instructions);
    std::size_t store_matrix_group(std::size_t i, const float* m, std::int32_t last_kind);
    void store(const VertexConstant& c, const float* v);

    GLuint _program = 0;
    std::array<std::int32_t, kConstKinds> _counters{};
    std::vector<VertexConstant> _constants;
    std::array<std::int32_t, 25> _attributes{};
    StreamBinding _binding;
};

}  // namespace vlx
