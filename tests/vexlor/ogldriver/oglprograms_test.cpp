// Vertex programs and the fixed-function program of the OpenGL device, on a
// recording OpenGL stub.

#include "programfixture.h"

#include "support/checkplace.h"
#include "vexlor/assertion.h"

namespace {

using namespace programtest;

// --- vertex programs -------------------------------------------------------

TEST_F(ProgramsTest, TangentSpaceProgramTablesAndConstants)
{
    start(kVertexPrograms, 4);
    vlx::OGLCustomVertexShader shader(*device, kTangentList);
    // rfind with a start position of 0 can only match at the front, so this checks that the
    // program text begins with the header rather than merely containing it.
    EXPECT_EQ(ProgramStubGL::program_text.rfind("!!ARBvp1.0", 0), 0u);
    EXPECT_NE(ProgramStubGL::program_text.find("ADD r_eyevector_worldspace, r_position_worldspace, -c_camerapos;"),
              std::string::npos);

    // Each constant's register equals its kind and every instance is zero, so the collected kinds
    // are also the registers the program uses; kinds 4 and 9 are absent.
    std::vector<std::int32_t> kinds;
    for (const vlx::VertexConstant& c : shader.constants()) {
        kinds.push_back(c.kind);
        EXPECT_EQ(c.reg, c.kind);
        EXPECT_EQ(c.instance, 0);
    }
    EXPECT_EQ(kinds, (std::vector<std::int32_t>{1, 2, 3, 5, 6, 7, 8, 10}));
    // Sweeps usages from -1 to 25. Only the five mapped usages name an attribute; every other
    // usage, including -1, must give -1. For example, usage 7 gives attribute 3, and usage 3 gives
    // -1.
    for (std::int32_t usage = -1; usage < 26; ++usage) {
        const std::map<std::int32_t, std::int32_t> expected = {{1, 0}, {2, 1}, {7, 3}, {20, 4}, {21, 5}};
        const auto it = expected.find(usage);
        EXPECT_EQ(shader.attribute_for(usage), it == expected.end() ? -1 : it->second) << usage;
    }

    // A rotation of 90 degrees about z, then a move: its orthonormal inverse
    // turns back and moves back.
    MatrixSource source;
    // The array is read as rows with the move in the last row, as the col lambda shows. The
    // entries at 0, 1, 4 and 5 turn x onto y and y onto -x, and entries 12 to 14 move by (1, 2,
    // 3).
    source.world_m = vlx::Matrix4::identity();
    source.world_m.m[0] = 0; source.world_m.m[1] = 1;
    source.world_m.m[4] = -1; source.world_m.m[5] = 0;
    source.world_m.m[12] = 1; source.world_m.m[13] = 2; source.world_m.m[14] = 3;
    source.view_m = translation(0, 0, -10);
    source.projection_m.m[0] = 2;
    shader.update_parameters(device->resources(), &source);
    // uploaded() maps each register, written in hex, to its uploaded floats.
    const auto values = uploaded();

    // The expected values come from the same Matrix4 operations, so the check compares registers
    // against them rather than against hand-written numbers.
    vlx::Matrix4 inverse = source.world_m;
    inverse.invert_orthonormal();
    const vlx::Matrix4 wvp = source.world_m * source.view_m * source.projection_m;
    // Takes elements c, 4+c, 8+c and 12+c, which is column c of the array. A register therefore
    // carries a column; for the world matrix, column 0 ends in its x move, 1.
    auto col = [](const vlx::Matrix4& m, int c) { return floats({m.m[c], m.m[4 + c], m.m[8 + c], m.m[12 + c]}); };
    // One upload for each of the eight constants.
    ASSERT_EQ(values.size(), 8u);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(values.at(hex(1 + c)), col(inverse, c)) << c;
    EXPECT_EQ(values.count("0x4"), 0u);
    // Registers 5 to 8 hold all four columns of world times view times projection, multiplied in
    // that order.
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(values.at(hex(5 + c)), col(wvp, c)) << c;
    // The view moves by -10 in z, so the camera sits at z = 10 in world space.
    EXPECT_EQ(values.at("0xa"), floats({0, 0, 10, 1}));  // the camera in world space
}

TEST_F(ProgramsTest, ScreenProjectionUnitsAndLightInstances)
{
    start(kVertexPrograms, 4);
    vlx::OGLCustomVertexShader projection(*device, {0, 3, 15, 13, 6, 8, 9});
    EXPECT_NE(ProgramStubGL::program_text.find("MAD r_texcoord1, r_texcoord1, c_units1.zzxx, c_units1.zzxw;"),
              std::string::npos);
    MatrixSource source;
    projection.update_parameters(device->resources(), &source);
    // With a default MatrixSource, register 0 receives 0, 0.25, 0.5, 1.
    EXPECT_EQ(uploaded().at("0x0"), floats({0, 0.25f, 0.5f, 1}));

    vlx::OGLCustomVertexShader lit(*device, {18, 18, 18, 0, 15, 6, 8});
    // Three instructions of 18 give a light count of 3.
    EXPECT_EQ(lit.light_count(), 3);
    std::vector<std::pair<int, int>> entries;
    for (const vlx::VertexConstant& c : lit.constants())
        entries.emplace_back(c.kind, c.instance);
    // Kind 9 appears once per light, as instances 0 to 2, while each other kind appears once with
    // instance 0.
    EXPECT_EQ(entries, (std::vector<std::pair<int, int>>{{5, 0}, {6, 0}, {7, 0}, {8, 0}, {9, 0}, {9, 1}, {9, 2}}));

    // Two lights for three instances: the last instance (the register's
    // final value) is zero; with three it is the weakest light in object space.
    auto near = make_light(2.0f, 1.0f), far = make_light(5.0f, 1.0f), weak = make_light(1.0f, 0.1f);
    source.has_light = true;
    source.world_m = translation(1, 0, 0);
    source.light_list = {near.get(), far.get()};
    lit.update_parameters(device->resources(), &source);
    EXPECT_EQ(uploaded().at("0x9"), floats({0, 0, 0, 0}));
    source.light_list = {near.get(), weak.get(), far.get()};
    lit.update_parameters(device->resources(), &source);
    // Only the first three components are compared; the fourth is left unchecked.
    EXPECT_EQ(uploaded().at("0x9").substr(0, 5), "0 0 0");
    // The selection keeps all three lights, with the weak one last, which is why the register's
    // final instance holds it.
    ASSERT_EQ(lit.selected_lights().size(), 3u);
    EXPECT_EQ(lit.selected_lights()[2].first, weak.get());
}

TEST_F(ProgramsTest, RefusedProgramsAreLoggedAndLeaveNoProgram)
{
    start(kVertexPrograms, 4);
    // The eight-instruction list is refused before any program string reaches the stub, and the
    // refusal is written to the log.
    EXPECT_THROW(vlx::OGLCustomVertexShader(*device, {0, 1, 2, 3, 4, 5, 6, 7}), vlx::CapabilityViolationException);
    EXPECT_TRUE(ProgramStubGL::matching("glProgramStringARB").empty());
    EXPECT_NE(log_text().find("Unimplemented shader: 8\n"), std::string::npos);

    // The stub reports this error after the program string. The driver then logs the stub's error
    // position and deletes the program name it was given, 0x7.
    ProgramStubGL::next_error = GL_INVALID_OPERATION;
    EXPECT_THROW(vlx::OGLCustomVertexShader(*device, kTangentList), vlx::CapabilityViolationException);
    EXPECT_NE(log_text().find("ERROR: Vertex program failure.  pos: 17\n"), std::string::npos);
    EXPECT_EQ(ProgramStubGL::matching("glDeleteProgramsARB"), std::vector<std::string>{"glDeleteProgramsARB 0x7"});

    // An out-of-memory error is refused with the same exception.
    ProgramStubGL::next_error = GL_OUT_OF_MEMORY;
    EXPECT_THROW(vlx::OGLCustomVertexShader(*device, kTangentList), vlx::CapabilityViolationException);
}

// One stream-binding case: the producer's channels, the program's instructions, whether the layout
// is kept as given, and the expected element bindings.
struct StreamCase {
    std::vector<VertexChannel> channels;
    std::vector<std::int32_t> instructions;
    bool in_order;
    std::vector<vlx::VertexArrayElement> bindings;  // size, reg, type, count, offset
};

TEST_F(ProgramsTest, VertexProgramStreamBindings)
{
    start(kVertexPrograms, 4);
    const std::vector<StreamCase> cases = {
        {{{ElementType::FLOAT3, ChannelUsage::POSITION}, {ElementType::FLOAT3, ChannelUsage::NORMAL},
          {ElementType::FLOAT2, ChannelUsage::TEXCOORD0}},
         {0, 1, 3, 15, 6, 8, 9},
         true,
         {{4, 64, GL_FLOAT, 3, 0}, {4, 65, GL_FLOAT, 3, 12}, {4, 67, GL_FLOAT, 2, 24}}},
        {{{ElementType::FLOAT3, ChannelUsage::POSITION}, {ElementType::FLOAT3, ChannelUsage::NORMAL},
          {ElementType::FLOAT2, ChannelUsage::TEXCOORD0}, {ElementType::FLOAT3, ChannelUsage::TANGENT_S},
          {ElementType::FLOAT3, ChannelUsage::TANGENT_T}},
         kTangentList,
         false,
         {{4, 64, GL_FLOAT, 3, 0}, {4, 65, GL_FLOAT, 3, 12}, {4, 67, GL_FLOAT, 2, 24},
          {4, 68, GL_FLOAT, 3, 32}, {4, 69, GL_FLOAT, 3, 44}}},
        // An element the program does not fetch still takes its room.
        {{{ElementType::FLOAT3, ChannelUsage::POSITION}, {ElementType::COLOR, ChannelUsage::DIFFUSE},
          {ElementType::FLOAT2, ChannelUsage::TEXCOORD0}},
         {0, 2, 3, 15, 6, 8, 9},
         true,
         {{4, 64, GL_FLOAT, 3, 0}, {1, 66, GL_UNSIGNED_BYTE, 4, 12}, {4, 67, GL_FLOAT, 2, 16}}},
        {{{ElementType::FLOAT3, ChannelUsage::POSITION}, {ElementType::COLOR, ChannelUsage::DIFFUSE},
          {ElementType::SHORT2, ChannelUsage::TEXCOORD0}},
         {0, 3, 15, 6, 8, 9, 10},
         true,
         {{4, 64, GL_FLOAT, 3, 0}, {2, 67, GL_SHORT, 2, 16}}},
    };
    // Offsets follow element sizes: FLOAT3 takes 12 bytes, FLOAT2 8 and COLOR 4. This gives 0, 12
    // and 24, then 32 and 44 in the tangent case, and puts the texture coordinate at 16 after a
    // colour.
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const StreamCase& c = cases[k];
        // A fresh shader is made for each case, and the recorded calls are cleared only after its
        // construction, so the checks below see only the calls made while preparing streams.
        vlx::OGLCustomVertexShader shader(*device, c.instructions);
        FixedLayout producer(c.channels);
        vlx::StreamDescriptions layout;
        ProgramStubGL::calls.clear();
        device->forget_gl_state();   // each case as the first draw of a context
        const vlx::StreamBinding* binding = shader.prepare_streams(device->resources(), {&producer}, layout);
        ASSERT_NE(binding, nullptr);
        // The layout keeps the producer's channels unchanged and reports three vertices.
        EXPECT_EQ(layout.slots[0].channels, c.channels) << k;
        EXPECT_EQ(layout.slots[0].vertex_count, 3) << k;
        // The described flag must match in_order; only the tangent case expects false.
        EXPECT_EQ(layout.slots[0].described, c.in_order) << k;
        // The last case binds two elements, because its program does not fetch the colour. The
        // texture coordinate still sits at 16, behind the colour's 4 bytes.
        ASSERT_EQ(binding->elements.size(), c.bindings.size()) << k;
        for (std::size_t i = 0; i < c.bindings.size(); ++i) {
            const auto& a = binding->elements[i];
            const auto& e = c.bindings[i];
            EXPECT_EQ(std::vector<int>({a.size, a.reg, a.type, a.count, a.offset}),
                      std::vector<int>({e.size, e.reg, e.type, e.count, e.offset}))
                << k << " element " << i;
        }
        // Preparing streams enables vertex programs and binds program 0x7, the name the stub hands
        // out.
        EXPECT_NE(ProgramStubGL::find("glEnable " + hex(GL_VERTEX_PROGRAM_ARB)), -1) << k;
        EXPECT_NE(ProgramStubGL::find("glBindProgramARB " + hex(GL_VERTEX_PROGRAM_ARB) + " 0x7"), -1) << k;
    }
}

