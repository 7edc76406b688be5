// The sample models drawn through the device on Mesa, once per pixel shader
// the display supports: the colours of known surfaces tell whether the
// texture units combined what the shader promises.

#include "displayfixture.h"
#include "solidimage.h"
#include "support/sampledatadir.h"
#include "vexlor/archive.h"
#include "vexlor/camera.h"
#include "vexlor/datastore.h"
#include "vexlor/engineclasses.h"
#include "vexlor/executebuffer.h"
#include "vexlor/frametime.h"
#include "vexlor/imageproducer.h"
#include "vexlor/light.h"
#include "vexlor/material.h"
#include "vexlor/object3d.h"
#include "vexlor/objectdatabase.h"
#include "vexlor/ogldriver/oglcapabilities.h"
#include "vexlor/platform.h"
#include "vexlor/renderingenvironment.h"
#include "vexlor/rendermethods.h"
#include "vexlor/texture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using test::Pixel;
using test::SolidImage;
using test::pixel_at;

const bool kDisplay = test::DisplayEnvironment::registered();

// The sample materials have diffuse textures: they take their method from
// the "Diffuse" chain when loaded, whose first method a test may change. The
// other textures are given to them after loading, for the shaders that use
// them.
const char kMethods[] =
    "Diffuse {\r\n"
    "    Method { d3dff_transform d3dff_light d3dff_light d3dff_cubic_reflection_worldspace\r\n"
    "             shader GouraudDiffuseReflection }\r\n"
    "    Method { d3dff_transform d3dff_light d3dff_light shader GouraudDiffuse }\r\n"
    "}\r\n";

// Mesa reads the override once per process: the fall-back test runs itself
// again in a child with cube maps hidden.
const char kHideCubeMaps[] = "-GL_EXT_texture_cube_map";

class OGLScene : public test::OGLDisplayFixture {
protected:
    void SetUp() override
    {
        test::link_sample_data(dirs.data());
        // Its own render methods, in place of the link to the sample's.
        std::filesystem::remove(data("render_methods.txt"));
        test::write_file(data("render_methods.txt"), kMethods);
        methods_file = "render_methods.txt";
        test::OGLDisplayFixture::SetUp();
        if (HasFatalFailure())
            return;
        vlx::register_engine_classes();
        load("samples/models.vexlor");
        for (vlx::PersistentObject* object : database.objects()) {
            if (auto* material = dynamic_cast<vlx::Material*>(object)) {
                material->diffuse_texture = &diffuse;
                material->self_illumination_texture = &self_illumination;
                material->environment_texture = &environment;
                material->blend_mode = vlx::Material::kOpaque;
                material->opacity = 1.0f;
            }
            if (auto* renderable = dynamic_cast<vlx::Renderable*>(object))
                buffer.renderables.push_back(renderable);
            // A loaded node's derived matrices are not computed yet, even
            // where its dirty word says they are.
            if (auto* node = dynamic_cast<vlx::Object3D*>(object))
                node->mark_dirty();
        }
        for (vlx::PersistentObject* object : database.objects())
            if (auto* node = dynamic_cast<vlx::Object3D*>(object); node != nullptr && node->parent == nullptr)
                node->update_transforms();
        environment.faces.fill(&green_image);
        // Eye level with the cube's top, in front of its -y face: the cube in
        // the middle, the ground below and the clear colour above the horizon.
        camera.far_plane = 10000.0f;
        vlx::aim_object(camera, {0.0f, -400.0f, 60.0f}, {0.0f, 0.0f, 0.0f}, 0.0f);
        rendering.camera = &camera;
        device->set_clear_color(0x00102030);
    }
    void TearDown() override
    {
        buffer.renderables.clear();
        test::OGLDisplayFixture::TearDown();
    }

    void load(const std::string& name)
    {
        const std::string path = data(name);
        auto* file = new vlx::FileDataStore(path.c_str(), vlx::FILE_OPEN_EXISTING, vlx::FILE_ACCESS_READ_ONLY,
                                            vlx::FILE_SHARE_READ);
        vlx::CountedHandle<vlx::DataStore> store(file);
        ASSERT_NE(file->handle(), nullptr) << path;
        const std::int64_t length = vlx::file_size(file->handle(), nullptr);
        vlx::Archive archive(path, store, 0, std::uint32_t(length), false);
        database.load_content(archive, nullptr);
    }

    // Draws the scene with the first method of the materials' chain changed
    // to the one given, and reads it back.
    std::string draw_with(std::int32_t pixel_shader, const std::vector<std::int32_t>& instructions)
    {
        vlx::RenderMethod* method = engine->render_methods.chain("Diffuse");
        EXPECT_NE(method, nullptr);
        if (method == nullptr)
            return {};
        method->pixel_shader = pixel_shader;
        method->instructions = instructions;
        return draw();
    }

    std::string draw()
    {
        vlx::FrameTime time;
        buffer.update(time);
        device->begin_scene();
        device->clear(3);
        buffer.render(*device);
        device->end_scene();
        std::string shot = screenshot();
        device->present();
        return shot;
    }

