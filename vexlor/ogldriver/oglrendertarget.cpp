/*
 * Backs a render target with a 2D texture and, where pixel buffers are usable, with a GLX pixel
 * buffer that the device's main context draws into. The constructor creates the texture filled
 * with black, then calls create_pbuffer. make_current points the main context at the pixel buffer,
 * and copy_to_texture copies what was drawn there into the texture, so a frame is drawn between
 * those two calls. Without a pixel buffer the texture stays black and both methods return early.
 * XErrorTrap turns X errors raised during creation into a flag.
 */
#include "vexlor/ogldriver/ogltexture.h"

#include "vexlor/debugstream.h"
#include "vexlor/ogldriver/oglcapabilities.h"
#include "vexlor/ogldriver/ogldevice.h"
#include "vexlor/texture.h"

#include <GL/glx.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <memory>
#include <new>

namespace vlx {

namespace {

bool pbuffers_usable(const OGLRenderDevice* device)
{
    const OGLCapabilities* caps = device ? device->capabilities() : nullptr;
    return caps != nullptr && caps->use_pbuffer;
}

// Smallest power of two not below value, e.g. 600 gives 1024 and 0 or less gives 1; it stops at
// 2^30 so the shift cannot overflow.
std::int32_t power_of_two_at_least(std::int32_t value)
{
    std::int32_t power = 1;
    while (power < value && power < (1 << 30))
        power <<= 1;
    return power;
}

GLint current_integer(GLenum name)
{
    GLint value = 0;
    gl.glGetIntegerv(name, &value);
    return value;
}

// X errors raised while a pixel buffer is made (a configuration that does
// not suit the context answers BadMatch asynchronously) are recorded here
// instead of ending the process through Xlib's default handler.
bool x_error_seen = false;

int record_x_error(Display*, XErrorEvent*)
{
    // Only raises the flag; the caller learns of the failure through failed().
    x_error_seen = true;
    return 0;
}

class XErrorTrap {
public:
    explicit XErrorTrap(Display* display) : _display(display)
    {
        // Flushes earlier requests first, so their errors reach the previous handler rather than
        // this trap.
        XSync(_display, False);
        x_error_seen = false;
        _previous = XSetErrorHandler(record_x_error);
    }
    ~XErrorTrap() { XSetErrorHandler(_previous); }
    XErrorTrap(const XErrorTrap&) = delete;
    XErrorTrap& operator=(const XErrorTrap&) = delete;

    // Whether any request so far failed.
    bool failed()
    {
        // Errors arrive asynchronously; this round trip makes every request sent so far report
        // before the flag is read.
        XSync(_display, False);
        return x_error_seen;
    }

private:
    Display* _display;
    XErrorHandler _previous = nullptr;
};

}  // namespace

OGLSimpleRenderTarget::OGLSimpleRenderTarget(OGLRenderDevice* device, SimpleRenderTarget& target)
    : _device(device)
{
    gl.glGenTextures(1, &_name);
    gl.glBindTexture(GL_TEXTURE_2D, _name);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);

    const bool pbuffers = pbuffers_usable(device);
    // Without pixel buffers usable() is false and nothing is ever copied in, so the texture is
    // kept 1x1.
    std::int32_t w = pbuffers ? power_of_two_at_least(target.width) : 1;
    std::int32_t h = pbuffers ? power_of_two_at_least(target.height) : 1;
    // Limits the aspect ratio to 8:1; e.g. 2048x128 has a ratio of 16, so h becomes 256.
    if (w / h > 8)
        h = w / 8;
    else if (h / w > 8)
        w = h / 8;
    const OGLCapabilities* caps = device ? device->capabilities() : nullptr;
    if (caps != nullptr && caps->max_texture_size > 0) {
        w = std::min(w, caps->max_texture_size);
        h = std::min(h, caps->max_texture_size);
    }

    const std::size_t bytes = std::size_t(w) * std::size_t(h) * 3;
    // Black until the first frame is drawn into it: a portal can show its
    // target before that, and must not show what the memory held before.
    std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[bytes]());
    if (!buffer) {
        delete_name();
        throw OGLCallFailedException("Could not create render target because memory could not be allocated.", 0);
    }
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, w, h, 0, GL_RGB, GL_UNSIGNED_BYTE, buffer.get());
    // Computed from the clamped size actually uploaded, not from the requested target size.
    _byte_size = w * h * 3;
    buffer.reset();
    _width = w;
    _height = h;
    if (pbuffers)
        create_pbuffer();
}

