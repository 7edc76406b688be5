// The device core against a recording stand-in for OpenGL: entry points,
// capability decisions, start-up, the deferred state caches, the draw path's
// queue and fall-back rules, and the device operations.

#include "devicestubgl.h"
#include "foreignblock.h"
#include "solidimage.h"

#include "gamefixture.h"
#include "vexlor/assertion.h"
#include "vexlor/engine.h"
#include "vexlor/geometry.h"
#include "vexlor/imageproducer.h"
#include "vexlor/matrix4.h"
#include "vexlor/ogldriver/oglcapabilities.h"
#include "vexlor/ogldriver/ogldevice.h"
#include "vexlor/pixelformat.h"
#include "vexlor/rendermethods.h"
#include "vexlor/shaderparameters.h"
#include "vexlor/texture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using vlx::gl;
using vlx::OGLRenderDevice;

// Counts matches, and overlapping ones count too because the search resumes one character after
// each hit: "aa" occurs twice in "aaa".
std::size_t occurrences(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// ---------------------------------------------------------------- entry points

struct EntryPoints : ::testing::Test {
    // The tests set `missing` on the stub before loading, which makes those lookups fail.
    test::StubGL stub;
};

TEST_F(EntryPoints, FirstMissingRequiredEntryInListOrderIsNamed)
{
    struct Case {
        std::set<std::string> missing;
        const char* named;
    };
    // Each case lists two missing names in its set, yet the message names only the one that comes
    // first in the loader's required list, for example glBindTexture and not glXIsDirect.
    const Case cases[] = {
        {{"glDrawRangeElements"}, "glDrawRangeElements"},          // an OpenGL 1.1 library
        {{"glXIsDirect", "glBindTexture"}, "glBindTexture"},
        {{"glXQueryVersion", "glReadPixels"}, "glReadPixels"},
    };
    for (const Case& c : cases) {
        stub.missing = c.missing;
        try {
            vlx::load_entry_points();
            ADD_FAILURE() << c.named << " is missing but loading succeeded";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()),
                      std::string("Could not load function ") + c.named + " from OpenGL library!");
        }
    }
}

// Loading stops at the first missing required entry, so glGetString, fetched after it, stays null.
TEST_F(EntryPoints, EntriesBeforeTheMissingOneAreStoredLaterOnesKeepTheirValue)
{
    stub.missing = {"glGenLists"};
    EXPECT_THROW(vlx::load_entry_points(), std::runtime_error);
    EXPECT_NE(gl.glRotatef, nullptr);
    EXPECT_EQ(gl.glGenLists, nullptr);
    EXPECT_EQ(gl.glGetString, nullptr) << "fetched after the failure";
}

// Optional entries are looked up one by one: glClientActiveTextureARB still loads although
// glActiveTextureARB is missing.
TEST_F(EntryPoints, MissingOptionalEntriesLeaveNullsAndLoadingSucceeds)
{
    stub.missing = {"glActiveTextureARB", "glBindBufferARB", "glProgramStringARB", "glXCreatePbuffer",
                    "glCombinerInputNV", "glTexBumpParameterfvATI"};
    ASSERT_NO_THROW(vlx::load_entry_points());
    EXPECT_EQ(gl.glActiveTextureARB, nullptr);
    EXPECT_EQ(gl.glBindBufferARB, nullptr);
    EXPECT_EQ(gl.glXCreatePbuffer, nullptr);
    EXPECT_NE(gl.glClientActiveTextureARB, nullptr);
    EXPECT_NE(gl.glDrawRangeElements, nullptr);
}

// ---------------------------------------------------------------- capabilities

struct Capabilities : test::GameFixture {
    test::StubGL stub;

    // Feeds the stub the extension string, the version, the texture unit count and 96 local
    // parameters, loads the entry points, and builds fresh capabilities from them.
    vlx::OGLCapabilities build(const std::string& extensions, const std::string& version, int units)
    {
        stub.strings[GL_EXTENSIONS] = extensions;
        stub.strings[GL_VERSION] = version;
        stub.integers[GL_MAX_TEXTURE_UNITS_ARB] = units;
        stub.integers[GL_MAX_PROGRAM_LOCAL_PARAMETERS_ARB] = 96;
        vlx::load_entry_points();
        return vlx::OGLCapabilities();
    }
};

TEST_F(Capabilities, DecisionsFromExtensionStringVersionAndUnits)
{
    struct Case {
        const char* extensions;
        const char* version;
        int units;
        bool use_vp, use_vbo;
        int max_units, max_locals;
    };
    // In these cases vertex programs are used with multitexture and 4 units but not with 2.
    // Without multitexture the unit count is 1 whatever the stub reports, and local parameters are
    // 0 without the vertex-program extension. The two listed driver versions refuse buffer
    // objects, but a trailing space makes the string differ, so those are accepted.
    const Case cases[] = {
        // two units: vertex programs supported but not used
        {"GL_ARB_multitexture GL_ARB_vertex_program", "2.1", 2, false, false, 2, 96},
        {"GL_ARB_multitexture GL_ARB_vertex_program", "2.1", 4, true, false, 4, 96},
        // without multitexture: one unit, never vertex programs
        {"GL_ARB_vertex_program GL_ARB_vertex_buffer_object", "2.1", 8, false, true, 1, 96},
        // a driver with broken buffer objects, compared whole
        {"GL_ARB_vertex_buffer_object", "1.4.0 NVIDIA 44.96", 1, false, false, 1, 0},
        {"GL_ARB_vertex_buffer_object", "1.4.0 NVIDIA 44.96 ", 1, false, true, 1, 0},
        {"GL_ARB_vertex_buffer_object", "1.4.0 NVIDIA 43.49", 1, false, false, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.extensions) + " / " + c.version);
        const vlx::OGLCapabilities caps = build(c.extensions, c.version, c.units);
        EXPECT_EQ(caps.use_vertex_program, c.use_vp);
        EXPECT_EQ(caps.use_vbo, c.use_vbo);
        EXPECT_EQ(caps.max_texture_units, c.max_units);
        EXPECT_EQ(caps.max_vp_local_parameters, c.max_locals);
    }
}

