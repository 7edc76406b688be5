/*
 * Drives two fixed ARB vertex programs, picked by how many instructions the shader is given: 14
 * selects the tangent-space program, 7 the screen-projection one, and any other count throws. The
 * constructor compiles the chosen text and then turns the instruction list into two tables. One
 * lists the program.local constants the instructions need, sorted and without duplicates; the
 * other gives the vertex attribute each element usage feeds. At draw time prepare_streams
 * describes the producers into the device's scratch, builds the StreamBinding from usages that
 * have an attribute, enables vertex programs and binds the program. update_parameters then
 * computes each needed constant from the transform and light sources and stores it.
 */
#include "vexlor/ogldriver/oglvertexshader.h"

#include "vexlor/assertion.h"
#include "vexlor/debugstream.h"
#include "vexlor/fastsqrt.h"
#include "vexlor/light.h"
#include "vexlor/matrix4.h"
#include "vexlor/ogldriver/ogldevice.h"
#include "vexlor/renderdevice.h"
#include "vexlor/shaderparameters.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace vlx {

namespace {

// Both programs share their attribute and parameter declarations.
#define VLX_VP_HEADER                                       \
    "!!ARBvp1.0\n"                                          \
    "ATTRIB v_position = vertex.attrib[0];\n"               \
    "ATTRIB v_normal = vertex.attrib[1];\n"                 \
    "ATTRIB v_color0 = vertex.attrib[2];\n"                 \
    "ATTRIB v_texcoord0 = vertex.attrib[3];\n"              \
    "ATTRIB v_s = vertex.attrib[4];\n"                      \
    "ATTRIB v_t = vertex.attrib[5];\n"                      \
    "PARAM c_units1 = program.local[0];\n"                  \
    "PARAM c_worldinv_0 = program.local[1];\n"              \
    "PARAM c_worldinv_1 = program.local[2];\n"              \
    "PARAM c_worldinv_2 = program.local[3];\n"              \
    "PARAM c_worldinv_3 = program.local[4];\n"              \
    "PARAM c_worldviewprojection_0 = program.local[5];\n"   \
    "PARAM c_worldviewprojection_1 = program.local[6];\n"   \
    "PARAM c_worldviewprojection_2 = program.local[7];\n"   \
    "PARAM c_worldviewprojection_3 = program.local[8];\n"   \
    "PARAM c_lightpos = program.local[9];\n"                \
    "PARAM c_camerapos = program.local[10];\n"

// Clip-space position, texture set 0 passed on, and sets 1 to 3 the rows of
// the tangent frame in world space with the eye vector in their w.
const char kTangentSpaceProgram[] = VLX_VP_HEADER
    "TEMP r_position_objspace;\n"
    "TEMP r_texcoord0;\n"
    "TEMP r_texcoord1;\n"
    "TEMP r_texcoord2;\n"
    "TEMP r_texcoord3;\n"
    "TEMP r_position_worldspace;\n"
    "TEMP r_position_clipspace;\n"
    "TEMP r_s_worldspace;\n"
    "TEMP r_t_worldspace;\n"
    "TEMP r_normal_worldspace;\n"
    "TEMP r_eyevector_worldspace;\n"
    "MOV r_position_objspace, v_position;\n"
    "DP4 r_position_clipspace.x, r_position_objspace, c_worldviewprojection_0;\n"
    "DP4 r_position_clipspace.y, r_position_objspace, c_worldviewprojection_1;\n"
    "DP4 r_position_clipspace.z, r_position_objspace, c_worldviewprojection_2;\n"
    "DP4 r_position_clipspace.w, r_position_objspace, c_worldviewprojection_3;\n"
    "MOV result.position, r_position_clipspace;\n"
    "MOV result.texcoord[0], v_texcoord0;\n"
    "DP3 r_s_worldspace.x, v_s, c_worldinv_0;\n"
    "DP3 r_s_worldspace.y, v_t, c_worldinv_0;\n"
    "DP3 r_s_worldspace.z, v_normal, c_worldinv_0;\n"
    "DP3 r_t_worldspace.x, v_s, c_worldinv_1;\n"
    "DP3 r_t_worldspace.y, v_t, c_worldinv_1;\n"
    "DP3 r_t_worldspace.z, v_normal, c_worldinv_1;\n"
    "DP3 r_normal_worldspace.x, v_s, c_worldinv_2;\n"
    "DP3 r_normal_worldspace.y, v_t, c_worldinv_2;\n"
    "DP3 r_normal_worldspace.z, v_normal, c_worldinv_2;\n"
    "MOV r_position_worldspace, r_position_objspace;\n"
    "ADD r_eyevector_worldspace, r_position_worldspace, -c_camerapos;\n"
    "MOV r_texcoord1.xyz, r_s_worldspace;\n"
    "MOV r_texcoord2.xyz, r_t_worldspace;\n"
    "MOV r_texcoord3.xyz, r_normal_worldspace;\n"
    "MOV r_texcoord1.w, r_eyevector_worldspace.x;\n"
    "MOV r_texcoord2.w, r_eyevector_worldspace.y;\n"
    "MOV r_texcoord3.w, r_eyevector_worldspace.z;\n"
    "MOV result.texcoord[1], r_texcoord1;\n"
    "MOV result.texcoord[2], r_texcoord2;\n"
    "MOV result.texcoord[3], r_texcoord3;\n"
    "END\n";

// Clip-space position, texture set 0 passed on, and set 1 the projected
// screen position mapped to 0..1.
const char kScreenProjectionProgram[] = VLX_VP_HEADER
    "TEMP r_position_objspace;\n"
    "TEMP r_texcoord0;\n"
    "TEMP r_texcoord1;\n"
    "TEMP r_position_clipspace;\n"
    "MOV r_position_objspace, v_position;\n"
    "DP4 r_position_clipspace.x, r_position_objspace, c_worldviewprojection_0;\n"
    "DP4 r_position_clipspace.y, r_position_objspace, c_worldviewprojection_1;\n"
    "DP4 r_position_clipspace.z, r_position_objspace, c_worldviewprojection_2;\n"
    "DP4 r_position_clipspace.w, r_position_objspace, c_worldviewprojection_3;\n"
    "MOV result.position, r_position_clipspace;\n"
    "MOV r_texcoord0, v_texcoord0;\n"
    "MOV result.texcoord[0], r_texcoord0;\n"
    "RCP r_position_clipspace.w, r_position_clipspace.w;\n"
    "MUL r_texcoord1, r_position_clipspace, r_position_clipspace.w;\n"
    "MAD r_texcoord1, r_texcoord1, c_units1.zzxx, c_units1.zzxw;\n"
    "MOV result.texcoord[1], r_texcoord1;\n"
    "END\n";

#undef VLX_VP_HEADER

// Instruction counts that identify the two programs; the instruction ids themselves only feed the
// tables.
constexpr std::int32_t kTangentSpaceLength = 14;
constexpr std::int32_t kScreenProjectionLength = 7;
// Ids 0 to kFetchLast are fetch instructions; build_tables gives each a vertex attribute with the
// same number.
constexpr std::int32_t kFetchLast = kFetchT;
constexpr std::int32_t kPerLight = -1;  // marks a kind whose instances count lights

// Constant kinds each program instruction needs, in the row's order.
struct InstructionConstants {
    // Room for the most any row needs, seven for row 17; count says how many are used.
    std::int32_t kinds[7];
    std::int32_t count;
};
// Each kind number becomes the program.local index it is stored to, since build_tables sets reg to
// kind; kinds 5 to 8 of row 15 fill program.local[5] to [8], which the programs name
// c_worldviewprojection.
constexpr std::array<InstructionConstants, kLastProgramInstruction + 1> kInstructionConstants = {{
    {{}, 0}, {{}, 0}, {{}, 0}, {{}, 0}, {{}, 0}, {{}, 0},  // 0..5 fetches
    {{}, 0}, {{}, 0}, {{}, 0}, {{}, 0}, {{}, 0}, {{}, 0},  // 6..11 outputs
    {{}, 0},                                               // 12
    {{0}, 1},                                              // 13 position_clipspace_to_texcoord1
    {{}, 0},                                               // 14
    {{5, 6, 7, 8}, 4},                                     // 15 xform_position_objspace_clipspace_4x4
    {{}, 0},                                               // 16
    {{1, 2, 3, 5, 6, 7, 8}, 7},                            // 17 xform_texspacematrix_objspace_worldspace
    {{kPerLight}, 1},                                      // 18 make_lightdir_objspace
    {{}, 0},                                               // 19
    {{10}, 1},                                             // 20 make_eyevector_worldspace
    {{0}, 1},                                              // 21 scale_texcoord2_signed_to_unsigned
    {{}, 0},                                               // 22
}};

// Element usage that fetch instruction i reads (and attribute i receives).
constexpr std::array<std::int32_t, kFetchLast + 1> kFetchUsage = {1, 2, 5, 7, 20, 21};

// With these values, a MAD using .zzxx and .zzxw computes x * 0.5 + 0.5, y * 0.5 + 0.5, 0 and 1,
// mapping divided clip x and y from -1..1 to 0..1: an x of -1 gives 0.
const float kUnits[4] = {0.0f, 0.25f, 0.5f, 1.0f};

void column(const float* m, int c, float out[4])
{
    // Column c of a matrix stored row by row (m[row * 4 + col]); a DP4 of a row vector with this
    // column gives component c of vector times matrix.
    out[0] = m[c];
    out[1] = m[4 + c];
    out[2] = m[8 + c];
    out[3] = m[12 + c];
}

}  // namespace

