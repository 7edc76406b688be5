/*
 * Builds OpenGL textures from engine image producers. texture_format turns an image format into a
 * row that says what to ask of the producer and how to upload it, and it picks S3TC blocks only
 * when both the capability flag and the compressed-upload entry are present. Each constructor
 * checks capabilities and producers, then opens the producer under a guard that closes it on every
 * way out. It then sizes the texture in powers of two and allocates one buffer large enough for
 * the largest level. It then generates and binds a GL name and reads and uploads level after
 * level, halving the sides each time. Any exception deletes the GL name before passing on, and
 * _byte_size adds up with saturation at the int32 maximum.
 */
#include "vexlor/ogldriver/ogltexture.h"

#include "vexlor/debugstream.h"
#include "vexlor/imageproducer.h"
#include "vexlor/ogldriver/oglcapabilities.h"
#include "vexlor/ogldriver/ogldevice.h"
#include "vexlor/pixelformat.h"
#include "vexlor/texture.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <new>

namespace vlx {

namespace {

// The engine's image formats the table names.
enum : std::int32_t {
    kLuminance = 0,
    kAlpha = 1,
    kRgb = 9,
    kArgb = 11,
    kDxt1 = 14,
    kDxt1Alpha = 15,
    kDxt2 = 16,
    kDxt3 = 17,
    kDxt4 = 18,
    kDxt5 = 19,
    kBumpOffsets = 20,
};

// Used by limit_aspect: a texture may be at most eight times as wide as it is tall, or the
// reverse.
constexpr std::int32_t kMaxAspect = 8;

const OGLCapabilities& capabilities_of(const OGLRenderDevice* device)
{
    // A null device and a device without capabilities both throw, so every constructor calls this
    // first, before any producer is opened or GL name made.
    const OGLCapabilities* caps = device ? device->capabilities() : nullptr;
    if (caps == nullptr)
        throw OGLCallFailedException("OpenGL is not started", 0);
    return *caps;
}

bool compression_usable(const OGLCapabilities& caps)
{
    // Both are needed: upload_level calls glCompressedTexImage2DARB for every row with block_bytes
    // above 0, and texture_format returns such rows only when this is true.
    return caps.use_s3tc && gl.glCompressedTexImage2DARB != nullptr;
}

// Smallest power of two not below value, stopping at 1 << 30 so the shift never overflows: 100
// gives 128, 128 stays 128, and 0 or a negative gives 1.
std::int32_t next_power_of_two(std::int32_t value)
{
    std::int32_t power = 1;
    while (power < value && power < (1 << 30))
        power <<= 1;
    return power;
}

// Bits needed to write the value: 1 for 1, 2 for 2 or 3, 3 for 4 to 7 ...
std::int32_t bit_count(std::int32_t value)
{
    // For a power-of-two side this is the number of mip levels down to 1: 256 gives 9 (256, 128,
    // ..., 1), and 0 or a negative gives 0.
    std::int32_t bits = 0;
    for (; value > 0; value >>= 1)
        ++bits;
    return bits;
}

// Scales a side down, never below 1: 100 with divisor 3 gives 33, and 0 with divisor 0 gives 1.
std::int32_t divided(std::int32_t side, std::int32_t divisor)
{
    // A divisor below 1 from a texture file would divide by zero.
    return std::max(std::max(side, 1) / std::max(divisor, 1), 1);
}

void limit_aspect(std::int32_t& w, std::int32_t& h)
{
    // Both sides are powers of two of at least 1 here, so neither division is by zero and the
    // widened side stays a power of two: 1024 x 64 gives 16 > 8, so h becomes 128.
    if (w / h > kMaxAspect)
        h = w / kMaxAspect;
    else if (h / w > kMaxAspect)
        w = h / kMaxAspect;
}

std::int32_t clamp_to_max(std::int32_t side, const OGLCapabilities& caps)
{
    // A max_texture_size of 0 or less applies no limit.
    return caps.max_texture_size > 0 ? std::min(side, caps.max_texture_size) : side;
}

std::int32_t level_count(std::int32_t full, std::int32_t limit)
{
    // A limit of 0 or less keeps every level; 9 levels with a limit of 3 give 3.
    return limit > 0 ? std::min(full, limit) : full;
}

void log_format_message(const OGLTextureFormat& row, std::int32_t image_format)
{
    // Logs the row's text followed by the image format number, so a substituted or unknown format
    // shows which number arrived.
    if (row.message != nullptr)
        log_stream << row.message << image_format << std::endl;
}

// The level buffer: the largest level in the bytes per texel of the row, and
// never less than the producer writes or one compressed block.
std::unique_ptr<std::uint8_t[]> level_buffer(const OGLTextureFormat& row, std::int32_t w, std::int32_t h,
                                             const char* message)
{
    std::size_t bytes = std::size_t(w) * std::size_t(h) * std::size_t(row.bytes_per_texel);
    // The producer's own size for the request format is taken when it is larger, because
    // read_level writes the whole level into this buffer.
    if (is_valid_pixel_format(row.request_format))
        bytes = std::max(bytes, image_bytes(row.request_format, w, h));
    // Compressed rows have bytes_per_texel 1, so the block count decides small levels: a 2 x 2
    // DXT5 level is 4 texels but one 16-byte block.
    if (row.block_bytes > 0)
        bytes = std::max(bytes, std::size_t((w + 3) / 4) * std::size_t((h + 3) / 4) * std::size_t(row.block_bytes));
    // nothrow new turns an allocation failure into OGLCallFailedException with the caller's text
    // instead of std::bad_alloc.
    std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[bytes]);
    if (!buffer)
        throw OGLCallFailedException(message, 0);
    return buffer;
}

std::int32_t level_bytes(const OGLTextureFormat& row, std::int32_t w, std::int32_t h)
{
    // Counts texels times bytes_per_texel in 64 bits, saturated to int32; compressed rows count
    // one byte per texel, so a 256 x 256 DXT1 level counts 65536.
    const std::int64_t bytes = std::int64_t{w} * h * row.bytes_per_texel;
    return static_cast<std::int32_t>(std::min<std::int64_t>(bytes, std::numeric_limits<std::int32_t>::max()));
}

// Adds without passing the int32 range (six faces of the largest cube would).
void count_bytes(std::int32_t& total, std::int32_t bytes)
{
    total = static_cast<std::int32_t>(
        std::min<std::int64_t>(std::int64_t{total} + bytes, std::numeric_limits<std::int32_t>::max()));
}

void upload_level(GLenum target, std::int32_t level, const OGLTextureFormat& row, std::int32_t w,
                  std::int32_t h, const std::uint8_t* data)
{
    if (row.block_bytes > 0) {
        // One block per started 4 x 4 tile: 8 x 8 DXT1 is 8 * 2 * 2 = 32 bytes, and a 1 x 1 level
        // still takes a whole block.
        const GLsizei size = row.block_bytes * ((w + 3) / 4) * ((h + 3) / 4);
        gl.glCompressedTexImage2DARB(target, level, row.internal_format, w, h, 0, size, data);
    } else {
        gl.glTexImage2D(target, level, static_cast<GLint>(row.internal_format), w, h, 0, row.pixel_format,
                        GL_UNSIGNED_BYTE, data);
    }
}

void read_into(ImageProducer& producer, std::uint8_t* buffer, std::int32_t format, std::int32_t w, std::int32_t h)
{
    // Asks the producer to write the w x h level in the row's request format into the shared
    // buffer; each call overwrites the previous level.
    ImageInfo request;
    request.format = format;
    request.width = w;
    request.height = h;
    producer.read_level(buffer, request);
}

// Closes an opened producer on every way out.
class OpenProducer {
public:
    // Opening in the constructor and closing in the destructor pairs each open with one close;
    // copying is deleted so no second close can follow.
    explicit OpenProducer(ImageProducer& producer) : _producer(producer) { _producer.open(); }
    ~OpenProducer() { _producer.close(); }
    OpenProducer(const OpenProducer&) = delete;
    OpenProducer& operator=(const OpenProducer&) = delete;

private:
    ImageProducer& _producer;
};

ImageProducer& producer_or_throw(ImageProducer* producer)
{
    if (producer == nullptr)
        throw OGLCallFailedException("Texture has no image producer", 0);
    return *producer;
}

void generate_and_bind(GLuint& name, GLenum target)
{
    // The name stays bound to target, so the glTexParameter calls and uploads that follow apply to
    // this texture; the unpack alignment is global state and stays 1 afterwards.
    gl.glGenTextures(1, &name);
    gl.glBindTexture(target, name);
    // Rows of 1- and 2-texel levels and odd widths are packed tightly.
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
}

}  // namespace

