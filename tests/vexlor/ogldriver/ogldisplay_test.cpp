// The device on a real OpenGL: Mesa's software renderer under a private
// Xvfb. Each test draws and reads pixels back through screenshots.

#include "displayfixture.h"
#include "support/sampledatadir.h"
#include "vexlor/engine.h"
#include "vexlor/geometry.h"
#include "vexlor/ogldriver/oglcapabilities.h"
#include "vexlor/ogldriver/ogldevice.h"
#include "vexlor/ogldriver/oglresourcemanager.h"
#include "vexlor/rendermethods.h"
#include "vexlor/shaderparameters.h"

#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using vlx::OGLRenderDevice;

// Two triangles covering clip space, counter-clockwise (front-facing), in
// one vertex colour (0xAARRGGBB).
class FullScreenQuad : public vlx::GeometryProducer {
public:
    // The colour is kept as 0xAARRGGBB and split into bytes only when vertices are produced.
    explicit FullScreenQuad(std::uint32_t colour) : _colour(colour) {}
    std::uint32_t class_id() const override { return 0x7e570002; }
    // The two channels make a 16-byte vertex: FLOAT3 position (12 bytes) followed by a 4-byte
    // COLOR. produce() strides by exactly this size, so the two methods must change together.
    void describe(std::vector<vlx::VertexChannel>& channels, std::int32_t& count) const override
    {
        channels = {{vlx::ElementType::FLOAT3, vlx::ChannelUsage::POSITION},
                    {vlx::ElementType::COLOR, vlx::ChannelUsage::DIFFUSE}};
        // Four vertices form the two triangles of a strip.
        count = 4;
    }
    void produce(void* destination, std::int32_t first, std::int32_t count) override
    {
        // Corners in strip order: the first three vertices make one triangle, and the last three
        // make the second.
        static constexpr float kCorners[4][3] = {{-1, -1, 0}, {1, -1, 0}, {-1, 1, 0}, {1, 1, 0}};
        auto* out = static_cast<std::uint8_t*>(destination);
        // i indexes kCorners directly, so first + count must not exceed 4. out advances 16 bytes
        // per vertex to match the layout from describe().
        for (std::int32_t i = first; i < first + count; ++i, out += 16) {
            std::memcpy(out, kCorners[i], 12);
            // Reorders 0xAARRGGBB into R, G, B, A bytes. For example, 0xffff8000 becomes {0xff,
            // 0x80, 0x00, 0xff}.
            const std::uint8_t rgba[4] = {std::uint8_t(_colour >> 16), std::uint8_t(_colour >> 8),
                                          std::uint8_t(_colour), std::uint8_t(_colour >> 24)};
            std::memcpy(out + 12, rgba, 4);
        }
    }

private:
    std::uint32_t _colour;
};

// Identity transforms and no light source: unlit vertex colours.
class Plain : public vlx::ShaderParameterSource {
public:
    // Only the transform is overridden, and it points at the device's static default transform
    // source. No light source is supplied here.
    vlx::TransformSP* transform() override { return &OGLRenderDevice::default_transform_source; }
};

using test::Pixel;
using test::pixel_at;

const bool kDisplay = test::DisplayEnvironment::registered();

class OGLDisplay : public test::OGLDisplayFixture {
protected:
    // Clears, draws the atom (if any) and reads the frame back.
    std::string frame(vlx::RenderAtom* atom)
    {
        // The screenshot is taken after end_scene but before present(), so it reads the frame
        // before the buffers swap.
        device->begin_scene();
        device->clear(3);
        if (atom != nullptr)
            device->render(atom);
        device->end_scene();
        std::string shot = screenshot();
        device->present();
        return shot;
    }

    // The atom points at the fixture's members plain and quad, so it must not outlive the fixture.
    vlx::RenderAtom quad_atom(vlx::RenderMethod* method)
    {
        vlx::RenderAtom atom;
        atom.method = method;
        atom.parameters = &plain;
        atom.streams = {&quad};
        // A four-vertex strip gives 4 - 2 = 2 triangles, which matches primitive_count.
        atom.primitive_type = vlx::kTriangleStrip;
        atom.primitive_count = 2;
        return atom;
    }

    FullScreenQuad quad{0xffff8000};   // orange: red 255, green 128
    Plain plain;
};

TEST_F(OGLDisplay, MesaOffersWhatTheDeviceUses)
{
    const vlx::OGLCapabilities* caps = device->capabilities();
    ASSERT_NE(caps, nullptr);
    EXPECT_TRUE(caps->use_multitexture);
    EXPECT_GE(caps->max_texture_units, 4);
    EXPECT_TRUE(caps->use_vertex_program);
    EXPECT_TRUE(caps->use_vbo);
    EXPECT_TRUE(caps->use_pbuffer);
    EXPECT_FALSE(caps->use_nv_register_combiners);
    EXPECT_GT(caps->max_lights, 0);
    EXPECT_NE(log_text().find("OpenGL initialization completed"), std::string::npos);
}