TEST_F(ProgramsTest, LightSelectionPrefersWeightOverDistance)
{
    start(kVertexPrograms, 4);
    vlx::OGLFixedFunctionShader shader(*device, {23});
    // A dim light right here, a bright one farther away, one out of range,
    // and one whose range equals its inner range (no usable weight).
    auto dim = make_light(1.0f, 0.2f), bright = make_light(20.0f, 1.0f), gone = make_light(50.0f, 1.0f, 10.0f);
    auto flat = make_light(3.0f, 1.0f, 0.0f);
    // n is 2, yet all four lights stay in the selection. Ordering puts the far bright light first,
    // with a weight near 0.8, ahead of the near dim one.
    shader.select_lights({dim.get(), flat.get(), gone.get(), bright.get()}, 2);
    ASSERT_EQ(shader.selected_lights().size(), 4u);
    EXPECT_EQ(shader.selected_lights()[0].first, bright.get());
    EXPECT_EQ(shader.selected_lights()[1].first, dim.get());
    EXPECT_NEAR(shader.selected_lights()[0].second, 0.8f, 1e-3f);

    // With n at 5 and only two lights, the bright light still comes first.
    shader.select_lights({dim.get(), bright.get()}, 5);  // n beyond the list is clamped
    EXPECT_EQ(shader.selected_lights()[0].first, bright.get());
}