// Fields in order gl_type, component_bytes, component_count and size in bytes; an unknown type
// gives all zeros, so prepare_streams binds no element for it and the offset does not move.
ElementFormat element_format(ElementType type)
{
    switch (type) {
    case ElementType::FLOAT1: return {GL_FLOAT, 4, 1, 4};
    case ElementType::FLOAT2: return {GL_FLOAT, 4, 2, 8};
    case ElementType::FLOAT3: return {GL_FLOAT, 4, 3, 12};
    case ElementType::FLOAT4: return {GL_FLOAT, 4, 4, 16};
    case ElementType::COLOR: return {GL_UNSIGNED_BYTE, 1, 4, 4};
    case ElementType::SHORT2: return {GL_SHORT, 2, 2, 4};
    case ElementType::SHORT4: return {GL_SHORT, 2, 4, 8};
    default: return {};
    }
}

// Ranks usages in the order producers must give channels; usages 7 to 14 keep their number and any
// unlisted usage ranks 0, which always counts as out of order. Usages 1 then 2 rank 1 then 3, in
// order; 2 then 1 rank 3 then 1, out of order.
std::int32_t canonical_order(ChannelUsage usage)
{
    const auto u = static_cast<std::int32_t>(usage);
    switch (u) {
    case 1: return 1;
    case 17: return 2;
    case 2: return 3;
    case 19: return 4;
    case 5: return 5;
    case 6: return 6;
    default: return (u >= 7 && u <= 14) ? u : 0;
    }
}

