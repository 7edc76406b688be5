// Textures, render targets and the resource manager's caches on stub entry
// points: sizes and levels, format rows, failures, identity and byte totals.

#include "../logprobe.h"
#include "resourcefixture.h"

#include "vexlor/debugstream.h"
#include "vexlor/imageproducer.h"
#include "vexlor/ogldriver/oglresourcemanager.h"
#include "vexlor/ogldriver/ogltexture.h"
#include "vexlor/pixelformat.h"
#include "vexlor/texture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using test::GLRecord;

// Answers a fixed level 0 and fills every request with exactly the bytes the
// request names; counts opens, closes and reads.
class FakeImage : public vlx::ImageProducer {
public:
    // Sets only the format and size of level 0; get_info returns this same record on every call.
    FakeImage(std::int32_t format, std::int32_t width, std::int32_t height)
    {
        info.format = format;
        info.width = width;
        info.height = height;
    }
    void open() override { ++opened; }
    void close() override { ++closed; }
    void get_info(vlx::ImageInfo& out) const override { out = info; }
    // With fail_reads set it throws before recording anything. Otherwise it keeps the request and
    // fills image_bytes(format, width, height) bytes of the destination.
    void read_level(void* destination, const vlx::ImageInfo& request) override
    {
        if (fail_reads)
            throw std::runtime_error("bad image");
        requests.push_back(request);
        std::memset(destination, 0x5A, vlx::image_bytes(request.format, request.width, request.height));
    }

    vlx::ImageInfo info;
    bool fail_reads = false;
    int opened = 0, closed = 0;
    std::vector<vlx::ImageInfo> requests;
};

// Has a fixed, arbitrary class id; the failure test expects get_texture to return null for it and
// to cache nothing.
class OtherTexture : public vlx::Texture {
public:
    std::uint32_t class_id() const override { return 0x12345678u; }
};

class TextureTest : public test::ResourceFixture {
protected:
    void SetUp() override
    {
        ResourceFixture::SetUp();
        start(test::kAllExtensions);
    }

    // Builds a 2D texture through the manager and returns its uploads.
    vlx::OGLTexture* build(vlx::SimpleTexture& texture)
    {
        // Clearing the record first makes uploads[0] this build's level 0 and the count this
        // build's alone.
        gl_record().uploads.clear();
        return device->resources().get_texture(&texture);
    }
};

TEST_F(TextureTest, SizesAndLevelsOfTwoDimensionalTextures)
{
    // Input: the source size, size_divisor and max_levels. Expected: the level-0 upload size, the
    // upload count, the image reads and the minification filter.
    struct Case {
        std::int32_t width, height, divisor, limit;
        std::int32_t w, h, uploads, reads, min_filter;
    };
    const Case cases[] = {
        // Exactly 8 : 1 stays; 16 : 1 becomes 8 : 1.
        {300, 40, 1, 0, 512, 64, 7, 7, GL_LINEAR_MIPMAP_NEAREST},
        {1024, 64, 1, 0, 1024, 128, 8, 8, GL_LINEAR_MIPMAP_NEAREST},
        // A divisor beyond the image, and a divisor of 0 from a bad file.
        {16, 16, 64, 0, 1, 1, 1, 1, GL_LINEAR},
        {16, 16, 0, 1, 16, 16, 1, 1, GL_LINEAR},
        // The default limit of one level; a limit that cuts the chain short.
        {256, 256, 1, 1, 256, 256, 1, 1, GL_LINEAR},
        {256, 256, 1, 3, 256, 256, 9, 3, GL_LINEAR_MIPMAP_NEAREST},
        {256, 64, 1, 0, 256, 64, 7, 7, GL_LINEAR_MIPMAP_NEAREST},
        // Beyond the maximum size (2048 on the stubs).
        {8192, 4096, 1, 1, 2048, 2048, 1, 1, GL_LINEAR},
    };
    // 300 x 40 rounds each side up to a power of two, 512 x 64, and the chain 512x64, 256x32 … 8x1
    // makes 7 uploads. With limit 3, 256 x 256 still uploads all 9 levels down to 1x1 but reads
    // only 3.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " / " << c.divisor << " limit " << c.limit);
        FakeImage image(11, c.width, c.height);
        vlx::SimpleTexture texture(&image);
        texture.size_divisor = c.divisor;
        texture.max_levels = c.limit;
        vlx::OGLTexture* made = build(texture);
        ASSERT_NE(made, nullptr);
        const auto& uploads = gl_record().uploads;
        ASSERT_EQ(std::int32_t(uploads.size()), c.uploads);
        EXPECT_EQ(uploads[0].width, c.w);
        EXPECT_EQ(uploads[0].height, c.h);
        EXPECT_EQ(std::int32_t(image.requests.size()), c.reads);
        EXPECT_EQ(gl_record().texture_parameters[GL_TEXTURE_MIN_FILTER], c.min_filter);
        // The highest level GL may sample is the last one read from the image: 2 for limit 3.
        EXPECT_EQ(gl_record().texture_parameters[GL_TEXTURE_MAX_LEVEL], c.reads - 1);
        // Format 11 counts 4 bytes per texel, and levels uploaded but never read still count; 16 x
        // 16 gives 1024.
        std::int32_t bytes = 0;
        for (const auto& upload : uploads)
            bytes += upload.width * upload.height * 4;
        EXPECT_EQ(made->byte_size(), bytes);
        EXPECT_EQ(uploads.back().width * uploads.back().height >= 1, true);
        EXPECT_EQ(image.opened, 1);
        EXPECT_EQ(image.closed, 1);
        // Releasing keeps each case's entry and byte total out of the next case.
        device->resources().release_texture(&texture);
    }
}