OGLTextureFormat texture_format(std::int32_t image_format, const OGLCapabilities& caps, bool cube)
{
    const bool s3tc = compression_usable(caps);
    // Unlisted numbers, and bump offsets for a cube, fall through to the ARGB row with the Unknown
    // text. Without S3TC, DXT1 becomes RGB and the other DXT formats become ARGB; DXT2 and DXT4
    // always become ARGB with a logged text.
    switch (image_format) {
    case kLuminance:
        return {kLuminance, GL_INTENSITY8, GL_LUMINANCE, 1, 0, nullptr};
    case kAlpha:
        return {kAlpha, GL_ALPHA8, GL_ALPHA, 1, 0, nullptr};
    // Several input numbers share this row, so the producer is asked for kRgb whatever number came
    // in.
    case 2: case 3: case 4: case 6: case kRgb:
        return {kRgb, GL_RGB8, GL_BGR, 3, 0, nullptr};
    case 5: case 8: case kArgb:
        return {kArgb, GL_RGBA8, GL_BGRA, 4, 0, nullptr};
    case 12: case 13:
        return {kArgb, GL_RGBA8, GL_BGRA, 4, 0, "DEBUG: Unsupported Texture "};
    case kDxt1:
        if (s3tc)
            return {kDxt1, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 0, 1, 8, nullptr};
        return {kRgb, GL_RGB, GL_BGR, 3, 0, nullptr};
    case kDxt1Alpha:
        if (s3tc)
            return {kDxt1Alpha, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 1, 8, nullptr};
        return {kArgb, GL_RGBA8, GL_BGRA, 4, 0, nullptr};
    case kDxt3:
        if (s3tc)
            return {kDxt3, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 1, 16, nullptr};
        return {kArgb, GL_RGBA8, GL_BGRA, 4, 0, nullptr};
    case kDxt5:
        if (s3tc)
            return {kDxt5, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 1, 16, nullptr};
        return {kArgb, GL_RGBA8, GL_BGRA, 4, 0, nullptr};
    case kDxt2: case kDxt4:
        return {kArgb, GL_RGBA8, GL_BGRA, 4, 0, "DEBUG: Premult Texture "};
    case kBumpOffsets:
        if (cube)
            break;
        if (caps.use_nv_texture_shader)
            return {kBumpOffsets, GL_DSDT_NV, GL_DSDT_NV, 2, 0, nullptr};
        if (caps.use_ati_bumpmap)
            return {kBumpOffsets, GL_DUDV_ATI, GL_DUDV_ATI, 2, 0, nullptr};
        // Without either, the two signed channels are kept as two plain ones.
        return {kBumpOffsets, GL_LUMINANCE8_ALPHA8, GL_LUMINANCE_ALPHA, 2, 0, nullptr};
    default:
        break;
    }
    // Asked as A8R8G8B8, whose bytes lie B, G, R, A in memory: handed over
    // as such, so red and blue stay where they belong.
    return {kArgb, GL_RGBA8, GL_BGRA, 4, 0, "DEBUG: Unknown Texture "};
}

