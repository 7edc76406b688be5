// The device's failure paths on a real OpenGL (Mesa's software renderer
// under a private Xvfb): a library that cannot be loaded, a video mode that
// cannot be opened, parameter blocks it did not make; and a steady frame
// through the real device that allocates nothing on the heap.
//
// The library is loaded once per process, so the start-up failures run in
// fresh processes (threadsafe death tests re-run this program).

#include "foreignblock.h"
#include "gamefixture.h"
#include "solidimage.h"
#include "support/allocationcounter.h"
#include "vexlor/engine.h"
#include "vexlor/geometry.h"
#include "vexlor/imageproducer.h"
#include "vexlor/light.h"
#include "vexlor/matrix4.h"
#include "vexlor/ogldriver/ogldevice.h"
#include "vexlor/pixelformat.h"
#include "vexlor/renderdevice.h"
#include "vexlor/rendermethods.h"
#include "vexlor/shaderparameters.h"
#include "vexlor/texture.h"

#include <SDL/SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <tuple>
#include <vector>

namespace {

using vlx::OGLRenderDevice;

// A 24-bit screenshot's pixel (x from the left, y from the bottom).
struct Pixel {
    int b, g, r;
};

Pixel pixel_at(const std::string& tga, int x, int y)
{
    const int width = std::uint8_t(tga[12]) | std::uint8_t(tga[13]) << 8;
    const std::size_t at = 18 + (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3;
    return {std::uint8_t(tga[at]), std::uint8_t(tga[at + 1]), std::uint8_t(tga[at + 2])};
}

// A square over [-1, 1]², counter-clockwise, facing +z, with normals,
// vertex colour (0xAARRGGBB) and texture coordinates.
class Square : public vlx::GeometryProducer {
public:
    explicit Square(std::uint32_t colour) : _colour(colour) {}
    std::uint32_t class_id() const override { return 0x7e570011; }
    void describe(std::vector<vlx::VertexChannel>& channels, std::int32_t& count) const override
    {
        channels = {{vlx::ElementType::FLOAT3, vlx::ChannelUsage::POSITION},
                    {vlx::ElementType::FLOAT3, vlx::ChannelUsage::NORMAL},
                    {vlx::ElementType::COLOR, vlx::ChannelUsage::DIFFUSE},
                    {vlx::ElementType::FLOAT2, vlx::ChannelUsage::TEXCOORD0}};
        count = 4;
    }
    void produce(void* destination, std::int32_t first, std::int32_t count) override
    {
        static constexpr float kCorners[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
        auto* out = static_cast<std::uint8_t*>(destination);
        for (std::int32_t i = first; i < first + count; ++i, out += 36) {
            const float vertex[6] = {kCorners[i][0], kCorners[i][1], 0, 0, 0, 1};
            const float uv[2] = {(kCorners[i][0] + 1) / 2, (kCorners[i][1] + 1) / 2};
            std::memcpy(out, vertex, 24);
            const std::uint8_t rgba[4] = {std::uint8_t(_colour >> 16), std::uint8_t(_colour >> 8),
                                          std::uint8_t(_colour), std::uint8_t(_colour >> 24)};
            std::memcpy(out + 24, rgba, 4);
            std::memcpy(out + 28, uv, 8);
        }
    }

private:
    std::uint32_t _colour;
};

class SquareIndices : public vlx::IndexProducer {
public:
    std::uint32_t class_id() const override { return 0x7e570012; }
    void describe(std::int32_t& type, std::int32_t& count) const override
    {
        type = vlx::kTriangleList;
        count = 6;
    }
    void produce(std::uint16_t* destination, std::int32_t first, std::int32_t count) const override
    {
        static constexpr std::uint16_t kIndices[6] = {0, 1, 2, 1, 3, 2};
        std::memcpy(destination, kIndices + first, std::size_t(count) * 2);
    }
};

// A model's place on the screen (scale and offset in clip space), its
// texture and its lights.
class Placed : public vlx::ShaderParameterSource, public vlx::TransformSP, public vlx::LightSP {
public:
    Placed(float x, float y, float scale, vlx::Texture* texture, std::vector<vlx::Light*> lights)
        : _texture(texture), _lights(std::move(lights))
    {
        _world.m[0] = _world.m[5] = _world.m[10] = scale;
        _world.m[12] = x;
        _world.m[13] = y;
    }
    vlx::TransformSP* transform() override { return this; }
    vlx::LightSP* light() override { return _lights.empty() ? nullptr : this; }
    vlx::Texture* diffuse_texture() override { return _texture; }

    const vlx::Matrix4* world() override { return &_world; }
    const vlx::Matrix4* view() override { return &vlx::Matrix4::identity(); }
    const vlx::Matrix4* projection() override { return &vlx::Matrix4::identity(); }

    const std::vector<vlx::Light*>* lights() override { return &_lights; }
    const float* color1() override { return _colour; }
    const float* color2() override { return _colour; }
    float alpha() override { return 1.0f; }
    float value() override { return 0.0f; }

private:
    vlx::Matrix4 _world = vlx::Matrix4::identity();
    vlx::Texture* _texture;
    std::vector<vlx::Light*> _lights;
    float _colour[4] = {1, 1, 1, 1};
};

std::unique_ptr<OGLRenderDevice> make_device(const std::string& data)
{
    return std::make_unique<OGLRenderDevice>(0, data);
}

void apply(OGLRenderDevice& device, const std::string& text)
{
    auto block = device.create_parameter_block();
    block->from_string(text);
    device.set_parameter_block(*block);
}

// Clears to the colour, reads the frame back and tells whether the centre
// pixel shows it.
bool clears_to(OGLRenderDevice& device, std::uint32_t colour, const std::string& shot_path)
{
    device.set_clear_color(colour);
    device.begin_scene();
    device.clear(3);
    device.end_scene();
    device.save_screenshot(shot_path);
    device.present();
    const std::string shot = test::read_file(shot_path);
    if (shot.size() < 18)
        return false;
    const Pixel p = pixel_at(shot, 320, 240);
    return p.r == int(colour & 0xff) && p.g == int(colour >> 8 & 0xff) && p.b == int(colour >> 16 & 0xff);
}

class OGLStartUpFailureDeathTest : public test::GameFixture {
protected:
    void SetUp() override
    {
        testing::GTEST_FLAG(death_test_style) = "threadsafe";
        test::GameFixture::SetUp();
    }

    // Runs in the fresh process: a private display, SDL video, an engine and
    // a device; `body` reports through stderr and its result becomes the exit
    // status. Everything is torn down (the display last) before leaving.
    template <class Body>
    [[noreturn]] void in_fresh_process(const std::vector<std::string>& xvfb_arguments, Body body)
    {
        bool ok = false;
        {
            test::XvfbDisplay xvfb(xvfb_arguments);
            test::ScopedEnv software("LIBGL_ALWAYS_SOFTWARE", "1");
            if (xvfb.ok() && SDL_Init(SDL_INIT_VIDEO) == 0) {
                {
                    vlx::Engine engine("");
                    auto device = make_device(dirs.data());
                    ok = body(*device);
                }
                SDL_Quit();
            } else {
                std::fprintf(stderr, "no display: %s\n", SDL_GetError());
            }
        }
        std::fflush(stderr);
        // Skips the leak check: SDL_Quit unloaded Mesa, whose leftovers
        // could no longer be told apart from ours.
        _exit(ok ? 0 : 1);
    }
};

// A missing library is reported with its path (and SDL's reason in the log)
// and leaves the device free to load a good one afterwards.
TEST_F(OGLStartUpFailureDeathTest, UnloadableLibraryIsReportedAndAGoodOneStillLoads)
{
    EXPECT_EXIT(in_fresh_process({}, [this](OGLRenderDevice& device) {
        try {
            apply(device, "800 600 0 /nonexistent/libGL.so");
            std::fprintf(stderr, "the missing library was taken\n");
            return false;
        } catch (const vlx::OGLCallFailedException& e) {
            std::fprintf(stderr, "caught [%s] code %d\n", e.what(), int(e.error_code()));
        }
        if (device.width() != 800 || device.height() != 600 || device.capabilities() != nullptr) {
            std::fprintf(stderr, "the block's size was not kept or OpenGL was started\n");
            return false;
        }
        if (log_text().find("ERROR: ") == std::string::npos) {
            std::fprintf(stderr, "SDL's reason was not logged\n");
            return false;
        }
        apply(device, "640 480 0 libGL.so.1");
        if (!clears_to(device, 0x00336699, dirs.home() + "/shot.tga")) {
            std::fprintf(stderr, "the good library did not draw\n");
            return false;
        }
        return true;
    }),
                ::testing::ExitedWithCode(0),
                "caught \\[Could not load OpenGL library\\. \\(/nonexistent/libGL\\.so\\)\n"
                "Unrecognized error code \\(0\\)\\] code 0");
}

// A server without OpenGL has no visual for the window: both depth-buffer
// attempts fail, nothing of OpenGL is started, and the device stays outside
// a scene and can be destroyed.
TEST_F(OGLStartUpFailureDeathTest, VideoModeThatCannotBeOpened)
{
    EXPECT_EXIT(in_fresh_process({"-extension", "GLX"}, [](OGLRenderDevice& device) {
        try {
            apply(device, "640 480 0 libGL.so.1");
            std::fprintf(stderr, "a window opened without GLX\n");
            return false;
        } catch (const vlx::OGLCallFailedException& e) {
            std::fprintf(stderr, "caught [%s]\n", e.what());
        }
        if (device.capabilities() != nullptr || device.in_scene()) {
            std::fprintf(stderr, "OpenGL was started\n");
            return false;
        }
        return true;
    }),
                ::testing::ExitedWithCode(0), "caught \\[Could not set video mode\\.\n");
}

// One window on Mesa for the rest of the program.
struct Display {
    test::XvfbDisplay xvfb;
    test::ScopedEnv software{"LIBGL_ALWAYS_SOFTWARE", "1"};
    bool sdl = SDL_Init(SDL_INIT_VIDEO) == 0;
};

class OGLFailure : public test::GameFixture {
protected:
    static void SetUpTestSuite() { display = new Display; }
    // SDL stays up: unloading Mesa would hide its allocations from the
    // leak checker's suppressions.
    static void TearDownTestSuite()
    {
        delete display;
        display = nullptr;
    }

    void SetUp() override
    {
        test::GameFixture::SetUp();
        ASSERT_TRUE(display->xvfb.ok());
        ASSERT_TRUE(display->sdl) << SDL_GetError();
        engine = std::make_unique<vlx::Engine>("");
        device = make_device(dirs.data());
        apply(*device, "640 480 0 libGL.so.1");
    }
    void TearDown() override
    {
        device.reset();
        engine.reset();
        test::GameFixture::TearDown();
    }

    std::string shot_path() const { return dirs.home() + "/shot.tga"; }

    static Display* display;
    std::unique_ptr<vlx::Engine> engine;
    std::unique_ptr<OGLRenderDevice> device;
};

Display* OGLFailure::display = nullptr;

// A foreign block changes nothing of the open window; a block made by
// another OpenGL device (even one that is gone) is only a set of settings
// and opens its mode.
TEST_F(OGLFailure, BlocksOfOtherDevices)
{
    test::ForeignBlock foreign;
    EXPECT_THROW(
        {
            try {
                device->set_parameter_block(foreign);
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "Parameter block is not D3DRenderDevice compatible");
                throw;
            }
        },
        std::runtime_error);
    EXPECT_EQ(device->width(), 640u);
    EXPECT_EQ(device->height(), 480u);
    EXPECT_TRUE(clears_to(*device, 0x00204060, shot_path()));

    vlx::CountedHandle<vlx::ParameterBlock> block;
    {
        auto other = make_device(dirs.data());
        block = other->create_parameter_block();
        block->from_string("320 240 0 libGL.so.1");
    }
    device->set_parameter_block(*block);
    EXPECT_EQ(device->width(), 320u);
    device->set_viewport(0, 0, 1, 1);
    device->set_clear_color(0x00604020);
    device->begin_scene();
    device->clear(3);
    device->end_scene();
    device->save_screenshot(shot_path());
    device->present();
    const std::string shot = test::read_file(shot_path());
    ASSERT_EQ(shot.size(), 18u + 320u * 240u * 3u);
    const Pixel p = pixel_at(shot, 160, 120);
    EXPECT_EQ(p.r, 0x20);
    EXPECT_EQ(p.g, 0x40);
    EXPECT_EQ(p.b, 0x60);
}

// Once buffers, textures and shaders exist, a frame of lit, textured,
// plain and indexed atoms in two queues costs no heap allocation.
TEST_F(OGLFailure, SteadyFrameAllocatesNothing)
{
    device->set_viewport(0, 0, 1, 1);
    std::vector<vlx::RenderQueueInfo> queues;
    device->get_render_queues(queues);
    ASSERT_FALSE(queues.empty());
    if (queues.size() < 2) {
        queues.push_back(queues.front());
        queues.back().id = queues.front().id + 1;
        device->set_render_queues(queues);
    }

    test::SolidImage grey(0x80808080, 8), white(0xffffffff, 8);
    vlx::SimpleTexture grey_texture(&grey), white_texture(&white);
    vlx::Light light;
    Square orange(0xffff8000), green(0xff00ff00);
    SquareIndices indices;
    vlx::RenderMethod unlit{2, {vlx::RenderMethod::D3DFF_INSTRUCTION_BEGIN}, nullptr};
    vlx::RenderMethod lit{2, {vlx::RenderMethod::D3DFF_INSTRUCTION_BEGIN, vlx::RenderMethod::D3DFF_INSTRUCTION_BEGIN + 1},
                          nullptr};
    Placed left(-0.5f, 0, 0.4f, &grey_texture, {}), right(0.5f, 0, 0.4f, &white_texture, {&light});

    vlx::RenderAtom plain;
    plain.method = &unlit;
    plain.parameters = &left;
    plain.streams = {&orange};
    plain.primitive_type = vlx::kTriangleStrip;
    plain.primitive_count = 2;
    plain.queue_id = queues[0].id;
    vlx::RenderAtom indexed;
    indexed.method = &lit;
    indexed.parameters = &right;
    indexed.streams = {&green};
    indexed.indices = &indices;
    indexed.primitive_type = vlx::kTriangleList;
    indexed.primitive_count = 2;
    indexed.vertex_count = 4;
    indexed.queue_id = queues[1].id;

    const auto frame = [&] {
        device->begin_scene();
        device->clear(3);
        device->render(&plain);
        device->render_indexed(&indexed);
        device->end_scene();
    };
    for (int i = 0; i < 3; ++i) {
        frame();
        device->present();
    }
    const long before = test::heap_allocations();
    frame();
    device->present();
    frame();
    const long during = test::heap_allocations() - before;
    device->save_screenshot(shot_path());
    device->present();
    EXPECT_EQ(during, 0) << "heap allocations in a steady frame";

    // The frame did draw: the grey-textured orange square on the left, the
    // lit square (indexed, second queue) over the clear colour on the right.
    const std::string shot = test::read_file(shot_path());
    ASSERT_EQ(shot.size(), 18u + 640u * 480u * 3u);
    const Pixel p = pixel_at(shot, 160, 240);
    EXPECT_NEAR(p.r, 128, 4);
    EXPECT_NEAR(p.g, 64, 4);
    EXPECT_LE(p.b, 4);
    const Pixel background = pixel_at(shot, 5, 5), right_square = pixel_at(shot, 480, 240);
    EXPECT_NE(std::make_tuple(right_square.r, right_square.g, right_square.b), std::make_tuple(background.r, background.g, background.b));
}

}  // namespace