// Halving 256 x 64 gives 128x32, 64x16, 32x8, 16x4, 8x2 and then 4x1 at level 6, where the short
// side reaches one texel.
TEST_F(TextureTest, OblongChainEndsAtOneTexelOnTheShortSide)
{
    FakeImage image(11, 256, 64);
    vlx::SimpleTexture texture(&image);
    texture.max_levels = 0;
    build(texture);
    const auto& last = gl_record().uploads.back();
    EXPECT_EQ(last.level, 6);
    EXPECT_EQ(last.width, 4);
    EXPECT_EQ(last.height, 1);
}

TEST_F(TextureTest, FormatRowsFollowTheCapabilityRecord)
{
    vlx::OGLCapabilities& caps = *device->capabilities();
    // Input: the source format and the S3TC flag. Expected: the request format, the internal and
    // pixel formats, and the block size, which is 0 for uncompressed rows; compressed rows have
    // pixel format 0.
    struct Case {
        std::int32_t image_format;
        bool s3tc;
        std::int32_t asked;
        GLenum internal, pixel;
        std::int32_t block;
    };
    const Case cases[] = {
        {0, true, 0, GL_INTENSITY8, GL_LUMINANCE, 0},
        {3, true, 9, GL_RGB8, GL_BGR, 0},
        {8, true, 11, GL_RGBA8, GL_BGRA, 0},
        {14, true, 14, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 0, 8},
        {14, false, 9, GL_RGB, GL_BGR, 0},
        {19, true, 19, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 16},
        {17, false, 11, GL_RGBA8, GL_BGRA, 0},
        {16, true, 11, GL_RGBA8, GL_BGRA, 0},
        {7, true, 11, GL_RGBA8, GL_BGRA, 0},
        {10, true, 11, GL_RGBA8, GL_BGRA, 0},
    };
    for (const Case& c : cases) {
        // Each case sets the device's flag itself, so the order of cases does not matter.
        caps.use_s3tc = c.s3tc;
        // The last argument picks the cube-map row; false gives the 2D row.
        const vlx::OGLTextureFormat row = vlx::texture_format(c.image_format, caps, false);
        SCOPED_TRACE(c.image_format);
        EXPECT_EQ(row.request_format, c.asked);
        EXPECT_EQ(row.internal_format, c.internal);
        EXPECT_EQ(row.pixel_format, c.pixel);
        EXPECT_EQ(row.block_bytes, c.block);
    }
    // Bump offsets: a 2D row that reads 2 bytes per texel, none for cubes.
    const vlx::OGLTextureFormat bump = vlx::texture_format(20, caps, false);
    EXPECT_EQ(bump.request_format, 20);
    EXPECT_EQ(bump.bytes_per_texel, 2);
    EXPECT_EQ(vlx::texture_format(20, caps, true).internal_format, GLenum(GL_RGBA8));
}