// --- fixed-function program ------------------------------------------------

TEST_F(ProgramsTest, FixedFunctionCountsAndRejectsForeignInstructions)
{
    start(kVertexPrograms, 4);
    // A second start-up on an implementation with a single light.
    ProgramStubGL::integers[GL_MAX_LIGHTS] = 1;
    // initialize_opengl reads the light limit again. With a limit of 1, two light instructions
    // count as one light; with a limit of 8, they count as two.
    device->initialize_opengl();
    EXPECT_EQ(vlx::OGLFixedFunctionShader(*device, {23, 24, 24}).light_count(), 1);
    ProgramStubGL::integers[GL_MAX_LIGHTS] = 8;
    device->initialize_opengl();
    EXPECT_EQ(vlx::OGLFixedFunctionShader(*device, {23, 24, 24}).light_count(), 2);
    const vlx::OGLFixedFunctionShader shader(*device, {23, 24, 24, 25, 26, 26});
    // The counts follow the instruction list: one 23, two 24, one 25 and two 26 give 1, 2, 1 and
    // 2.
    EXPECT_EQ(std::vector<int>({shader.transform_count(), shader.light_count(), shader.emissive_count(),
                                shader.reflection_count()}),
              std::vector<int>({1, 2, 1, 2}));
    // If construction does not throw, ADD_FAILURE records it. The catch then checks the failed
    // expression's text and that the exception names the shader's source file.
    try {
        vlx::OGLFixedFunctionShader bad(*device, {23, 5});
        ADD_FAILURE() << "an instruction below 23 was accepted";
    } catch (const vlx::AssertionException& e) {
        EXPECT_EQ(e.expression(), "program[i] >= RenderMethod::D3DFF_INSTRUCTION_BEGIN && program[i] < "
                                  "RenderMethod::D3DFF_INSTRUCTION_END");
        EXPECT_TRUE(test::names_its_place(e, "vexlor/ogldriver/oglfixedfunctionshader.cpp"));
    }
}