void OGLSimpleRenderTarget::create_pbuffer()
{
    _display = _device->main_display();
    _context = nullptr;
    if (_display == nullptr || gl.glXChooseFBConfig == nullptr || gl.glXCreatePbuffer == nullptr)
        return;
    Display* display = _display;
    const int screen = DefaultScreen(display);
    // Besides the spelled-out sizes, match the window's buffering and alpha
    // so that the window's context can draw into the pixel buffer.
    const int attributes[] = {
        GLX_RED_SIZE,      current_integer(GL_RED_BITS),
        GLX_GREEN_SIZE,    current_integer(GL_GREEN_BITS),
        GLX_BLUE_SIZE,     current_integer(GL_BLUE_BITS),
        GLX_ALPHA_SIZE,    current_integer(GL_ALPHA_BITS),
        GLX_DEPTH_SIZE,    current_integer(GL_DEPTH_BITS),
        GLX_DOUBLEBUFFER,  current_integer(GL_DOUBLEBUFFER) != 0 ? True : False,
        GLX_RENDER_TYPE,   GLX_RGBA_BIT,
        GLX_DRAWABLE_TYPE, GLX_PBUFFER_BIT,
        None,
    };
    int count = 0;
    OGLXFBConfig* configs = gl.glXChooseFBConfig(_display, screen, attributes, &count);
    if (configs == nullptr)
        return;
    if (count <= 0) {
        XFree(configs);
        return;
    }
    const int pbuffer_attributes[] = {
        GLX_PBUFFER_WIDTH,      _width,
        GLX_PBUFFER_HEIGHT,     _height,
        GLX_PRESERVED_CONTENTS, 1,
        None,
    };
    {
        XErrorTrap trap(display);
        _pbuffer = gl.glXCreatePbuffer(_display, configs[0], pbuffer_attributes);
        // A non-zero handle can still come back with an error; it is destroyed and synced again
        // while the trap is up, so errors from the destroy are caught too.
        if (trap.failed() && _pbuffer != 0) {
            if (gl.glXDestroyPbuffer != nullptr)
                gl.glXDestroyPbuffer(_display, _pbuffer);
            trap.failed();
            _pbuffer = 0;
        }
    }
    XFree(configs);
    if (_pbuffer == 0)
        return;
    // The pixel buffer is drawn with the main context itself, which is why the configuration
    // matched the window's buffer sizes and buffering.
    _context = _device->main_context();
    if (_context == nullptr) {
        if (gl.glXDestroyPbuffer != nullptr)
            gl.glXDestroyPbuffer(_display, _pbuffer);
        _pbuffer = 0;
        return;
    }
    log_stream << "OGLSimpleRenderTarget success! Direct: "
               << (gl.glXIsDirect(_display, _context) == 1 ? "Yes" : "No") << std::endl;
}

OGLSimpleRenderTarget::~OGLSimpleRenderTarget()
{
    if (_pbuffer != 0 && gl.glXDestroyPbuffer != nullptr)
        gl.glXDestroyPbuffer(_display, _pbuffer);
    delete_name();
}

bool OGLSimpleRenderTarget::usable() const
{
    // Rechecks the device capabilities as well, so the target stays inert whenever pixel-buffer
    // support is off.
    return pbuffers_usable(_device) && _pbuffer != 0 && _context != nullptr;
}

void OGLSimpleRenderTarget::make_current()
{
    if (!usable() || gl.glXMakeContextCurrent == nullptr)
        return;
    if (!gl.glXMakeContextCurrent(_display, _pbuffer, _pbuffer, _context)) {
        log_stream << "ERROR: glXMakeContextCurrent failed on pbuffer" << std::endl;
        return;
    }
    // The viewport is context state shared with the window's drawing, so it is set to the target's
    // size on every switch.
    gl.glViewport(0, 0, _width, _height);
}

void OGLSimpleRenderTarget::copy_to_texture()
{
    if (!usable())
        return;
    // Clears the device's record of unit 0 before the direct bind below, so the device does not
    // treat this texture as the one it last set.
    _device->set_texture(0, nullptr);
    _device->select_texture_unit(0);
    gl.glBindTexture(GL_TEXTURE_2D, _name);
    // Copies the full width by height from the lower-left corner of the current read drawable into
    // level 0, which was allocated at exactly this size.
    gl.glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, _width, _height);
}

}  // namespace vlx