TEST_F(Capabilities, OnlyWholeWordsCountAndTheDecisionsAreLogged)
{
    // Spaces, a tab, a newline and leading blanks all separate words; four extensions come out.
    const vlx::OGLCapabilities caps =
        build("  GL_NV_vertex_array_range2\tGL_ATI_envmap_bumpmap GL_ARB_multitexture GL_ARB_vertex_program\n",
              "2.1", 2);
    EXPECT_TRUE(caps.has_nv_vertex_array_range2);
    EXPECT_FALSE(caps.has_nv_vertex_array_range) << "a prefix of a listed word";
    EXPECT_FALSE(caps.has_ati_bumpmap) << "only the emvmap spelling is looked for";
    EXPECT_TRUE(caps.has_vertex_program);
    EXPECT_EQ(caps.extensions.size(), 4u);
    EXPECT_FALSE(caps.use_pbuffer) << "no window: no GLX answer";
    const std::string log = log_text();
    EXPECT_NE(log.find("Using VP: 0"), std::string::npos) << log;
    EXPECT_NE(log.find("Max texture units: 2"), std::string::npos);
    EXPECT_NE(log.find("SDL_GetWMInfo failed."), std::string::npos);
}

// Only major version 1 with minor 3 or more qualifies; 2.0 is refused.
TEST(CapabilityGlx, PixelBuffersNeedGlx13OrLaterInTheOneLine)
{
    EXPECT_FALSE(vlx::OGLCapabilities::glx_version_offers_pbuffer(1, 2));
    EXPECT_TRUE(vlx::OGLCapabilities::glx_version_offers_pbuffer(1, 3));
    EXPECT_TRUE(vlx::OGLCapabilities::glx_version_offers_pbuffer(1, 4));
    EXPECT_FALSE(vlx::OGLCapabilities::glx_version_offers_pbuffer(2, 0));
}

// ---------------------------------------------------------------- the device

// A triangle of three positions; usage as given.
class Triangle : public vlx::GeometryProducer {
public:
    explicit Triangle(std::int32_t usage = 0) : _usage(usage) {}
    std::uint32_t class_id() const override { return 0x7e570001; }
    std::int32_t usage() const override { return _usage; }
    // Reports 12 vertices of one FLOAT3 position channel, 12 bytes each.
    void describe(std::vector<vlx::VertexChannel>& channels, std::int32_t& count) const override
    {
        channels = {{vlx::ElementType::FLOAT3, vlx::ChannelUsage::POSITION}};
        count = 12;
    }
    // Zero-fills count × 12 bytes and ignores the first vertex.
    void produce(void* destination, std::int32_t, std::int32_t count) override
    {
        std::memset(destination, 0, std::size_t(count) * 12);
    }

private:
    std::int32_t _usage;
};

// Identity transforms and no lights, as the fixed-function shader needs.
class Plain : public vlx::ShaderParameterSource {
public:
    // Both return the device's static defaults, so atoms drawn with this source use identity
    // matrices and no lights.
    vlx::TransformSP* transform() override { return &OGLRenderDevice::default_transform_source; }
    vlx::LightSP* light() override { return &OGLRenderDevice::default_light_source; }
};

// Its own blended rasterizer, and fog.
class Fogged : public Plain, public vlx::ExponentialFogSP, public vlx::RasterizerSP {
public:
    // Rasterizer values as the source gives them. The device's applied render states differ: in
    // RasterizerDefaultsAndFog a cull mode of 0 is applied as 1, and blends 4 and 5 are applied as
    // 5 and 6.
    vlx::RasterizerSP* rasterizer() override { return this; }
    std::int32_t cull_mode() override { return 0; }
    std::int32_t fill_mode() override { return 2; }
    std::int32_t depth_mode() override { return 1; }
    std::int32_t source_blend() override { return 4; }
    std::int32_t dest_blend() override { return 5; }
    vlx::ExponentialFogSP* fog() override { return this; }
    std::uint32_t color() override { return 0x80ff4000; }
    float density() override { return 0.5f; }
};

struct Device : test::GameFixture {
    // Declared first, so by declaration order the stub exists before the engine and device are
    // constructed.
    test::StubGL stub;
    vlx::Engine engine{""};
    OGLRenderDevice device{0, "data"};
    Plain plain_source;

    // Sets the stub's strings and limits, starts OpenGL on the device, then clears the recorded
    // calls so that each test sees only its own calls.
    void start(const std::string& extensions = "GL_ARB_multitexture GL_ARB_vertex_program",
               int lights = 8)
    {
        stub.strings[GL_EXTENSIONS] = extensions;
        stub.strings[GL_VERSION] = "2.1 Stub";
        stub.integers[GL_MAX_LIGHTS] = lights;
        stub.integers[GL_MAX_TEXTURE_UNITS_ARB] = 4;
        stub.integers[GL_MAX_TEXTURE_SIZE] = 2048;
        stub.integers[GL_MAX_PROGRAM_LOCAL_PARAMETERS_ARB] = 96;
        device.initialize_opengl();
        stub.calls.clear();
    }
};