// Weighs every light and moves the n heaviest to the front in descending order; _lights keeps all
// entries, so the caller trims it to n. Range 10, inner radius 2, distance 4 and colour (1, 1, 1)
// give (10 - 4) / (10 - 2) * 3 = 2.25; a light beyond its range weighs below 0.
void OGLVertexShader::select_lights(const std::vector<Light*>& lights, std::size_t n)
{
    _lights.clear();
    _lights.reserve(lights.size());
    for (Light* light : lights) {
        const float* w = light->world_matrix.m;
        // Distance runs from _reference, the world translation set by update_parameters, to the
        // light's translation in m[12..14].
        const float dx = w[12] - _reference[0];
        const float dy = w[13] - _reference[1];
        const float dz = w[14] - _reference[2];
        const float d2 = dx * dx + dy * dy + dz * dz;
        // The table square root is meaningless for zero and denormals.
        const float d = d2 >= FLT_MIN ? fast_sqrt(d2) : 0.0f;
        float weight = (light->range - d) / (light->range - light->inner_radius) *
                       (light->color[0] + light->color[1] + light->color[2]);
        // A light whose range equals its inner range gives 0/0; a NaN would
        // break the ordering, so such a light is simply the weakest.
        if (std::isnan(weight))
            weight = -std::numeric_limits<float>::infinity();
        _lights.emplace_back(light, weight);
    }
    // n is clipped to the number of lights so partial_sort never goes past the end.
    n = std::min(n, _lights.size());
    std::partial_sort(_lights.begin(), _lights.begin() + static_cast<std::ptrdiff_t>(n), _lights.end(),
                      [](const LightWeight& a, const LightWeight& b) { return a.second > b.second; });
}

