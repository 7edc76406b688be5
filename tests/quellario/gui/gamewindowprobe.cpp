/*
 * Implements the X11 side of WindowProbe: a connection to the server that $DISPLAY names, a search
 * of the root window's children for a viewable window with an exact caption, and reads and
 * requests on the window it found. find polls look_for, which records the window and its size.
 * grab, to_root, focus and close then act on that recorded window, and do nothing or fail before
 * one is found. X errors go to a process-wide counter through a replacement error handler. Each
 * operation resets the counter and checks it after the calls it covers.
 */
#include "gamewindowprobe.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace test {

namespace {

// X errors since the last reset; the default handler would end the process
// when the game's window goes away while it is read.
int& x_errors()
{
    // A function-local static, so that note_x_error, which gets no user data, and every
    // WindowProbe share one counter.
    static int count = 0;
    return count;
}

// Installed as the process's X error handler: counting instead of exiting lets a vanished window
// become a false result.
int note_x_error(Display*, XErrorEvent*)
{
    ++x_errors();
    return 0;
}

// Position of the lowest set bit of a colour mask, used to bring a channel down to bit 0. For
// example, 0x00FF00 shifts 8 times and gives 8. A zero mask gives 0.
int shift_of(unsigned long mask)
{
    int shift = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

}  // namespace

// Holds the Xlib types so the header needs no X declarations. window stays 0 until look_for finds
// a match.
struct WindowProbe::Connection {
    Display* display = nullptr;
    Window window = 0;
};

WindowProbe::WindowProbe() : _connection(std::make_unique<Connection>())
{
    // A failed open leaves display null; connected() then reports false and the public methods
    // bail out early.
    _connection->display = XOpenDisplay(nullptr);
    if (_connection->display)
        XSetErrorHandler(&note_x_error);
}

WindowProbe::~WindowProbe()
{
    disconnect();
}

void WindowProbe::disconnect()
{
    // The window id is cleared too, so grab, focus and close never use an id from the closed
    // connection.
    if (_connection->display)
        XCloseDisplay(_connection->display);
    _connection->display = nullptr;
    _connection->window = 0;
}

bool WindowProbe::reconnect()
{
    // Drops any previous connection first, so $DISPLAY is read afresh. The error handler is
    // installed again only when the open succeeds.
    disconnect();
    _connection->display = XOpenDisplay(nullptr);
    if (_connection->display)
        XSetErrorHandler(&note_x_error);
    return connected();
}

bool WindowProbe::connected() const
{
    return _connection->display != nullptr;
}

bool WindowProbe::find(const char* caption, double seconds)
{
    const SteadyClock::time_point start = SteadyClock::now();
    // Polls every 10 ms. A null display ends the wait at once with false.
    while (_connection->display && seconds_since(start) < seconds) {
        if (look_for(caption))
            return true;
        sleep_seconds(0.01);
    }
    return false;
}

bool WindowProbe::look_for(const char* caption)
{
    Display* display = _connection->display;
    Window root, parent;
    Window* children = nullptr;
    unsigned count = 0;
    // Reset before the tree query, so only errors from this scan can reject a match.
    x_errors() = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return false;
    bool found = false;
    // The first match wins; a later window with the same caption is not looked at.
    for (unsigned i = 0; i < count && !found; ++i) {
        char* name = nullptr;
        XWindowAttributes attributes;
        if (XFetchName(display, children[i], &name) && name && std::string(name) == caption &&
            XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable &&
            x_errors() == 0) {
            // The size is stored here, and grab reads exactly this size without asking the server
            // again.
            _connection->window = children[i];
            _width = attributes.width;
            _height = attributes.height;
            found = true;
        }
        // Both the fetched name and the child list are Xlib allocations, released with XFree.
        if (name)
            XFree(name);
    }
    if (children)
        XFree(children);
    return found;
}

bool WindowProbe::grab(WindowShot& shot)
{
    Display* display = _connection->display;
    if (!display || !_connection->window)
        return false;
    x_errors() = 0;
    XImage* image = XGetImage(display, _connection->window, 0, 0, unsigned(_width), unsigned(_height), AllPlanes,
                              ZPixmap);
    // XSync makes any error from XGetImage reach note_x_error before the counter is read.
    XSync(display, False);
    if (!image || x_errors() != 0) {
        if (image)
            XDestroyImage(image);
        return false;
    }
    shot.width = _width;
    shot.height = _height;
    // Three bytes a pixel, rows from the top, as WindowShot::at indexes them; for example, 640 by
    // 480 gives 921600 bytes.
    shot.rgb.resize(std::size_t(_width) * std::size_t(_height) * 3);
    const int red_shift = shift_of(image->red_mask);
    const int green_shift = shift_of(image->green_mask);
    const int blue_shift = shift_of(image->blue_mask);
    std::uint8_t* out = shot.rgb.data();
    for (int y = 0; y < _height; ++y)
        for (int x = 0; x < _width; ++x) {
            // Each channel is masked and shifted down to bit 0. With a red mask of 0xFF0000, for
            // example, the shift is 16 and the value lands in 0..255.
            const unsigned long p = XGetPixel(image, x, y);
            *out++ = std::uint8_t((p & image->red_mask) >> red_shift);
            *out++ = std::uint8_t((p & image->green_mask) >> green_shift);
            *out++ = std::uint8_t((p & image->blue_mask) >> blue_shift);
        }
    XDestroyImage(image);
    return true;
}

std::pair<int, int> WindowProbe::to_root(int x, int y)
{
    // Without a display or window, the window coordinates are returned unchanged.
    int root_x = x, root_y = y;
    Window child;
    if (_connection->display && _connection->window)
        XTranslateCoordinates(_connection->display, _connection->window, DefaultRootWindow(_connection->display), x,
                              y, &root_x, &root_y, &child);
    return {root_x, root_y};
}

void WindowProbe::focus()
{
    if (!_connection->display || !_connection->window)
        return;
    // RevertToPointerRoot decides where focus goes if the window vanishes. The sync makes the
    // change take effect before the caller sends keys.
    XSetInputFocus(_connection->display, _connection->window, RevertToPointerRoot, CurrentTime);
    XSync(_connection->display, False);
}

bool WindowProbe::close()
{
    Display* display = _connection->display;
    if (!display || !_connection->window)
        return false;
    // Zero-initialised, so the unused client-message data words are zero.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = _connection->window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    x_errors() = 0;
    // True means the request was accepted and no error followed the sync, not that the window has
    // closed.
    const bool sent = XSendEvent(display, _connection->window, False, NoEventMask, &event) != 0;
    XSync(display, False);
    return sent && x_errors() == 0;
}

}  // namespace test