TEST_F(Device, NewDeviceDefaults)
{
    std::vector<vlx::RenderQueueInfo> queues;
    device.get_render_queues(queues);
    const std::vector<vlx::RenderQueueInfo> expected = {{0, 0}, {1, 0}, {2, 2}, {3, 0}, {4, 0}};
    EXPECT_EQ(queues, expected);
    // The 0x60 byte here comes out as the third glClearColor argument, 96/255, in the clear test
    // below, with alpha 0.
    EXPECT_EQ(device.get_clear_color(), 0x00600000u);
    EXPECT_EQ(device.get_frame_count(), 0);
    EXPECT_EQ(device.get_primitive_count(), 0u);
    EXPECT_FALSE(device.get_wireframe());
    EXPECT_EQ(device.get_texture_bytes(), 0);
    EXPECT_EQ(device.get_geometry_bytes(), 0);
    EXPECT_EQ(device.default_rasterizer(), &OGLRenderDevice::default_rasterizer_source);
    OGLRenderDevice::DefaultTransformSP& t = OGLRenderDevice::default_transform_source;
    EXPECT_TRUE(t.world() == t.view() && t.view() == t.projection());
    OGLRenderDevice::DefaultLightSP& l = OGLRenderDevice::default_light_source;
    EXPECT_EQ(l.color1(), l.color2());
    EXPECT_TRUE(l.lights()->empty());
    // The fixture's own device was built before SetUp made the log, so a second device is needed
    // to see the constructor's line.
    OGLRenderDevice logged(0, "data");   // the log exists only after SetUp
    EXPECT_NE(log_text().find("Constructing OGLRenderDevice"), std::string::npos) << log_text();
}

// With 8 lights each is reset with 3 glLightf and 4 glLightfv calls. The blend states applied as 2
// and 1 correspond to GL_ONE and GL_ZERO, and nothing is left pending. With 0 lights no light call
// is made.
TEST_F(Device, StartUpSetsDefaultStateAndResetsLights)
{
    stub.strings[GL_EXTENSIONS] = "";
    stub.integers[GL_MAX_LIGHTS] = 8;
    device.initialize_opengl();
    const std::vector<std::string> names = stub.names();
    ASSERT_EQ(stub.count("glLightf"), 8 * 3);
    EXPECT_EQ(stub.count("glLightfv"), 8 * 4);
    const auto enables = stub.named("glEnable");
    ASSERT_FALSE(enables.empty());
    EXPECT_EQ(enables.front().args[0], GL_DEPTH_TEST);
    const auto blend = stub.named("glBlendFunc");
    ASSERT_EQ(blend.size(), 1u);
    EXPECT_EQ(blend[0].args, (std::vector<double>{GL_ONE, GL_ZERO}));
    EXPECT_EQ(device.render_states().applied[vlx::kRsSourceBlend], 2u);
    EXPECT_EQ(device.render_states().applied[vlx::kRsDestBlend], 1u);
    EXPECT_EQ(device.render_states().pending_count, 0u);
    const std::string log = log_text();
    EXPECT_LT(log.find("Initializing OpenGL"), log.find("Initializing dynamic vertex and index buffer managers"));
    EXPECT_NE(log.find("OpenGL initialization completed"), std::string::npos);

    stub.calls.clear();
    stub.integers[GL_MAX_LIGHTS] = 0;
    device.initialize_opengl();
    EXPECT_EQ(stub.count("glLightf") + stub.count("glLightfv"), 0);
}

TEST_F(Device, SecondStartUpForgetsTheOldContextsState)
{
    start();
    device.set_render_state(vlx::kRsBlendEnable, 1);
    device.use_light(2);
    device.flush_render_states();
    device.flush_lights();
    vlx::StreamBinding colours{{{1, vlx::kRegisterDiffuse, GL_UNSIGNED_BYTE, 4, 0}}};
    const std::uint8_t vertex[4] = {};
    device.bind_vertex_arrays(&colours, vertex, 4, 0);
    EXPECT_EQ(stub.count("glEnableClientState"), 1);

    // initialize_opengl must drop the record of blend, lights and client arrays; otherwise the
    // cache would skip these enables as already done.
    start();  // a new context: GL's blend, lights and arrays are off again
    device.set_render_state(vlx::kRsBlendEnable, 1);
    device.flush_render_states();
    device.begin_light_set();
    device.use_light(2);
    device.flush_lights();
    device.bind_vertex_arrays(&colours, vertex, 4, 0);
    EXPECT_EQ(stub.count("glEnable"), 2) << "blend and light 2 enabled again";
    EXPECT_EQ(stub.count("glEnableClientState"), 1) << "the colour array enabled again";
}

TEST_F(Device, RenderStatesAreDeferredAndFiltered)
{
    start();
    // Set and set back leaves one pending entry, but the flush compares it with the applied value
    // and issues nothing.
    device.set_render_state(vlx::kRsBlendEnable, 1);
    device.set_render_state(vlx::kRsBlendEnable, 0);
    EXPECT_EQ(device.render_states().pending_count, 1u);
    device.flush_render_states();
    EXPECT_TRUE(stub.calls.empty()) << "changed and changed back";

    // The flush below turns source blend 5 into GL_SRC_ALPHA while the destination keeps the
    // applied GL_ZERO. Fill mode 2 becomes GL_LINE and fog table mode 2 becomes GL_EXP2, and the
    // unknown state 99 is only logged.
    device.set_render_state(vlx::kRsSourceBlend, 5);  // only the source factor
    device.set_render_state(vlx::kRsFogColor, 0x80ff4000);
    device.set_render_state(vlx::kRsFillMode, 2);
    device.set_render_state(vlx::kRsFogTableMode, 2);
    device.set_render_state(99, 4);
    device.flush_render_states();
    ASSERT_EQ(stub.calls.size(), 4u);
    EXPECT_EQ(stub.calls[0].name, "glBlendFunc");
    EXPECT_EQ(stub.calls[0].args, (std::vector<double>{GL_SRC_ALPHA, GL_ZERO}));
    EXPECT_EQ(stub.calls[1].name, "glFogfv");
    EXPECT_EQ(stub.calls[2].name, "glPolygonMode");
    EXPECT_EQ(stub.calls[2].args[1], GL_LINE);
    EXPECT_EQ(stub.calls[3].args, (std::vector<double>{GL_FOG_MODE, double(GL_EXP2)}));
    EXPECT_NE(log_text().find("DEBUG: Set Render State (99, 4)"), std::string::npos);

    stub.calls.clear();
    device.set_texture_stage_state(1, 3, 7);
    device.flush_texture_stage_states();
    EXPECT_TRUE(stub.calls.empty());
    EXPECT_NE(log_text().find("DEBUG: Set Texture Stage State (1, 3, 7)"), std::string::npos);
}