TEST_F(TextureTest, TinyCompressedLevelsReadWholeBlocks)
{
    // 8 x 1 is 8 bytes at one byte per texel but two DXT5 blocks (32 bytes).
    FakeImage image(19, 8, 1);
    vlx::SimpleTexture texture(&image);
    texture.max_levels = 0;
    vlx::OGLTexture* made = build(texture);
    ASSERT_NE(made, nullptr);
    ASSERT_EQ(gl_record().uploads.size(), 1u);
    // Two 4 x 4 blocks at 16 bytes each.
    EXPECT_EQ(gl_record().uploads[0].compressed_size, 32);
    EXPECT_EQ(made->byte_size(), 8);
}

TEST_F(TextureTest, CubeMapsReadEveryLevelOfEveryFace)
{
    std::vector<std::unique_ptr<FakeImage>> faces;
    vlx::CubicTexture cube;
    for (std::size_t i = 0; i < 6; ++i) {
        faces.push_back(std::make_unique<FakeImage>(9, 16, 8));
        cube.faces[i] = faces.back().get();
    }
    // A limit of one level still has every face read all five levels, whereas a 2D texture with
    // limit 1 reads only one.
    cube.max_levels = 1;
    gl_record().uploads.clear();
    vlx::OGLTexture* made = device->resources().get_texture(&cube);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->gl_target(), GLenum(GL_TEXTURE_CUBE_MAP_ARB));
    ASSERT_EQ(gl_record().uploads.size(), 30u);   // 16 x 16 down to 1 x 1, six faces
    // Uploads go face by face: entries 0–4 belong to the first face, and entry 5 starts the
    // second.
    EXPECT_EQ(gl_record().uploads[5].target, GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X_ARB + 1));
    EXPECT_EQ(gl_record().texture_parameters[GL_TEXTURE_MAX_LEVEL], 0);
    // Format 9 counts 3 bytes per texel. The 16 x 16 chain holds 256+64+16+4+1 = 341 texels, so 6
    // × 3 × 341 = 6138.
    EXPECT_EQ(made->byte_size(), 6 * 3 * (256 + 64 + 16 + 4 + 1));
    for (const auto& face : faces) {
        EXPECT_EQ(face->requests.size(), 5u);
        EXPECT_EQ(face->opened, face->closed);
    }
}

TEST_F(TextureTest, FailuresLeaveNothingBehind)
{
    vlx::OGLResourceManager& resources = device->resources();

    FakeImage broken(11, 64, 64);
    broken.fail_reads = true;
    vlx::SimpleTexture texture(&broken);
    // After the throw, the image must be closed as often as it was opened, and every generated GL
    // name deleted.
    EXPECT_THROW(resources.get_texture(&texture), std::runtime_error);
    EXPECT_EQ(broken.closed, broken.opened);
    EXPECT_EQ(gl_record().deleted_textures, gl_record().generated_textures);

    vlx::SimpleTexture without_image;
    EXPECT_THROW(resources.get_texture(&without_image), vlx::OGLCallFailedException);

    device->capabilities()->use_cube_map = false;
    FakeImage face(9, 4, 4);
    vlx::CubicTexture cube;
    cube.faces.fill(&face);
    EXPECT_THROW(resources.get_texture(&cube), vlx::CapabilityViolationException);
    // The capability is refused before any face is opened.
    EXPECT_EQ(face.opened, 0);

    OtherTexture other;
    EXPECT_EQ(resources.get_texture(&other), nullptr);
    // None of the failed requests left an entry or bytes in the cache.
    EXPECT_EQ(resources.texture_count(), 0);
    EXPECT_EQ(resources.texture_bytes(), 0);

    // A failure is not cached: the next request tries again.
    broken.fail_reads = false;
    EXPECT_NE(resources.get_texture(&texture), nullptr);
}