OGLCustomVertexShader::OGLCustomVertexShader(OGLRenderDevice& device,
                                             const std::vector<std::int32_t>& instructions)
    : OGLVertexShader(device)
{
    const auto count = static_cast<std::int32_t>(instructions.size());
    const char* text = nullptr;
    if (count == kTangentSpaceLength)
        text = kTangentSpaceProgram;
    else if (count == kScreenProjectionLength)
        text = kScreenProjectionProgram;
    else {
        log_stream << "Unimplemented shader: " << count << std::endl;
        throw CapabilityViolationException();
    }
    // Compiled before the tables are built; a failed compile throws, so the tables are never made.
    compile(text);
    build_tables(instructions);
}

OGLCustomVertexShader::~OGLCustomVertexShader()
{
    // Only a generated program is deleted, and only when the delete entry was loaded.
    if (_program != 0 && gl.glDeleteProgramsARB)
        gl.glDeleteProgramsARB(1, &_program);
}

void OGLCustomVertexShader::compile(const char* text)
{
    // Without the program entries (no vertex programs) nothing can be made.
    if (!gl.glGenProgramsARB || !gl.glBindProgramARB || !gl.glProgramStringARB)
        throw CapabilityViolationException();
    // The program is bound as it is generated so glProgramStringARB loads the text into it;
    // glGetError right after reports whether the text was accepted.
    gl.glGenProgramsARB(1, &_program);
    gl.glBindProgramARB(GL_VERTEX_PROGRAM_ARB, _program);
    gl.glProgramStringARB(GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB,
                          static_cast<GLsizei>(std::strlen(text)), text);
    const GLenum error = gl.glGetError();
    if (error == GL_NO_ERROR)
        return;
    // The destructor does not run for a throwing constructor.
    if (gl.glDeleteProgramsARB)
        gl.glDeleteProgramsARB(1, &_program);
    _program = 0;
    // A text error comes as GL_INVALID_OPERATION with an error position, which is logged; every
    // failure then throws CapabilityViolationException.
    if (error == GL_INVALID_OPERATION) {
        GLint position = -1;
        gl.glGetIntegerv(GL_PROGRAM_ERROR_POSITION_ARB, &position);
        gl.glGetString(GL_PROGRAM_ERROR_STRING_ARB);
        log_stream << "ERROR: Vertex program failure.  pos: " << position << std::endl;
    }
    throw CapabilityViolationException();
}