TEST_F(Device, VertexProgramParametersUploadOnlyWhileProgramsAreUsed)
{
    start();
    // Index 5 is set twice but uploaded once, with its last value. Uploads follow the order in
    // which each index was first set.
    device.set_vp_local_parameter(5, 1, 2, 3, 4);
    device.set_vp_local_parameter(2, 0, 0, 0, 1);
    device.set_vp_local_parameter(5, 4, 3, 2, 1);
    device.flush_vp_local_parameters();
    const auto uploads = stub.named("glProgramLocalParameter4fvARB");
    ASSERT_EQ(uploads.size(), 2u);
    EXPECT_EQ(uploads[0].args[1], 5);
    EXPECT_EQ(uploads[1].args[1], 2);

    // Without the vertex-program extension nothing is uploaded, not even by a second flush.
    start("GL_ARB_multitexture");
    device.set_vp_local_parameter(5, 1, 2, 3, 4);
    device.flush_vp_local_parameters();
    device.flush_vp_local_parameters();
    EXPECT_EQ(stub.count("glProgramLocalParameter4fvARB"), 0);
}

TEST_F(Device, LightsFollowTheLastPreparedSet)
{
    start();
    device.begin_light_set();
    device.use_light(0);
    device.use_light(3);
    device.flush_lights();
    device.begin_light_set();
    device.use_light(3);
    device.flush_lights();
    device.begin_light_set();
    device.use_light(3);
    device.flush_lights();
    const std::vector<std::string> expected = {"glEnable", "glEnable", "glDisable"};
    EXPECT_EQ(stub.names(), expected);
    EXPECT_EQ(stub.calls[2].args[0], GL_LIGHT0);
}

TEST_F(Device, VertexArraysFeedBothUnitsAndSwitchOnlyDifferences)
{
    start();
    const std::uint8_t vertices[64] = {};
    vlx::StreamBinding texcoords{{{4, vlx::kRegisterTexCoord0, GL_FLOAT, 2, 8}}};
    // With the last argument 1 the texture coordinates go to two units: two pointers and two
    // enabled arrays.
    device.bind_vertex_arrays(&texcoords, vertices, 16, 1);
    EXPECT_EQ(stub.count("glTexCoordPointer"), 2);
    EXPECT_EQ(stub.count("glEnableClientState"), 2);

    stub.calls.clear();
    device.bind_vertex_arrays(&texcoords, vertices, 16, 1);
    EXPECT_EQ(stub.count("glEnableClientState") + stub.count("glDisableClientState"), 0);

    stub.calls.clear();
    vlx::StreamBinding positions{{{4, vlx::kRegisterPosition, GL_FLOAT, 3, 0}}};
    // Dropping the texture coordinates disables both arrays and resets each unit's current
    // coordinate to (0, 0, 0, 1).
    device.bind_vertex_arrays(&positions, vertices, 12, 0);
    EXPECT_EQ(stub.count("glDisableClientState"), 2);
    const auto resets = stub.named("glTexCoord4f");
    ASSERT_EQ(resets.size(), 2u);
    EXPECT_EQ(resets[0].args, (std::vector<double>{0, 0, 0, 1}));

    // A two-component normal is refused with an AssertionException.
    vlx::StreamBinding bad_normal{{{4, vlx::kRegisterNormal, GL_FLOAT, 2, 0}}};
    EXPECT_THROW(device.bind_vertex_arrays(&bad_normal, vertices, 8, 0), vlx::AssertionException);
}

TEST_F(Device, WithoutMultitextureNoAbsentEntryPointIsCalled)
{
    // These entries stay null, so any call through them would crash the test; only unit 0 may be
    // used.
    for (const char* name : {"glActiveTextureARB", "glClientActiveTextureARB", "glVertexAttribPointerARB",
                             "glEnableVertexAttribArrayARB", "glProgramLocalParameter4fvARB"})
        stub.missing.insert(name);
    start("");
    const std::uint8_t vertices[64] = {};
    vlx::StreamBinding binding{{{4, vlx::kRegisterTexCoord0, GL_FLOAT, 2, 0}, {4, 65, GL_FLOAT, 4, 8}}};
    device.bind_vertex_arrays(&binding, vertices, 24, 0);   // a null call would crash here
    device.set_texture(0, nullptr);
    device.set_texture(1, nullptr);
    EXPECT_EQ(stub.count("glTexCoordPointer"), 1) << "unit 0 only";
}

TEST_F(Device, ClearBuildsTheMaskAndOpensDepthWritesOnlyAroundIt)
{
    start();
    // Neither mask issues any call.
    device.clear(0);
    device.clear(8);
    EXPECT_TRUE(stub.calls.empty());

    // With depth writes off, clearing depth must open the mask before glClear and close it
    // afterwards, as the expected sequence shows.
    device.set_render_state(vlx::kRsDepthWrite, 0);
    device.flush_render_states();
    stub.calls.clear();
    device.clear(2);
    const std::vector<std::string> expected = {"glDepthMask", "glClearColor", "glClear", "glDepthMask"};
    ASSERT_EQ(stub.names(), expected);
    EXPECT_EQ(stub.calls[0].args[0], GL_TRUE);
    EXPECT_EQ(stub.calls[3].args[0], GL_FALSE);
    EXPECT_EQ(stub.calls[2].args[0], GL_DEPTH_BUFFER_BIT);
    EXPECT_DOUBLE_EQ(stub.calls[1].args[2], double(96.0f / 255.0f));
    EXPECT_EQ(stub.calls[1].args[3], 0);
}