// A sort case: the channels given, the channels expected after sort_elements, and whether a repack
// was needed.
struct SortCase {
    std::vector<VertexChannel> in;
    std::vector<VertexChannel> out;
    bool repacked;
};

TEST_F(ProgramsTest, FixedFunctionStreamsKeepDrawableElementsInOrder)
{
    start(kVertexPrograms, 4);
    const VertexChannel pos{ElementType::FLOAT3, ChannelUsage::POSITION};
    const VertexChannel normal{ElementType::FLOAT3, ChannelUsage::NORMAL};
    const VertexChannel tangent{ElementType::FLOAT3, ChannelUsage::TANGENT_S};
    const VertexChannel tex{ElementType::FLOAT2, ChannelUsage::TEXCOORD0};
    const VertexChannel colour{ElementType::COLOR, ChannelUsage::DIFFUSE};
    // Drawable elements come out as position, normal, colour, then texture coordinate, and
    // tangents are dropped. Repacking is reported whenever the order changes or an element goes;
    // an empty list needs none.
    const std::vector<SortCase> cases = {
        {{pos, normal, tex}, {pos, normal, tex}, false},
        {{pos, normal, tangent, tex}, {pos, normal, tex}, true},
        {{tex, pos}, {pos, tex}, true},
        {{tex, colour, normal, pos}, {pos, normal, colour, tex}, true},
        {{tangent}, {}, true},
        {{}, {}, false},
    };
    for (std::size_t k = 0; k < cases.size(); ++k) {
        // sort_elements reorders its argument in place, so each case works on a copy.
        std::vector<VertexChannel> channels = cases[k].in;
        EXPECT_EQ(vlx::OGLFixedFunctionShader::sort_elements(channels), cases[k].repacked) << k;
        EXPECT_EQ(channels, cases[k].out) << k;
    }

    // In the input, the tangent occupies bytes 24 to 35 and the texture coordinate starts at 36.
    // After repacking it starts at 24, and the layout is marked as repacked.
    vlx::OGLFixedFunctionShader shader(*device, {23});
    FixedLayout producer({pos, normal, tangent, tex});
    vlx::StreamDescriptions layout;
    const vlx::StreamBinding* binding = shader.prepare_streams(device->resources(), {&producer}, layout);
    EXPECT_TRUE(layout.slots[0].layout);
    ASSERT_EQ(binding->elements.size(), 3u);
    const int expected[3][2] = {{0, 0}, {3, 12}, {7, 24}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(binding->elements[i].reg, expected[i][0]);
        EXPECT_EQ(binding->elements[i].offset, expected[i][1]);
    }
    // The fixed-function path turns vertex programs off.
    EXPECT_NE(ProgramStubGL::find("glDisable " + hex(GL_VERTEX_PROGRAM_ARB)), -1);
}