    SolidImage orange_image{0xffff8000};
    SolidImage blue_image{0xff0000ff};
    SolidImage green_image{0xff00ff00};   // every face of the cube map
    vlx::SimpleTexture diffuse{&orange_image};
    vlx::SimpleTexture self_illumination{&blue_image};
    vlx::CubicTexture environment;
    vlx::RenderingEnvironment rendering;
    vlx::Camera camera;
    vlx::ObjectDatabase database;
    vlx::ExecuteBuffer buffer;
};

constexpr int kCentreX = 320, kCentreY = 240;   // the cube's -y face
constexpr int kGroundY = 5;                      // bottom rows: the ground
constexpr int kSkyY = 475;                       // top rows: nothing drawn

bool near(int value, int expected, int tolerance = 2) { return std::abs(value - expected) <= tolerance; }

// Lit orange: red well above zero, green half of it, no blue of its own.
bool lit_orange(const Pixel& p) { return p.r > 20 && near(p.g, p.r / 2, 3); }

TEST_F(OGLScene, EachSupportedPixelShaderCombinesWhatItPromises)
{
    struct Case {
        std::int32_t pixel_shader;
        std::vector<std::int32_t> instructions;
        const char* expected;
        std::function<bool(const Pixel&)> surface;   // the cube's face and the ground
    };
    // Two lights: the sun above lights the ground, the lamp the -y face.
    const std::vector<std::int32_t> lit = {23, 24, 24};
    const std::vector<std::int32_t> reflecting = {23, 24, 24, 26};
    const Case cases[] = {
        {0, lit, "white", [](const Pixel& p) { return p.r == 255 && p.g == 255 && p.b == 255; }},
        {1, lit, "lit grey", [](const Pixel& p) { return p.r > 20 && p.r < 255 && p.g == p.r && p.b == p.r; }},
        {2, lit, "lit orange", [](const Pixel& p) { return lit_orange(p) && p.b == 0; }},
        {3, lit, "the self-illumination texture, unlit", [](const Pixel& p) {
             return p.r == 0 && p.g == 0 && p.b == 255;
         }},
        {4, lit, "lit orange plus blue", [](const Pixel& p) { return lit_orange(p) && p.b == 255; }},
        {5, reflecting, "the environment map", [](const Pixel& p) {
             return p.r == 0 && p.g == 255 && p.b == 0;
         }},
        {6, reflecting, "lit orange plus the environment map", [](const Pixel& p) {
             return p.r > 20 && p.g == 255 && p.b == 0;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pixel_shader);
        const std::size_t warnings = count_in_log("falling back");
        const std::string shot = draw_with(c.pixel_shader, c.instructions);
        ASSERT_EQ(shot.size(), 921618u);
        EXPECT_EQ(count_in_log("falling back"), warnings) << "Mesa supports this shader";
        for (int y : {kCentreY, kGroundY}) {
            const Pixel p = pixel_at(shot, kCentreX, y);
            EXPECT_TRUE(c.surface(p)) << "row " << y << " should be " << c.expected << ", is r " << p.r << " g "
                                      << p.g << " b " << p.b;
        }
        const Pixel sky = pixel_at(shot, kCentreX, kSkyY);
        EXPECT_TRUE(sky.r == 0x30 && sky.g == 0x20 && sky.b == 0x10) << "only the models are covered";
    }
}

// The chain's first method needs cube maps; without them every batch is
// drawn with the next one, and the fall-back is reported once.
TEST_F(OGLScene, HiddenCubeMapsFallBackToTheNextMethod)
{
    const char* hidden = std::getenv("MESA_EXTENSION_OVERRIDE");
    if (hidden == nullptr || std::string(hidden) != kHideCubeMaps) {
        test::ProcessOptions options;
        options.set_env = {{"MESA_EXTENSION_OVERRIDE", kHideCubeMaps}};
        const test::ProcessResult child = test::run_process(
            {"/proc/self/exe", "--gtest_filter=OGLScene.HiddenCubeMapsFallBackToTheNextMethod"}, options);
        ASSERT_TRUE(child.exited) << child.err;
        EXPECT_EQ(child.status, 0) << child.out;
        EXPECT_NE(child.out.find("[  PASSED  ] 1 test"), std::string::npos) << child.out;
        return;
    }
    ASSERT_FALSE(device->capabilities()->use_cube_map);
    const char kWarning[] = "Unable to prepare render atom - falling back.";
    draw();
    EXPECT_EQ(count_in_log(kWarning), 4u) << "one for each of the four batches";
    const std::string shot = draw();
    ASSERT_EQ(shot.size(), 921618u);
    EXPECT_EQ(count_in_log(kWarning), 4u) << "a batch falls back once, not every frame";
    for (int y : {kCentreY, kGroundY}) {
        const Pixel p = pixel_at(shot, kCentreX, y);
        EXPECT_TRUE(lit_orange(p) && p.b == 0) << "row " << y << ": r " << p.r << " g " << p.g << " b " << p.b;
    }
}

}  // namespace