void OGLTexture::delete_name()
{
    // Resetting to 0 makes a second call do nothing.
    if (_name != 0)
        gl.glDeleteTextures(1, &_name);
    _name = 0;
}

// ------------------------------------------------------------ OGLSimpleTexture

OGLSimpleTexture::OGLSimpleTexture(OGLRenderDevice* device, SimpleTexture& texture)
{
    const OGLCapabilities& caps = capabilities_of(device);
    ImageProducer& producer = producer_or_throw(texture.producer);
    // The guard lives for the whole constructor, so the producer is closed after the last level or
    // when anything throws.
    OpenProducer opened(producer);
    ImageInfo info;
    producer.get_info(info);

    // A 300 x 100 image with divisor 1 becomes 512 x 128, and its aspect ratio of 4 passes
    // limit_aspect.
    std::int32_t w = next_power_of_two(divided(info.width, texture.size_divisor));
    std::int32_t h = next_power_of_two(divided(info.height, texture.size_divisor));
    limit_aspect(w, h);
    w = clamp_to_max(w, caps);
    h = clamp_to_max(h, caps);
    // Levels are counted from the smaller side, so the chain stops when that side reaches 1: 512 x
    // 128 gives 8 levels, ending at 4 x 1.
    std::int32_t full = bit_count(std::min(w, h));
    const std::int32_t levels = level_count(full, texture.max_levels);

    const OGLTextureFormat row = texture_format(info.format, caps, false);
    log_format_message(row, info.format);
    // Allocated before the GL name exists, so running out of memory leaves nothing to delete.
    auto buffer = level_buffer(row, w, h, "Could not allocate memory for texture");

    try {
        generate_and_bind(_name, GL_TEXTURE_2D);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        if (levels > 1) {
            gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
        } else {
            gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            full = 1;
        }
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        // levels is at least 1, because full is at least 1 and a positive limit keeps at least 1,
        // so the maximum level is never negative.
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, levels - 1);
        for (std::int32_t level = 0; level < full; ++level) {
            // Every uploaded level is counted, including those past the limit.
            count_bytes(_byte_size, level_bytes(row, w, h));
            // Levels past the limit lie above GL_TEXTURE_MAX_LEVEL: they get
            // the buffer as it stands, unread.
            if (level < levels)
                read_into(producer, buffer.get(), row.request_format, w, h);
            upload_level(GL_TEXTURE_2D, level, row, w, h, buffer.get());
            w = std::max(w / 2, 1);
            h = std::max(h / 2, 1);
        }
    } catch (...) {
        // The buffer and the open producer are released by their own destructors as the exception
        // leaves.
        delete_name();
        throw;
    }
}

