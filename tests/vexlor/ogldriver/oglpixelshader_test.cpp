// Pixel shaders and the default sources of the OpenGL device, on a recording
// OpenGL stub and on Mesa under Xvfb.

#include "programfixture.h"

#include "solidimage.h"
#include "vexlor/texture.h"

#include "support/testsupport.h"

#include <SDL/SDL.h>

#include <array>
#include <cstring>

namespace {

using namespace programtest;

// --- pixel shaders ---------------------------------------------------------

struct CreationCase {
    // The extension string and texture-unit count the stub device starts with, and the shader
    // numbers that must come out non-null.
    std::string extensions;
    int units;
    std::set<int> created;
};

// The rows trace which number needs what. Numbers 0 to 3 always appear. Cube maps add 5, and a
// second unit adds 4. NV combine4 adds 6, but ATI combine3 does not. The NV texture shader adds 10
// and 11 only with four units, and adds nothing with one. The seventh row's extension adds 11 with
// two units.
TEST_F(ProgramsTest, PixelShaderCreationFollowsUnitsAndExtensions)
{
    const std::vector<CreationCase> cases = {
        {"", 1, {0, 1, 2, 3}},
        {"GL_ARB_multitexture GL_ARB_texture_cube_map", 1, {0, 1, 2, 3, 5}},
        {"GL_ARB_multitexture GL_ARB_texture_cube_map", 2, {0, 1, 2, 3, 4, 5}},
        {"GL_ARB_multitexture GL_ARB_texture_cube_map GL_NV_texture_env_combine4", 2, {0, 1, 2, 3, 4, 5, 6}},
        {"GL_ARB_multitexture GL_ATI_tex_env_combine3", 2, {0, 1, 2, 3, 4}},
        {"GL_ARB_multitexture GL_NV_texture_shader", 4, {0, 1, 2, 3, 4, 10, 11}},
        {"GL_ARB_multitexture GL_ATI_emvmap_bumpmap", 2, {0, 1, 2, 3, 4, 11}},
        {"GL_ARB_multitexture GL_NV_texture_shader", 1, {0, 1, 2, 3}},
    };
    for (std::size_t k = 0; k < cases.size(); ++k) {
        start(cases[k].extensions, cases[k].units);
        std::set<int> created;
        // A number counts as refused whether it returns null or throws a capability exception.
        for (int number = 0; number <= 12; ++number) {
            try {
                if (vlx::make_pixel_shader(*device, number))
                    created.insert(number);
            } catch (const vlx::CapabilityViolationException&) {
            }
        }
        EXPECT_EQ(created, cases[k].created) << k;
        // Every list taken, refused or not, is given back.
        EXPECT_EQ(ProgramStubGL::matching("glDeleteLists").size(), ProgramStubGL::matching("glGenLists").size())
            << k;
        // Each row starts its own device and engine, so nothing from one row's extensions carries
        // over to the next.
        device.reset();
        engine.reset();
    }
}

TEST_F(ProgramsTest, PixelShaderRecordsItsStateOnce)
{
    // With both combine extensions offered, the shader takes NV combine4 on its unit and never
    // sets the ATI modulate-add combine.
    start("GL_ARB_multitexture GL_ARB_texture_cube_map GL_NV_texture_env_combine4 GL_ATI_tex_env_combine3", 2);
    auto shader = vlx::make_pixel_shader(*device, vlx::kPsGouraudDiffuseReflection);
    ASSERT_TRUE(shader);
    const std::string unit1_mode =
        "glTexEnvi " + hex(GL_TEXTURE_ENV) + " " + hex(GL_TEXTURE_ENV_MODE) + " " + hex(GL_COMBINE4_NV);
    EXPECT_NE(ProgramStubGL::find(unit1_mode), -1);
    EXPECT_EQ(ProgramStubGL::find("glTexEnvi " + hex(GL_TEXTURE_ENV) + " " + hex(GL_COMBINE_RGB) + " " +
                                  hex(GL_MODULATE_ADD_ATI)),
              -1);
    const std::string list = hex(shader->display_list());
    // The display list opens as the second recorded call and closes with the last one. Applying
    // the shader then replays only that one list.
    EXPECT_EQ(ProgramStubGL::calls.at(1), "glNewList " + list + " " + hex(GL_COMPILE));
    EXPECT_EQ(ProgramStubGL::calls.back(), "glEndList");

    ProgramStubGL::calls.clear();
    shader->apply();
    EXPECT_EQ(ProgramStubGL::calls, std::vector<std::string>{"glCallList " + list});
    ProgramStubGL::calls.clear();
    // Plain Gouraud records no list, so applying it emits no list call at all. Number 9 gives no
    // shader on this device.
    vlx::make_pixel_shader(*device, vlx::kPsGouraud)->apply();
    EXPECT_TRUE(ProgramStubGL::matching("glCallList").empty());
    EXPECT_TRUE(ProgramStubGL::matching("glNewList").empty());
    EXPECT_EQ(vlx::make_pixel_shader(*device, 9), nullptr);
}

TEST_F(ProgramsTest, EmbmShaderUnitsAndPerturbation)
{
    for (int units : {2, 4}) {
        start("GL_ARB_multitexture GL_NV_texture_shader", units);
        auto shader = vlx::make_pixel_shader(*device, vlx::kPsSelfIlluminationEMBMDistorted);
        std::set<std::string> recorded;
        // Collecting distinct lines counts the units selected: two units select two, and only four
        // units reach unit 3.
        for (const std::string& line : ProgramStubGL::matching("glActiveTextureARB"))
            recorded.insert(line);
        EXPECT_EQ(recorded.size(), std::size_t(units)) << units;
        EXPECT_EQ(recorded.count("glActiveTextureARB " + hex(GL_TEXTURE3)), units == 4 ? 1u : 0u);

        // A source without a perturbation source takes the device's default.
        MatrixSource defaults;
        // Only the first element is set on the default source, so a 9 in the recorded matrix shows
        // that the draw's source, which has no perturbation, fell back to the device's default.
        defaults.has_perturbation = true;
        defaults.bump[0] = 9.0f;
        device->set_default_shader_parameters(&defaults);
        MatrixSource plain;
        ProgramStubGL::calls.clear();
        shader->update_parameters(&plain);
        EXPECT_NE(ProgramStubGL::find("glTexEnvfv " + hex(GL_TEXTURE_SHADER_NV) + " " +
                                      hex(GL_OFFSET_TEXTURE_MATRIX_NV) + " " + floats({9, 0.5f, 0.75f, 1})),
                  -1)
            << units;
        // Frees the shader first, then its device, then the engine, so the next pass starts from
        // nothing.
        shader.reset();
        device.reset();
        engine.reset();
    }
}

// Every role a draw can name, each its own texture.
class RoleTextures : public vlx::ShaderParameterSource {
public:
    // Each role returns its own texture object, all sharing one grey pixel, so a bound pointer
    // shows which role filled a unit. No role returns stale, which is kept only to fill units
    // beforehand.
    vlx::Texture* diffuse_texture() override { return &diffuse; }
    vlx::Texture* self_illumination_texture() override { return &selfillum; }
    vlx::Texture* environment_texture() override { return &environment; }
    vlx::Texture* bump_texture() override { return &bump; }
    vlx::Texture* distortion_texture() override { return &distortion; }