TEST_F(OGLDisplay, ScreenshotIsAnUncompressedTgaOfTheBackBuffer)
{
    device->set_clear_color(0x00204080);   // red 0x80, green 0x40, blue 0x20
    const std::string shot = frame(nullptr);
    // 921618 is an 18-byte TGA header plus 640 × 480 × 3 = 921600 bytes of 24-bit pixels.
    ASSERT_EQ(shot.size(), 921618u);
    // The expected header is built with an explicit length of 18 because it contains zero bytes,
    // which would end a plain C string early.
    EXPECT_EQ(shot.substr(0, 18), std::string("\0\0\2\0\0\0\0\0\0\0\0\0\x80\x02\xe0\x01\x18\0", 18));
    const Pixel p = pixel_at(shot, 320, 240);
    EXPECT_EQ(p.r, 0x80);
    EXPECT_EQ(p.g, 0x40);
    EXPECT_EQ(p.b, 0x20);
}

TEST_F(OGLDisplay, QuadInTheLeftHalfViewport)
{
    // The third field is the method to fall back to; nullptr means there is none.
    vlx::RenderMethod gouraud{1, {23}, nullptr};
    vlx::RenderAtom atom = quad_atom(&gouraud);
    // Viewport arguments are fractions of the window. A width of 0.5 on a 640-pixel window covers
    // columns 0–319, so x 100 lies inside the quad and x 540 outside it.
    device->set_viewport(0, 0, 0.5f, 1);
    const std::string shot = frame(&atom);
    ASSERT_EQ(shot.size(), 921618u);
    const Pixel left = pixel_at(shot, 100, 240);
    const Pixel right = pixel_at(shot, 540, 240);
    EXPECT_EQ(left.r, 255) << "the vertex colour where the quad is";
    EXPECT_NEAR(left.g, 128, 1);
    EXPECT_EQ(left.b, 0);
    EXPECT_EQ(right.b, 96) << "the clear colour beside it";
    EXPECT_EQ(right.r + right.g, 0);
    // The count equals the two triangles of the one atom rendered this frame.
    EXPECT_EQ(device->get_primitive_count(), 2u);
    std::string log = log_text();
    // On failure, prints at most the last 3000 characters of the log. The size check keeps the
    // subtraction from wrapping when the log is shorter than that.
    EXPECT_EQ(log.find("falling back"), std::string::npos) << log.substr(log.size() > 3000 ? log.size() - 3000 : 0);
}

TEST_F(OGLDisplay, OddWidthsAndASecondStartUp)
{
    vlx::RenderMethod gouraud{1, {23}, nullptr};
    vlx::RenderAtom atom = quad_atom(&gouraud);
    frame(&atom);
    ASSERT_GT(device->resources().geometry_count(), 0) << "the quad's buffer is cached";
    // 642 × 3 = 1926 bytes per row, which is not a multiple of 4. Any row padding would therefore
    // shift the later pixels this test reads.
    open(642, 480);   // a new mode and context: everything cached is forgotten
    EXPECT_EQ(device->resources().geometry_count(), 0) << "no buffer name of the old context survives";
    // The X server resizes the window asynchronously; let it settle.
    for (int i = 0; i < 20; ++i) {
        // Pumping SDL events lets the window's resize be delivered before the next frames.
        SDL_PumpEvents();
        SDL_Delay(10);
    }
    frame(nullptr);   // Mesa takes the new drawable size at a swap
    device->set_viewport(0, 0, 1, 1);
    const std::string shot = frame(&atom);
    // 18 + 642 × 480 × 3 = 924498 bytes: the header plus rows with no padding.
    ASSERT_EQ(shot.size(), 18u + 642u * 480u * 3u);
    // Both edges and the middle are sampled, including the last two columns (640 and 641), which
    // only exist in the wider mode.
    for (int x : {0, 321, 640, 641}) {
        const Pixel p = pixel_at(shot, x, 479);
        EXPECT_EQ(p.r, 255) << "column " << x << ": rows are packed";
        EXPECT_EQ(p.b, 0) << "column " << x;
    }
}

// First methods that can never be made ready here: an instruction list
// without a vertex shader, and the per-pixel diffuse shader (pixel shader 8).
TEST_F(OGLDisplay, UnpreparableMethodFallsBackWithOneWarning)
{
    // The fixture draws each case twice. The warning count must rise by exactly one across both
    // frames, and the atom's method must be left rewritten to the fallback.
    struct Case {
        std::int32_t pixel_shader;
        std::vector<std::int32_t> instructions;
    };
    const Case cases[] = {{1, {30}}, {8, {23}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pixel_shader);
        const std::size_t warnings_before = count_in_log("Unable to prepare render atom - falling back.");
        vlx::RenderMethod gouraud{1, {23}, nullptr};
        vlx::RenderMethod first{c.pixel_shader, c.instructions, &gouraud};
        vlx::RenderAtom atom = quad_atom(&first);
        // The first frame triggers the fallback. The second frame checks that the swapped-in
        // method draws without warning again.
        frame(&atom);
        const std::string shot = frame(&atom);
        EXPECT_EQ(atom.method, &gouraud);
        EXPECT_EQ(count_in_log("Unable to prepare render atom - falling back."), warnings_before + 1);
        EXPECT_EQ(pixel_at(shot, 320, 240).r, 255) << "drawn with the next method";
    }
}