void OGLCustomVertexShader::build_tables(const std::vector<std::int32_t>& instructions)
{
    // Both tables are rebuilt from scratch on each call.
    _counters.fill(0);
    _constants.clear();
    for (std::int32_t id : instructions) {
        if (id < 0 || id > kLastProgramInstruction)
            continue;
        const InstructionConstants& row = kInstructionConstants[static_cast<std::size_t>(id)];
        for (std::int32_t k = 0; k < row.count; ++k) {
            // Each per-light entry takes the next instance number, so the first is light 0 and the
            // second light 1; other kinds read their counter without moving it, and only the light
            // kind's counter ever advances.
            if (row.kinds[k] == kPerLight) {
                _constants.push_back({kConstLightPosition, _counters[kConstLightPosition]++, 0});
            } else {
                _constants.push_back({row.kinds[k], _counters[static_cast<std::size_t>(row.kinds[k])], 0});
            }
        }
    }
    // Sorting by kind then instance puts each matrix's kinds next to each other, the order
    // update_parameters walks; unique then keeps one entry where instructions share a constant, as
    // rows 15 and 17 both ask for kinds 5 to 8.
    std::sort(_constants.begin(), _constants.end(), [](const VertexConstant& a, const VertexConstant& b) {
        return a.kind != b.kind ? a.kind < b.kind : a.instance < b.instance;
    });
    _constants.erase(std::unique(_constants.begin(), _constants.end(),
                                 [](const VertexConstant& a, const VertexConstant& b) {
                                     return a.kind == b.kind && a.instance == b.instance;
                                 }),
                     _constants.end());
    for (VertexConstant& c : _constants)
        c.reg = c.kind;

    // Attributes are indexed by element usage, with -1 for none: fetch id 3 reads usage 7, so a
    // channel of usage 7 is bound to generic attribute 3, which the programs call v_texcoord0.
    _attributes.fill(-1);
    for (std::int32_t id : instructions) {
        if (id >= 0 && id <= kFetchLast)
            _attributes[static_cast<std::size_t>(kFetchUsage[static_cast<std::size_t>(id)])] = id;
    }
}

std::int32_t OGLCustomVertexShader::attribute_for(std::int32_t usage) const
{
    // Usages outside the table answer -1, the same as a usage no fetch reads.
    if (usage < 0 || usage >= static_cast<std::int32_t>(_attributes.size()))
        return -1;
    return _attributes[static_cast<std::size_t>(usage)];
}

const StreamBinding* OGLCustomVertexShader::prepare_streams(OGLResourceManager&,
                                                            const std::vector<GeometryProducer*>& producers,
                                                            StreamDescriptions& layout)
{
    // The binding is a member reused every call, so the returned pointer stays the same while its
    // contents change with each draw.
    _binding.elements.clear();
    std::int32_t offset = 0;
    std::int32_t previous = 0;
    // Producers beyond the scratch's slots are not described.
    const std::size_t streams = std::min(producers.size(), kStreamSlots);
    for (std::size_t i = 0; i < streams; ++i) {
        StreamDescription& slot = layout.slots[i];
        slot.channels.clear();
        producers[i]->describe(slot.channels, slot.vertex_count);
        slot.described = true;   // in order
        slot.layout = false;     // not repacked
        for (const VertexChannel& channel : slot.channels) {
            // previous and offset run across all slots, not per slot: a slot's first channel must
            // rank above the last channel of the slot before, and offsets count every earlier
            // channel of every slot.
            const std::int32_t order = canonical_order(channel.usage);
            if (order <= previous)
                slot.described = false;
            previous = order;
            const ElementFormat format = element_format(channel.type);
            const std::int32_t a = attribute_for(static_cast<std::int32_t>(channel.usage));
            // A channel with no attribute gives no element but still advances offset by its size;
            // a channel of unknown type adds 0.
            if (a >= 0 && format.size > 0) {
                _binding.elements.push_back(
                    {format.component_bytes, kRegisterAttribute0 + a, format.gl_type, format.component_count, offset});
            }
            offset += format.size;
        }
    }
    // Vertex programs are switched on through the device and this program is bound before the
    // binding goes back for the draw.
    _device.switch_capability(kCapVertexProgram, true);
    gl.glBindProgramARB(GL_VERTEX_PROGRAM_ARB, _program);
    return &_binding;
}

void OGLCustomVertexShader::store(const VertexConstant& c, const float* v)
{
    // c.reg is the program.local index, and all four floats are sent.
    _device.set_vp_local_parameter(static_cast<std::uint32_t>(c.reg), v[0], v[1], v[2], v[3]);
}