TEST_F(Device, ScenesPresentsAndQueues)
{
    start();
    // Without a scene nothing is swapped or checked for errors, but the frame still counts.
    EXPECT_EQ(device.present(), 0);
    EXPECT_EQ(stub.count("glGetError"), 0) << "no scene: no swap, no error read";
    EXPECT_EQ(device.get_frame_count(), 1);

    EXPECT_THROW(device.end_scene(), vlx::AssertionException);
    device.begin_scene();
    EXPECT_THROW(device.begin_scene(), vlx::AssertionException);
    // Queues cannot change inside a scene.
    EXPECT_THROW(device.set_render_queues({{7, 0}}), vlx::AssertionException);
    EXPECT_TRUE(device.in_scene());
    // Queue 9 is not among the device's queues: the atom is dropped at end_scene without preparing
    // or changing its method.
    vlx::RenderAtom unknown;
    unknown.queue_id = 9;
    vlx::RenderMethod never{0, {99}, nullptr};
    unknown.method = &never;
    device.render(&unknown);
    device.end_scene();
    EXPECT_EQ(unknown.method, &never) << "dropped, never tried";
    EXPECT_EQ(log_text().find("falling back"), std::string::npos);
    device.present();
    EXPECT_EQ(device.get_frame_count(), 2);
}

TEST_F(Device, FallBackOnceThenDrawWithTheNextMethodForGood)
{
    start("GL_ARB_multitexture");  // no buffer objects: client memory
    Triangle triangle;
    // The vertex shader id 30 cannot be prepared, so the atom falls back to `second` once and
    // keeps it. The second frame draws without logging again.
    vlx::RenderMethod second{1, {23}, nullptr};
    vlx::RenderMethod first{1, {30}, &second};  // no vertex shader for it
    vlx::RenderAtom atom;
    atom.method = &first;
    atom.parameters = &plain_source;
    atom.streams = {&triangle};
    atom.primitive_type = vlx::kTriangleStrip;
    atom.primitive_count = 2;
    for (int frame = 0; frame < 2; ++frame) {
        device.begin_scene();
        device.render(&atom);
        device.end_scene();
    }
    EXPECT_EQ(atom.method, &second);
    EXPECT_EQ(occurrences(log_text(), "Unable to prepare render atom - falling back."), 1u);
    const auto draws = stub.named("glDrawArrays");
    ASSERT_EQ(draws.size(), 2u);
    // Two strip primitives take 4 vertices. Two frames give 2×2 = 4 primitives and 4×3 = 12
    // vertices.
    EXPECT_EQ(draws[0].args, (std::vector<double>{GL_TRIANGLE_STRIP, 0, 4}));
    EXPECT_EQ(device.get_primitive_count(), 4u);
    EXPECT_EQ(device.get_vertex_count(), 12u) << "three per primitive, whatever the type";

    vlx::RenderAtom nothing;   // no method: nothing drawn, nothing logged
    device.render(&nothing);
    // With nothing to fall back to, the method is set to null. The second render then has no
    // method and logs nothing.
    vlx::RenderMethod last{1, {31}, nullptr};
    atom.method = &last;
    device.begin_scene();
    device.render(&atom);
    device.render(&atom);
    device.end_scene();
    EXPECT_EQ(atom.method, nullptr);
    EXPECT_EQ(occurrences(log_text(), "Unable to fall back - aborting render."), 1u);
    EXPECT_EQ(stub.count("glDrawArrays"), 2);
}

TEST_F(Device, FailingDrawLeavesTheDeviceUsable)
{
    start("GL_ARB_multitexture");
    Triangle triangle;
    vlx::RenderMethod broken{9, {23}, nullptr};   // no pixel shader of id 9
    vlx::RenderMethod fine{1, {23}, nullptr};
    vlx::RenderAtom bad, good;
    bad.method = &broken;
    good.method = &fine;
    bad.streams = good.streams = {&triangle};
    bad.parameters = good.parameters = &plain_source;
    bad.primitive_count = good.primitive_count = 1;
    device.begin_scene();
    device.render(&bad);
    device.render(&good);
    // The missing pixel shader surfaces at end_scene as a logic_error. The whole frame is dropped,
    // including the good atom, and the device leaves the scene.
    EXPECT_THROW(device.end_scene(), std::logic_error);
    EXPECT_FALSE(device.in_scene());

    device.begin_scene();   // no assertion: the scene was left
    device.render(&good);
    device.end_scene();
    EXPECT_EQ(stub.count("glDrawArrays"), 1) << "the failed frame's atoms were dropped";
}