    test::SolidImage pixel{0x80808080, 1};
    vlx::SimpleTexture diffuse{&pixel}, selfillum{&pixel}, environment{&pixel}, bump{&pixel}, distortion{&pixel},
        stale{&pixel};
};

// What each shader leaves on units 0 to 3, whatever they held before.
TEST_F(ProgramsTest, PixelShaderBindsTheDrawsTexturesToItsUnits)
{
    start("GL_ARB_multitexture GL_ARB_texture_cube_map GL_NV_texture_env_combine4 GL_NV_texture_shader", 4);
    RoleTextures roles;
    vlx::Texture* const D = &roles.diffuse;
    vlx::Texture* const S = &roles.selfillum;
    vlx::Texture* const E = &roles.environment;
    vlx::Texture* const B = &roles.bump;
    vlx::Texture* const X = &roles.distortion;
    const struct {
        int kind;
        std::array<vlx::Texture*, 4> units;
    } cases[] = {
        {vlx::kPsGouraud, {}},
        {vlx::kPsGouraudDiffuse, {D, nullptr, nullptr, nullptr}},
        {vlx::kPsSelfIllumination, {S, nullptr, nullptr, nullptr}},
        {vlx::kPsGouraudDiffuseSelfIllumination, {D, S, nullptr, nullptr}},
        {vlx::kPsReflection, {E, E, nullptr, nullptr}},
        {vlx::kPsGouraudDiffuseReflection, {D, E, nullptr, nullptr}},
        {vlx::kPsPerPixelCubicReflection, {B, B, B, E}},
        {vlx::kPsSelfIlluminationEMBMDistorted, {X, S, nullptr, nullptr}},
    };
    for (const auto& c : cases) {
        // Filling every unit with stale first means an expected null proves the shader cleared a
        // unit it does not use, rather than finding it empty already.
        for (int unit = 0; unit < 4; ++unit)
            device->set_texture(unit, &roles.stale);
        auto shader = vlx::make_pixel_shader(*device, c.kind);
        ASSERT_TRUE(shader) << c.kind;
        shader->update_parameters(&roles);
        for (int unit = 0; unit < 4; ++unit)
            EXPECT_EQ(device->bound_texture(unit), c.units[std::size_t(unit)]) << c.kind << " unit " << unit;
    }
}

// --- default sources -------------------------------------------------------

TEST_F(ProgramsTest, DefaultSourcesStandInForMissingOnes)
{
    start(kVertexPrograms, 4);
    vlx::ShaderParameterSource nothing;
    device->set_default_shader_parameters(&nothing);
    vlx::RasterizerSP* r = device->default_rasterizer();
    ASSERT_EQ(r, &vlx::OGLRenderDevice::default_rasterizer_source);
    // An empty default source leaves the device on its static rasterizer, whose five modes must
    // read 1, 2, 2, 1 and 0 in this order.
    EXPECT_EQ(std::vector<int>({r->cull_mode(), r->fill_mode(), r->depth_mode(), r->source_blend(), r->dest_blend()}),
              std::vector<int>({1, 2, 2, 1, 0}));
    auto& t = vlx::OGLRenderDevice::default_transform_source;
    // All three default matrices are one and the same identity object, checked by address.
    EXPECT_EQ(t.world(), &vlx::Matrix4::identity());
    EXPECT_EQ(t.view(), t.world());
    EXPECT_EQ(t.projection(), t.world());
    auto& l = vlx::OGLRenderDevice::default_light_source;
    EXPECT_TRUE(l.lights()->empty());
    // Both light colours are the same white array, checked by address before their values.
    EXPECT_EQ(l.color1(), l.color2());
    EXPECT_EQ(std::vector<float>(l.color1(), l.color1() + 4), std::vector<float>({1, 1, 1, 1}));
    EXPECT_EQ(l.alpha(), 1.0f);
    EXPECT_EQ(l.value(), 0.0f);
}

// --- on Mesa ---------------------------------------------------------------

// The programs and texture environments as a real OpenGL takes them: the
// vertex programs compile, every shader the implementation can support
// records its list without an OpenGL error, the others refuse.
TEST_F(ProgramsTest, MesaCompilesProgramsAndRecordsShaders)
{
    test::XvfbDisplay xvfb;
    ASSERT_TRUE(xvfb.ok());
    test::ScopedEnv software("LIBGL_ALWAYS_SOFTWARE", "1");
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0);
    // The window comes from SDL here, so the device starts OpenGL on it directly instead of
    // through a parameter block.
    ASSERT_NE(SDL_SetVideoMode(64, 64, 0, SDL_OPENGL), nullptr) << SDL_GetError();
    vlx::set_proc_loader(nullptr);
    engine = std::make_unique<vlx::Engine>("");
    device = std::make_unique<vlx::OGLRenderDevice>(0, "");
    device->initialize_opengl();
    ASSERT_TRUE(device->capabilities()->use_vertex_program);
    // glGetError gives back one pending flag per call, so the loop drains them all. Each later
    // check then sees only errors raised by the code under test.
    while (vlx::gl.glGetError() != GL_NO_ERROR) {
    }