struct LightingCase {
    std::vector<std::int32_t> instructions;
    bool with_light;
    bool lighting;                           // glEnable rather than glDisable of GL_LIGHTING
    std::vector<std::string> material_calls;  // glColorMaterial / glMaterialfv lines in order
};

TEST_F(ProgramsTest, FixedFunctionLightingAndMaterial)
{
    start(kVertexPrograms, 4);
    // Material calls are recorded as the call name, the face, the parameter and the values; black
    // is four zeros.
    const std::string both = " " + hex(GL_FRONT_AND_BACK) + " ";
    const std::string black = " 0 0 0 0";
    const std::string ambient = "glMaterialfv" + both + hex(GL_AMBIENT) + black;
    const std::string emission = "glMaterialfv" + both + hex(GL_EMISSION) + black;
    const std::string diffuse = "glMaterialfv" + both + hex(GL_DIFFUSE) + " 1 1 1 0.5";
    const std::vector<LightingCase> cases = {
        {{23}, true, true, {ambient, emission, diffuse}},
        {{23}, false, false, {}},
        {{23, 25}, false, false, {}},
        {{23, 25}, true, true, {"glColorMaterial" + both + hex(GL_EMISSION), ambient, diffuse}},
        // Lit without a light source: the vertex colour as ambient, shown by the white global ambient.
        {{23, 24}, false, true, {"glColorMaterial" + both + hex(GL_AMBIENT_AND_DIFFUSE), emission}},
        {{23, 24, 25}, false, true, {"glColorMaterial" + both + hex(GL_AMBIENT_AND_DIFFUSE), emission}},
    };
    for (std::size_t k = 0; k < cases.size(); ++k) {
        vlx::OGLFixedFunctionShader shader(*device, cases[k].instructions);
        MatrixSource source;
        source.has_light = cases[k].with_light;
        ProgramStubGL::calls.clear();
        device->forget_gl_state();   // each case as the first draw of a context
        shader.update_parameters(device->resources(), &source);
        // Lighting must be switched on or off explicitly, since each case starts from forgotten
        // state.
        const std::string lighting = (cases[k].lighting ? "glEnable " : "glDisable ") + hex(GL_LIGHTING);
        EXPECT_NE(ProgramStubGL::find(lighting), -1) << k;
        std::vector<std::string> material;
        // Only material calls are kept, in call order, so the test also checks the order of
        // colour-material and material uploads.
        for (const std::string& line : ProgramStubGL::calls)
            if (line.rfind("glMaterialfv", 0) == 0 || line.rfind("glColorMaterial", 0) == 0)
                material.push_back(line);
        EXPECT_EQ(material, cases[k].material_calls) << k;
        // Every draw leaves the model-view stack as it found it.
        EXPECT_EQ(ProgramStubGL::matching("glPushMatrix").size(), ProgramStubGL::matching("glPopMatrix").size());
    }
}