TEST_F(Device, RasterizerDefaultsAndFog)
{
    start("GL_ARB_multitexture");
    Triangle triangle;
    vlx::RenderMethod method{1, {23}, nullptr};
    Fogged fogged;
    vlx::RenderAtom plain, foggy;
    plain.method = foggy.method = &method;
    plain.streams = foggy.streams = {&triangle};
    plain.parameters = &plain_source;
    plain.primitive_count = foggy.primitive_count = 1;
    foggy.parameters = &fogged;

    // Immediate mode draws at render(), so the applied states can be read after each call.
    device.set_immediate_mode(true);
    device.render(&plain);
    const auto& applied = device.render_states().applied;
    // The default rasterizer applies cull 2, fill 3, depth 7, depth writes on and blending off.
    EXPECT_EQ(applied[vlx::kRsCullMode], 2u);
    EXPECT_EQ(applied[vlx::kRsFillMode], 3u);
    EXPECT_EQ(applied[vlx::kRsDepthEnable], 7u);
    EXPECT_EQ(applied[vlx::kRsDepthWrite], 1u);
    EXPECT_EQ(applied[vlx::kRsBlendEnable], 0u);

    device.render(&foggy);
    EXPECT_EQ(applied[vlx::kRsCullMode], 1u);
    EXPECT_EQ(applied[vlx::kRsDepthWrite], 0u);
    EXPECT_EQ(applied[vlx::kRsBlendEnable], 1u);
    EXPECT_EQ(applied[vlx::kRsSourceBlend], 5u);
    EXPECT_EQ(applied[vlx::kRsDestBlend], 6u);
    EXPECT_EQ(applied[vlx::kRsFogEnable], 1u);
    EXPECT_EQ(applied[vlx::kRsFogColor], 0x80ff4000u);
    // Fog density is kept as the float's bits in the 32-bit state slot, so it is copied out rather
    // than converted.
    float density;
    std::memcpy(&density, &applied[vlx::kRsFogDensity], sizeof density);
    EXPECT_EQ(density, 0.5f);

    device.render(&plain);   // default rasterizer again, fog off
    EXPECT_EQ(applied[vlx::kRsFogEnable], 0u);
    EXPECT_EQ(applied[vlx::kRsBlendEnable], 0u);
    device.set_render_state(vlx::kRsFogEnable, 1);
    device.flush_render_states();
    device.render(&plain);   // default just applied: no state touched, fog included
    EXPECT_EQ(applied[vlx::kRsFogEnable], 1u);
    EXPECT_EQ(stub.count("glDrawArrays"), 4);
}

TEST_F(Device, WireframeDrawsWithPixelShaderZeroAndLines)
{
    start("GL_ARB_multitexture");
    Triangle triangle;
    vlx::RenderMethod method{2, {23}, nullptr};
    vlx::RenderAtom atom;
    atom.method = &method;
    atom.parameters = &plain_source;
    atom.streams = {&triangle};
    atom.primitive_count = 1;
    // Wireframe must draw with fill mode 2, which flush_render_states turns into GL_LINE.
    device.set_wireframe(true);
    device.set_immediate_mode(true);
    device.render(&atom);
    EXPECT_EQ(device.render_states().applied[vlx::kRsFillMode], 2u);
    EXPECT_EQ(stub.count("glDrawArrays"), 1);
}

TEST_F(Device, ReleasedTextureLeavesEveryUnitItWasBoundTo)
{
    start();
    test::SolidImage image{0x80808080};
    {
        vlx::SimpleTexture texture(&image);
        device.set_texture(0, &texture);
        device.set_texture(2, &texture);
        device.set_texture(2, &texture);   // already bound: nothing
        // Counting only the unit bindings: one bind at creation, then one each for units 0 and 2,
        // since the repeat on unit 2 is skipped.
        EXPECT_EQ(stub.count("glBindTexture") - 1, 2) << "one bind at creation, one per unit";
        stub.calls.clear();
    }   // the texture goes: the engine tells the device
    EXPECT_EQ(device.bound_texture(0), nullptr);
    EXPECT_EQ(device.bound_texture(2), nullptr);
    EXPECT_EQ(stub.count("glDisable"), 2) << "both units' targets switched off";

    // A new texture may sit at the freed address. It must still be enabled and bound, because the
    // release cleared the units' record.
    vlx::SimpleTexture next(&image);   // may reuse the address
    stub.calls.clear();
    device.set_texture(0, &next);
    EXPECT_EQ(device.bound_texture(0), &next);
    EXPECT_EQ(stub.count("glEnable"), 1);
    EXPECT_GE(stub.count("glBindTexture"), 1);
    // Unit 9 is beyond the 4 units the stub reports, so it is ignored and reads back as null.
    device.set_texture(9, &next);   // beyond the display's units: nothing
    EXPECT_EQ(device.bound_texture(9), nullptr);
}

// ------------------------------------------- the record of OpenGL's own state

// Plain with a diffuse texture and a world matrix of its own.
class Textured : public Plain, public vlx::TransformSP {
public:
    vlx::TransformSP* transform() override { return this; }
    const vlx::Matrix4* world() override { return &world_m; }
    const vlx::Matrix4* view() override { return &vlx::Matrix4::identity(); }
    const vlx::Matrix4* projection() override { return &vlx::Matrix4::identity(); }
    vlx::Texture* diffuse_texture() override { return texture; }
    vlx::Texture* self_illumination_texture() override { return texture; }
    // The test changes this matrix between draws to force a new world transform.
    vlx::Matrix4 world_m = vlx::Matrix4::identity();
    vlx::Texture* texture = nullptr;
};

// One fixed-function atom, drawn and its calls taken apart.
struct StateRecord : Device {
    Triangle triangle;
    vlx::RenderMethod gouraud_diffuse{2, {23}, nullptr};
    vlx::RenderMethod selfillum{3, {23}, nullptr};
    Textured source;
    test::SolidImage image{0x80808080};
    vlx::RenderAtom atom;