    // One tangent list and one plain list must both build a program without raising an OpenGL
    // error; the list size tells the two apart in a failure message.
    for (const auto& list : {kTangentList, std::vector<std::int32_t>{0, 3, 15, 13, 6, 8, 9}}) {
        EXPECT_NO_THROW(vlx::OGLCustomVertexShader(*device, list)) << list.size();
        EXPECT_EQ(vlx::gl.glGetError(), GLenum(GL_NO_ERROR));
    }
    std::set<int> created;
    // Mesa is asked for 0 to 11, and each shader it takes must leave no OpenGL error behind.
    for (int number = 0; number <= 11; ++number) {
        try {
            if (vlx::make_pixel_shader(*device, number))
                created.insert(number);
        } catch (const vlx::CapabilityViolationException&) {
        }
        EXPECT_EQ(vlx::gl.glGetError(), GLenum(GL_NO_ERROR)) << number;
    }
    // No NV texture shader here; combine4 lets 6 through.
    EXPECT_EQ(created, (std::set<int>{0, 1, 2, 3, 4, 5, 6}));

    // Freeing the device before the engine ends the test with nothing of OpenGL still held by the
    // device.
    device.reset();
    engine.reset();
    // No SDL_Quit: it would unload OpenGL, and the leak check could then no
    // longer tell Mesa's process-long state by its library.
}

}  // namespace