TEST_F(ProgramsTest, FixedFunctionMatricesLightsAndReflection)
{
    start(kVertexPrograms, 4);
    vlx::OGLFixedFunctionShader shader(*device, {23, 24, 24, 26});
    MatrixSource source;
    source.has_light = true;
    source.world_m = translation(1, 0, 0);
    source.view_m = translation(0, 0, -10);
    std::vector<std::unique_ptr<vlx::Light>> lights;
    // Eight lights at the same distance differ only in red. Each starts with all four dirty bits
    // set.
    const float reds[8] = {0.1f, 0.9f, 0.2f, 0.3f, 0.8f, 0.05f, 0.4f, 0.5f};
    for (float red : reds) {
        lights.push_back(make_light(2.0f, red));
        lights.back()->dirty = 0xFu;
        source.light_list.push_back(lights.back().get());
    }
    shader.update_parameters(device->resources(), &source);
    const auto& calls = ProgramStubGL::calls;
    // Row layout with the move in the last row, so the view's -10 is the fifteenth entry.
    const std::string identity = "glLoadMatrixf " + floats({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    const std::string view = "glLoadMatrixf " + floats({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -10, 1});
    // The first six calls build the projection and then load the view and multiply by the world
    // matrix, whose x move of 1 is the thirteenth entry.
    const std::vector<std::string> matrices = {
        "glMatrixMode " + hex(GL_PROJECTION), identity,
        "glMultMatrixf " + floats({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}),
        "glMatrixMode " + hex(GL_MODELVIEW), view,
        "glMultMatrixf " + floats({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1})};
    ASSERT_GE(calls.size(), matrices.size());
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + long(matrices.size())), matrices);
    // Light positions are given under the view alone, pushed for them.
    const long first_light = ProgramStubGL::find("glLightfv " + hex(GL_LIGHT0) + " " + hex(GL_DIFFUSE) + " " +
                                                 floats({0.9f, 0, 0, 1}));
    // The light's upload is preceded by a push and a reload of the view alone, so its position is
    // not moved by the world matrix.
    ASSERT_GE(first_light, 2);
    EXPECT_EQ(calls[std::size_t(first_light) - 2], "glPushMatrix");
    EXPECT_EQ(calls[std::size_t(first_light) - 1], view);
    EXPECT_EQ(calls.back(), "glPopMatrix");

    // Reflection on unit 1 with the view's rotation inverted (here none).
    const long unit1 = ProgramStubGL::find("glActiveTextureARB " + hex(GL_TEXTURE1));
    ASSERT_NE(unit1, -1);
    // Three glTexGeni calls are made for the reflection.
    EXPECT_EQ(ProgramStubGL::matching("glTexGeni").size(), 3u);
    // The search starts at the unit switch, so it finds the texture matrix of unit 1 and not an
    // earlier matrix mode.
    const long texture = ProgramStubGL::find("glMatrixMode " + hex(GL_TEXTURE), std::size_t(unit1));
    ASSERT_NE(texture, -1);
    EXPECT_EQ(calls[std::size_t(texture) + 1], identity);

    // The two strongest of eight lights, strongest first.
    const std::vector<std::string> diffuse = {
        "glLightfv " + hex(GL_LIGHT0) + " " + hex(GL_DIFFUSE) + " " + floats({0.9f, 0, 0, 1}),
        "glLightfv " + hex(GL_LIGHT1) + " " + hex(GL_DIFFUSE) + " " + floats({0.8f, 0, 0, 1})};
    // Of the eight lights, only the reds 0.9 and 0.8 are uploaded, in falling order, to lights 0
    // and 1.
    std::vector<std::string> set;
    for (const std::string& line : ProgramStubGL::matching("glLightfv"))
        if (line.find(" " + hex(GL_DIFFUSE) + " ") != std::string::npos)
            set.push_back(line);
    EXPECT_EQ(set, diffuse);
    EXPECT_NE(ProgramStubGL::find("glLightf " + hex(GL_LIGHT0) + " " + hex(GL_LINEAR_ATTENUATION) + " 0.05"), -1);
    // lights[1] holds red 0.9 and was uploaded, so 0xF becomes 0x7. lights[0], with red 0.1, was
    // not chosen and keeps 0xF.
    EXPECT_EQ(lights[1]->dirty, 0x7u);  // only the uploaded bit goes
    EXPECT_EQ(lights[0]->dirty, 0xFu);

    // Without the transform instruction a missing TransformSP is fine; with
    // it, it is the engine assertion.
    source.has_transform = false;
    // The shader has a transform instruction, so drawing without a transform raises the assertion.
    EXPECT_THROW(shader.update_parameters(device->resources(), &source), vlx::AssertionException);
}