    // Immediate mode plus cube maps: each draw issues the whole fixed-function state set,
    // including unit 1's reflection state.
    void SetUp() override
    {
        Device::SetUp();
        // Cube maps: unit 1's reflection state is set for every atom too.
        start("GL_ARB_multitexture GL_ARB_texture_cube_map");
        device.set_immediate_mode(true);
        atom.method = &gouraud_diffuse;
        atom.parameters = &source;
        atom.streams = {&triangle};
        atom.primitive_type = vlx::kTriangleList;
        atom.primitive_count = 1;
    }
    // The calls of one draw, each as "name arg0".
    std::vector<std::string> draw()
    {
        stub.calls.clear();
        device.render(&atom);
        std::vector<std::string> lines;
        for (const test::GLCall& call : stub.calls) {
            char arg[32] = "";
            if (!call.args.empty())
                std::snprintf(arg, sizeof arg, " 0x%x", unsigned(call.args[0]));
            lines.push_back(call.name + arg);
        }
        return lines;
    }
    static std::size_t count(const std::vector<std::string>& lines, const std::string& prefix)
    {
        // rfind with position 0 checks only for a match at the start, so this counts the lines
        // that begin with the prefix.
        return std::size_t(std::count_if(lines.begin(), lines.end(),
                                         [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
    }
};

// Uses the same format as draw(), so GL_TEXTURE_2D gives "glEnable 0xde1" and matches a recorded
// line.
std::string hex_line(const char* name, unsigned value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%s 0x%x", name, value);
    return text;
}

TEST_F(StateRecord, AnAtomDrawnAgainSetsNoStateAgain)
{
    vlx::SimpleTexture texture(&image);
    source.texture = &texture;
    // The first draw must set matrices, lights, the unit, material and texture; the second must
    // set none of these again.
    const std::vector<std::string> first = draw();
    for (const char* name : {"glMatrixMode", "glLoadMatrixf", "glEnable", "glDisable", "glActiveTextureARB",
                             "glMaterialfv", "glBindTexture"})
        EXPECT_GE(count(first, name), 1u) << name;
    // The same atom again: only the arrays and the draw. (The texture
    // coordinates' unit selection of the arrays is the binder's own.)
    const std::vector<std::string> again = draw();
    EXPECT_EQ(again, (std::vector<std::string>{"glVertexPointer 0x3", "glDrawArrays 0x4"}));
}

// After each event the next draw must issue again what OpenGL may no longer
// hold, and only that.
TEST_F(StateRecord, WhatOpenGLMayNoLongerHoldIsSetAgain)
{
    vlx::SimpleTexture texture(&image);
    source.texture = &texture;
    const std::string unit0 = hex_line("glActiveTextureARB", GL_TEXTURE0_ARB);
    const std::string lighting = hex_line("glEnable", GL_LIGHTING);
    const std::string projection = hex_line("glMatrixMode", GL_PROJECTION);
    struct Case {
        const char* event;
        std::function<void()> happen;
        std::vector<std::string> expected;   // lines the next draw must hold
        std::vector<std::string> absent;     // lines it must not
    };
    vlx::SimpleRenderTarget target(64, 64);
    vlx::SimpleTexture other(&image);
    std::unique_ptr<vlx::SimpleTexture> replaced;
    const std::vector<Case> cases = {
        {"a new context", [&] { start("GL_ARB_multitexture GL_ARB_texture_cube_map"); },
         {projection, lighting, unit0, "glBindTexture 0xde1"}, {}},
        // The same context: the textures stay bound.
        {"a switch to a render target",
         [&] {
             // Pixel buffers are forced on; without them set_render_target does nothing, as the
             // last device test shows.
             device.capabilities()->use_pbuffer = true;
             device.set_render_target(&target);
         },
         {projection, lighting}, {}},
        {"the switch back to the window",
         [&] {
             device.set_render_target(nullptr);
             device.capabilities()->use_pbuffer = false;
         },
         {projection, lighting}, {}},
        {"a new world matrix", [&] { source.world_m.m[12] = 3.0f; },
         {hex_line("glMatrixMode", GL_MODELVIEW), "glMultMatrixf"}, {projection, lighting, unit0}},
        // Another shader's list may leave any unit active: the new texture's
        // unit is selected again, though the record last had unit 0 too.
        {"a pixel-shader change",
         [&] {
             // Unit 0 is selected by hand so that the device's record and OpenGL agree on unit 0
             // just before the shader change.
             device.select_texture_unit(0);
             atom.method = &selfillum;
             source.texture = &other;
         },
         {"glCallList", "glBindTexture 0xde1"}, {projection, lighting}},
        // The engine releases the texture; a new one may take its address.
        {"a texture deletion",
         [&] {
             source.texture = nullptr;
             // The new texture is constructed in the old one's place, so only the deletion notice
             // can tell the device that its record is stale.
             texture.~SimpleTexture();
             new (&texture) vlx::SimpleTexture(&image);
             source.texture = &texture;
         },
         {hex_line("glEnable", GL_TEXTURE_2D), "glBindTexture 0xde1"}, {projection, lighting}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        // Each case starts from the same method and texture and draws twice. The second draw must
        // be exactly the 2 lines of a settled atom, so any extra line after the event is due to
        // the event.
        atom.method = &gouraud_diffuse;
        source.texture = &texture;
        draw();
        ASSERT_EQ(draw().size(), 2u) << "settled before the event";
        c.happen();
        const std::vector<std::string> next = draw();
        for (const std::string& line : c.expected)
            EXPECT_GE(count(next, line), 1u) << line;
        for (const std::string& line : c.absent)
            EXPECT_EQ(count(next, line), 0u) << line;
        if (c.event == std::string("a pixel-shader change")) {
            // The unit is selected between the list and the binding (the
            // list's own recording, the first time, comes before).
            const auto list = std::find(next.begin(), next.end(), "glCallList 0x0");
            const auto select = std::find(list, next.end(), unit0);
            EXPECT_LT(select, std::find(list, next.end(), "glBindTexture 0xde1"));
        }
    }
}

// Making a texture (preloading it, or a render target's) binds it on the
// active unit: the unit must get back the texture the record says it holds,
// or the next draw of that texture, skipped as already bound, would draw
// with the new one.
TEST_F(StateRecord, ATextureMadeBetweenDrawsLeavesTheUnitsTheirTextures)
{
    vlx::SimpleTexture texture(&image);
    source.texture = &texture;
    draw();
    ASSERT_EQ(draw().size(), 2u) << "settled";
    std::vector<std::string> lines;
    for (int made_by : {0, 1}) {
        SCOPED_TRACE(made_by == 0 ? "preloaded" : "a render target's");
        vlx::SimpleTexture preloaded(&image);
        vlx::SimpleRenderTarget target(64, 64);
        stub.calls.clear();
        if (made_by == 0) {
            device.preload_texture(&preloaded);
        } else {
            device.capabilities()->use_pbuffer = true;
            device.set_render_target(&target);
        }
        // The last binding on unit 0 is the recorded texture's again: after
        // the new texture's own binding comes one more, on unit 0.
        int last_unit = 0, bindings_after_made = -1;
        // Tracks the active unit from glActiveTextureARB. Each glGenTextures resets the count to
        // -1, so after it the new texture's own binding on unit 0 brings the count to 0, and
        // restoring the recorded texture brings it to 1.
        for (const test::GLCall& call : stub.calls) {
            if (call.name == "glActiveTextureARB" && !call.args.empty())
                last_unit = int(call.args[0]) - int(GL_TEXTURE0_ARB);
            if (call.name == "glGenTextures")
                bindings_after_made = -1;
            if (call.name == "glBindTexture" && last_unit == 0)
                ++bindings_after_made;
        }
        EXPECT_EQ(bindings_after_made, 1) << "unit 0 bound again after the new texture";
        // Back to the window with pixel buffers off, so the next iteration starts from the same
        // state.
        device.set_render_target(nullptr);
        device.capabilities()->use_pbuffer = false;
    }
}

TEST_F(StateRecord, ADeletedBufferIsBoundAgainUnderItsReusedName)
{
    // The cache is kept per target, so the same name is bound once on each target and the repeat
    // is skipped.
    device.bind_buffer(GL_ARRAY_BUFFER_ARB, 5);
    device.bind_buffer(GL_ELEMENT_ARRAY_BUFFER_ARB, 5);
    device.bind_buffer(GL_ARRAY_BUFFER_ARB, 5);
    EXPECT_EQ(stub.count("glBindBufferARB"), 2) << "once per target";
    device.delete_buffer(5);   // OpenGL binds 0 where it was bound
    device.bind_buffer(GL_ARRAY_BUFFER_ARB, 0);
    EXPECT_EQ(stub.count("glBindBufferARB"), 2) << "0 is bound already";
    // After the deletion, the record holds 0 for both targets, so name 5 must be bound again on
    // each.
    device.bind_buffer(GL_ARRAY_BUFFER_ARB, 5);   // a new buffer under the old name
    device.bind_buffer(GL_ELEMENT_ARRAY_BUFFER_ARB, 5);
    EXPECT_EQ(stub.count("glBindBufferARB"), 4);
}

// Colour material copies the vertex colour into the material colours it
// follows: those are set again whenever asked, the others only on a change.
TEST_F(StateRecord, MaterialColoursFollowedByColourMaterialAreNeverTakenAsSet)
{
    const float black[4] = {0, 0, 0, 0};
    // Emission is set once because it is not followed. Ambient is followed under
    // GL_AMBIENT_AND_DIFFUSE and is set each time. With colour material off, ambient is again
    // cached.
    device.set_color_material(GL_AMBIENT_AND_DIFFUSE);
    device.switch_capability(vlx::kCapColorMaterial, true);
    stub.calls.clear();
    device.set_material(GL_EMISSION, black);
    device.set_material(GL_EMISSION, black);
    device.set_material(GL_AMBIENT, black);
    device.set_material(GL_AMBIENT, black);
    EXPECT_EQ(stub.count("glMaterialfv"), 3) << "emission once, the followed ambient twice";
    device.switch_capability(vlx::kCapColorMaterial, false);
    stub.calls.clear();
    device.set_material(GL_AMBIENT, black);
    device.set_material(GL_AMBIENT, black);
    EXPECT_EQ(stub.count("glMaterialfv"), 1);
    // Following emission now: the recorded black emission may be gone.
    device.set_color_material(GL_EMISSION);
    device.switch_capability(vlx::kCapColorMaterial, true);
    device.switch_capability(vlx::kCapColorMaterial, false);
    stub.calls.clear();
    device.set_material(GL_EMISSION, black);
    device.set_material(GL_AMBIENT, black);
    EXPECT_EQ(stub.count("glMaterialfv"), 1) << "emission again, ambient kept";
}

TEST_F(Device, ForeignBlocksAndRenderTargetsWithoutPixelBuffersAreRefused)
{
    test::ForeignBlock foreign;
    try {
        device.set_parameter_block(foreign);
        ADD_FAILURE() << "a block of another device was taken";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Parameter block is not D3DRenderDevice compatible");
    }
    start();   // no window: GLX is not asked, pixel buffers stay off
    test::SolidImage image{0x80808080};
    vlx::SimpleTexture texture(&image);
    // Without pixel buffers, both the switch and the switch back must issue nothing.
    device.set_render_target(&texture);
    device.set_render_target(nullptr);
    EXPECT_TRUE(stub.calls.empty());
}

TEST(OGLCallFailedException, MessageEndsWithTheCodeInHexadecimal)
{
    // 1282 is 0x502, so the code appears as "(502)" after the message and a newline.
    const vlx::OGLCallFailedException e("Could not set video mode.", 1282);
    EXPECT_STREQ(e.what(), "Could not set video mode.\nUnrecognized error code (502)");
    EXPECT_EQ(e.error_code(), 1282);
}

}  // namespace