// Stores columns of m to the entries from i: four when the entry at i + 3 is
// the group's last kind, else three. Answers the next index.
std::size_t OGLCustomVertexShader::store_matrix_group(std::size_t i, const float* m, std::int32_t last_kind)
{
    // The group's first three kinds are taken to sit at i to i + 2; a fourth column is stored only
    // when the entry at i + 3 is the last kind, so a group that never asked for that kind stores
    // three and leaves the next entry to the loop.
    const std::size_t columns = (i + 3 < _constants.size() && _constants[i + 3].kind == last_kind) ? 4 : 3;
    // A group cut short by the table's end would write past it. The text names
    // the index that would pass the table, as this check has always reported it.
    VLX_ASSERT(i + columns <= _constants.size(), "i<_constants.size()");
    for (std::size_t c = 0; c < columns; ++c) {
        float v[4];
        column(m, static_cast<int>(c), v);
        store(_constants[i + c], v);
    }
    return i + columns;
}

void OGLCustomVertexShader::update_parameters(OGLResourceManager&, ShaderParameterSource* source)
{
    // Missing sources or matrices become identity, so a shader without a transform still stores
    // defined constants.
    TransformSP* tsp = source ? source->transform() : nullptr;
    LightSP* lsp = source ? source->light() : nullptr;
    const Matrix4& world = tsp && tsp->world() ? *tsp->world() : Matrix4::identity();
    const Matrix4& view = tsp && tsp->view() ? *tsp->view() : Matrix4::identity();
    const Matrix4& projection = tsp && tsp->projection() ? *tsp->projection() : Matrix4::identity();

    // Without a light source _lights stays empty and every light position is stored as zeros.
    _lights.clear();
    if (lsp && lsp->lights()) {
        const std::vector<Light*>& lights = *lsp->lights();
        // At most light_count() lights are used, and distances are measured from the world
        // translation.
        const std::size_t n = std::min(lights.size(), static_cast<std::size_t>(light_count()));
        _reference = {world.m[12], world.m[13], world.m[14]};
        select_lights(lights, n);
        // select_lights left the strongest n at the front; the rest are cut here.
        _lights.resize(n);
    }

    std::size_t i = 0;
    // Matrix groups advance i by three or four at once, every other case by one.
    while (i < _constants.size()) {
        const VertexConstant& c = _constants[i];
        switch (c.kind) {
        case kConstUnits:
            store(c, kUnits);
            ++i;
            break;
        case kConstWorldInverse0: {
            Matrix4 m = world;
            m.invert_orthonormal();
            i = store_matrix_group(i, m.m, kConstWorldInverse3);
            break;
        }
        case kConstWorldViewProj0: {
            // Multiplied world, view, projection in that order, matching row vectors times
            // matrices with columns as the DP4 operands.
            const Matrix4 m = world * view * projection;
            i = store_matrix_group(i, m.m, kConstWorldViewProj3);
            break;
        }
        case kConstLightPosition: {
            float v[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            // A per-light entry beyond the selected lights stores a zero vector.
            if (c.instance < static_cast<std::int32_t>(_lights.size())) {
                Matrix4 inv = world;
                inv.invert_orthonormal();
                // The light's world translation is taken into object space by the inverse world as
                // a row vector with w 1: a world that only translates by (1, 2, 3) and a light at
                // (5, 5, 5) give (4, 3, 2, 1).
                const float* p = _lights[static_cast<std::size_t>(c.instance)].first->world_matrix.m;
                const float* m = inv.m;
                v[0] = p[12] * m[0] + p[13] * m[4] + p[14] * m[8] + m[12];
                v[1] = p[12] * m[1] + p[13] * m[5] + p[14] * m[9] + m[13];
                v[2] = p[12] * m[2] + p[13] * m[6] + p[14] * m[10] + m[14];
                v[3] = 1.0f;
            }
            store(c, v);
            ++i;
            break;
        }
        case kConstCameraPosition: {
            Matrix4 m = view;
            m.invert_orthonormal();
            // The inverse view's last row, its translation with m[15], is stored as the camera
            // position.
            store(c, m.m + 12);
            ++i;
            break;
        }
        default:
            // A kind without a case, including a matrix group's later kind whose first kind is
            // absent, stops the update with std::runtime_error; constants stored before it stay
            // stored.
            throw std::runtime_error("Unrecognized constant encountered during update_parameters.");
        }
    }
}

}  // namespace vlx