// Draws of one frame at one point reuse the light choice only while they
// light through the same list: a speeder's parts and its pilot share their
// point but not always their lights.
TEST_F(ProgramsTest, FixedFunctionLightChoiceFollowsTheLightList)
{
    start(kVertexPrograms, 4);
    vlx::OGLFixedFunctionShader shader(*device, {23, 24});
    auto weak = make_light(2.0f, 0.2f), strong = make_light(2.0f, 0.9f), other = make_light(2.0f, 0.6f);
    // Both sources share the same point and differ only in their light list.
    MatrixSource first, other_list;
    for (MatrixSource* source : {&first, &other_list}) {
        source->has_light = true;
        source->world_m = translation(5, 0, 0);
    }
    first.light_list = {weak.get(), strong.get()};
    other_list.light_list = {other.get()};
    // What OpenGL's light 0 holds after the draw (a light it already holds
    // is not uploaded again).
    const auto light0_red = [&](MatrixSource& source) {
        shader.update_parameters(device->resources(), &source);
        const std::string prefix = "glLightfv " + hex(GL_LIGHT0) + " " + hex(GL_DIFFUSE) + " ";
        const std::vector<std::string> set = ProgramStubGL::matching(prefix);
        return set.empty() ? std::string("none") : set.back().substr(prefix.size());
    };

    // The stronger of the two lights, red 0.9, takes light 0.
    EXPECT_EQ(light0_red(first), floats({0.9f, 0, 0, 1}));
    // The same list again (another atom of the model): the earlier choice
    // stands even though the weak light has meanwhile become the stronger.
    weak->color[0] = 1.0f;
    EXPECT_EQ(light0_red(first), floats({0.9f, 0, 0, 1}));
    // A different list forces a new choice: the only light, 0.6.
    EXPECT_EQ(light0_red(other_list), floats({0.6f, 0, 0, 1}));
    // Back on the first list, the choice is made again, and the weak light, now red 1, wins.
    EXPECT_EQ(light0_red(first), floats({1, 0, 0, 1}));
}

TEST_F(ProgramsTest, FixedFunctionReflectionNeedsTwoUnits)
{
    // Only one as the second start argument, against four in the other tests. With it, the
    // reflection instruction leads to no texture generation and no unit switch.
    start("GL_ARB_texture_cube_map", 1);
    vlx::OGLFixedFunctionShader shader(*device, {23, 26});
    MatrixSource source;
    shader.update_parameters(device->resources(), &source);
    EXPECT_TRUE(ProgramStubGL::matching("glTexGeni").empty());
    EXPECT_TRUE(ProgramStubGL::matching("glActiveTextureARB").empty());
}

}  // namespace