OGLSimpleTexture::~OGLSimpleTexture()
{
    delete_name();
}

// ------------------------------------------------------------- OGLCubicTexture

OGLCubicTexture::OGLCubicTexture(OGLRenderDevice* device, CubicTexture& texture)
{
    const OGLCapabilities& caps = capabilities_of(device);
    if (!caps.use_cube_map)
        throw CapabilityViolationException();
    // Every face is checked for null before the first is opened, so a missing face throws with
    // nothing open.
    for (ImageProducer* face : texture.faces)
        producer_or_throw(face);
    // The first face's info decides size and format for all faces; it stays open under opened for
    // the whole constructor.
    ImageProducer& first = *texture.faces[0];
    OpenProducer opened(first);
    ImageInfo info;
    first.get_info(info);

    // Faces are square and sized from the larger side: 300 x 200 with divisor 1 gives 300, then
    // 512.
    const std::int32_t side = divided(std::max(info.width, info.height), texture.size_divisor);
    const std::int32_t size = clamp_to_max(next_power_of_two(side), caps);
    // Each face reads and uploads every level down to 1 x 1, even past the level limit, which only
    // sets GL_TEXTURE_MAX_LEVEL: 512 gives 10 levels per face.
    const std::int32_t full = bit_count(size);
    const std::int32_t levels = level_count(full, texture.max_levels);

    const OGLTextureFormat row = texture_format(info.format, caps, true);
    log_format_message(row, info.format);
    auto buffer = level_buffer(row, size, size, "Could not allocate memory for texture");

    try {
        generate_and_bind(_name, GL_TEXTURE_CUBE_MAP_ARB);
        gl.glTexParameterf(GL_TEXTURE_CUBE_MAP_ARB, GL_TEXTURE_WRAP_S, static_cast<GLfloat>(GL_REPEAT));
        gl.glTexParameterf(GL_TEXTURE_CUBE_MAP_ARB, GL_TEXTURE_WRAP_T, static_cast<GLfloat>(GL_REPEAT));
        gl.glTexParameteri(GL_TEXTURE_CUBE_MAP_ARB, GL_TEXTURE_MIN_FILTER,
                           levels > 1 ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR);
        gl.glTexParameteri(GL_TEXTURE_CUBE_MAP_ARB, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl.glTexParameteri(GL_TEXTURE_CUBE_MAP_ARB, GL_TEXTURE_MAX_LEVEL, levels - 1);
        for (std::size_t face = 0; face < texture.faces.size(); ++face) {
            ImageProducer& producer = *texture.faces[face];
            std::unique_ptr<OpenProducer> face_opened;
            // Face 0 is already open; each later face gets its own guard, which closes it at the
            // end of its iteration.
            if (face > 0)
                face_opened = std::make_unique<OpenProducer>(producer);
            // The face targets are consecutive enum values from positive X, taken in the order of
            // the faces vector.
            const GLenum target = GL_TEXTURE_CUBE_MAP_POSITIVE_X_ARB + static_cast<GLenum>(face);
            std::int32_t s = size;
            for (std::int32_t level = 0; level < full; ++level) {
                count_bytes(_byte_size, level_bytes(row, s, s));
                read_into(producer, buffer.get(), row.request_format, s, s);
                upload_level(target, level, row, s, s, buffer.get());
                s = std::max(s / 2, 1);
            }
        }
    } catch (...) {
        delete_name();
        throw;
    }
}

OGLCubicTexture::~OGLCubicTexture()
{
    delete_name();
}

}  // namespace vlx