TEST_F(OGLDisplay, ViewerDrawsASampleStreamAndSavesItsLastFrame)
{
    // The viewer is run with relative "samples/..." paths, which rely on the sample data linked
    // here.
    test::link_sample_data(dirs.data());
    const std::string shot = dirs.home() + "/viewer.tga";
    const test::ProcessResult result = test::run_process(
        {QUELLARIOS_VIEWER, "samples/scene.vexlor", "--frames", "3", "--screenshot", shot});
    ASSERT_TRUE(result.exited) << result.err;
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("samples/scene.vexlor: 12 objects"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("frames 3"), std::string::npos) << result.out;
    // The saved file must be the same size as a 640×480 24-bit TGA from the device.
    EXPECT_EQ(test::read_file(shot).size(), 921618u);

    // A stream without a camera is seen from where all of it shows: the
    // models cover the middle of the picture, the clear colour its top.
    const test::ProcessResult models = test::run_process(
        {QUELLARIOS_VIEWER, "samples/models.vexlor", "--frames", "2", "--screenshot", shot});
    ASSERT_TRUE(models.exited) << models.err;
    EXPECT_EQ(models.status, 0) << models.err;
    EXPECT_NE(models.out.find("a default camera"), std::string::npos) << models.out;
    const std::string picture = test::read_file(shot);
    ASSERT_EQ(picture.size(), 921618u);
    // The pixel at y 479 is taken as the reference clear colour; any pixel that differs from it
    // counts as covered.
    const Pixel sky = pixel_at(picture, 320, 479);
    std::size_t covered = 0;
    // Sampling every fourth pixel in both directions gives 160 × 120 = 19200 samples. The
    // threshold of 19200 / 16 = 1200 means more than a sixteenth of the picture must differ.
    for (int y = 0; y < 480; y += 4)
        for (int x = 0; x < 640; x += 4) {
            const Pixel p = pixel_at(picture, x, y);
            covered += p.r != sky.r || p.g != sky.g || p.b != sky.b;
        }
    EXPECT_GT(covered, 160u * 120u / 16) << "the models fill a good part of the picture, not a dot";
    const Pixel middle = pixel_at(picture, 320, 240);
    EXPECT_TRUE(middle.r != sky.r || middle.g != sky.g || middle.b != sky.b);

    // Effects: the halo adds a glow, the snow its flakes (both read the
    // engine's frame timer).
    const test::ProcessResult effects = test::run_process(
        {QUELLARIOS_VIEWER, "samples/effects.vexlor", "--frames", "30", "--screenshot", shot});
    ASSERT_TRUE(effects.exited) << effects.err;
    EXPECT_EQ(effects.status, 0) << effects.err;
    const std::string glow = test::read_file(shot);
    ASSERT_EQ(glow.size(), 921618u);
    // The corner pixel is taken as the clear colour that the effects are measured against.
    const Pixel clear = pixel_at(glow, 0, 0);
    std::size_t brighter = 0;
    int brightest = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            const Pixel p = pixel_at(glow, x, y);
            const int sum = p.r + p.g + p.b;
            // A pixel counts as brighter when its channel sum exceeds the clear colour's sum by
            // more than 30.
            brighter += sum > clear.r + clear.g + clear.b + 30;
            brightest = std::max(brightest, sum);
        }
    // This second pass needs the final brightest value, so it cannot be merged into the first
    // loop.
    std::size_t near_brightest = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            const Pixel p = pixel_at(glow, x, y);
            near_brightest += p.r + p.g + p.b >= brightest - 10;
        }
    // A channel sum above 600, out of a maximum of 765, means close to white.
    EXPECT_GT(brightest, 600) << "the glow's centre is near white";
    EXPECT_GT(brighter, 300u) << "a glow and flakes, not a dot";
    // Fewer than 200 pixels within 10 of the peak means the bright area narrows to a small centre.
    EXPECT_LT(near_brightest, 200u) << "the glow fades out from its centre instead of filling a square";

    // No screenshot is requested. A missing input must end with status 1 and a message on stderr.
    const test::ProcessResult missing = test::run_process({QUELLARIOS_VIEWER, "samples/none.vexlor", "--frames", "1"});
    EXPECT_TRUE(missing.exited);
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("could not open"), std::string::npos) << missing.err;
}

}  // namespace