// Preloading pushes "Vexlor" and takes it off again, also when the failure
// passes on; a capability violation is logged there at error level.
TEST_F(TextureTest, PreloadLeavesTheLogChannelsAsTheyWere)
{
    const std::string before = test::log_prefix_now(user("log.txt"));

    vlx::SimpleTexture without_image;
    // The exception passes out, yet the prefix must be back to the snapshot.
    EXPECT_THROW(device->preload_texture(&without_image), vlx::OGLCallFailedException);
    EXPECT_EQ(test::log_prefix_now(user("log.txt")), before);

    device->capabilities()->use_cube_map = false;
    FakeImage face(9, 4, 4);
    vlx::CubicTexture cube;
    cube.faces.fill(&face);
    EXPECT_NO_THROW(device->preload_texture(&cube));
    EXPECT_NE(log_text().find("Vexlor: (ERROR) :Cannot preload texture due to capability violation error\n"),
              std::string::npos)
        << log_text();
    EXPECT_EQ(test::log_prefix_now(user("log.txt")), before);
}

TEST_F(TextureTest, CacheIdentityAndByteTotals)
{
    vlx::OGLResourceManager& resources = device->resources();
    FakeImage small(11, 8, 8), large(9, 32, 32);
    vlx::SimpleTexture a(&small), b(&large);
    vlx::OGLTexture* first = resources.get_texture(&a);
    // The second call returns the cached object without opening the image again.
    EXPECT_EQ(resources.get_texture(&a), first);
    EXPECT_EQ(small.opened, 1);
    resources.get_texture(&b);
    EXPECT_EQ(resources.texture_count(), 2);
    // Both keep one level: 8 x 8 at 4 bytes is 256, plus 32 x 32 at 3 bytes is 3072, for 3328.
    EXPECT_EQ(resources.texture_bytes(), 8 * 8 * 4 + 32 * 32 * 3);

    // The name is read before the release, because first is not used after its entry is gone.
    const GLuint name = first->gl_name();
    resources.release_texture(&a);
    EXPECT_EQ(resources.texture_bytes(), 32 * 32 * 3);
    EXPECT_EQ(gl_record().deleted_textures.back(), name);
    resources.release_texture(&a);   // no entry: nothing changes
    EXPECT_EQ(resources.texture_count(), 1);

    // Clears the geometry totals as well as the textures.
    resources.release_all();
    EXPECT_EQ(resources.texture_count(), 0);
    EXPECT_EQ(resources.texture_bytes(), 0);
    EXPECT_EQ(resources.geometry_count(), 0);
    EXPECT_EQ(resources.geometry_bytes(), 0);
    EXPECT_NE(resources.get_texture(&a), nullptr);   // usable again
}

TEST_F(TextureTest, RenderTargetWithoutPixelBuffersIsInert)
{
    vlx::SimpleRenderTarget target(640, 480);
    gl_record().uploads.clear();
    // dynamic_cast gives null if the manager built another texture type, and the ASSERT then stops
    // the test.
    auto* made = dynamic_cast<vlx::OGLSimpleRenderTarget*>(device->resources().get_texture(&target));
    ASSERT_NE(made, nullptr);
    EXPECT_FALSE(made->usable());
    // The target falls back to a 1 x 1 GL_RGB texture of 3 bytes, and those bytes count in the
    // manager's total.
    EXPECT_EQ(made->width(), 1);
    EXPECT_EQ(made->height(), 1);
    EXPECT_EQ(made->byte_size(), 3);
    EXPECT_EQ(device->resources().texture_bytes(), 3);
    ASSERT_EQ(gl_record().uploads.size(), 1u);
    EXPECT_EQ(gl_record().uploads[0].internal_format, GLenum(GL_RGB));
    made->make_current();
    made->copy_to_texture();   // both do nothing
}

TEST_F(TextureTest, ShaderRequestsThatYieldNothingOrFail)
{
    vlx::OGLResourceManager& resources = device->resources();
    EXPECT_EQ(resources.get_vertex_shader({}), nullptr);
    EXPECT_EQ(resources.get_vertex_shader({27, 1}), nullptr);
    // No vertex programs in the stub's extensions.
    ASSERT_FALSE(device->capabilities()->use_vertex_program);
    EXPECT_EQ(resources.get_vertex_shader({5, 1}), nullptr);
    for (std::uint32_t kind : {9u, 12u, 1000u})
        EXPECT_THROW(resources.get_pixel_shader(kind), std::logic_error) << kind;
}

}  // namespace
