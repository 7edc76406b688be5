/*
 * Builds the list of display modes offered to a settings dialog and picks the current one. The
 * list comes from SDL, or from sizes given to the second constructor. Each size of at least 640 by
 * 480 appears once full screen and once windowed at 60 Hz, and rebuild_lists derives the distinct
 * sizes and rates of the selected adapter. set_mode chooses the closest mode that a PropertyLock
 * accepts, preferring modes no larger than the request. select, set_flag and refresh change the
 * choice and report choices and selections to the callback under parameter ids 0 (adapter), 1
 * (windowed), 2 (screen area) and 3 (refresh rate).
 */
#include "vexlor/ogldriver/oglparameterblock.h"

#include <SDL/SDL.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <sstream>
#include <tuple>

namespace vlx {

// Each lock tells set_mode whether a candidate mode (first argument) may serve the request
// (second); this one requires the request's adapter.
class OGLParameterBlock::AdapterLock : public PropertyLock {
public:
    bool accepts(const DisplayMode& c, const DisplayMode& r) const override { return c.adapter == r.adapter; }
};
class OGLParameterBlock::ResolutionLock : public PropertyLock {
public:
    bool accepts(const DisplayMode& c, const DisplayMode& r) const override
    {
        // A windowed request can take any size; a full-screen request only its exact size.
        return r.windowed || (c.width == r.width && c.height == r.height);
    }
};
class OGLParameterBlock::DisplayFormatLock : public PropertyLock {
public:
    // Display format, back buffer, Z-buffer and no lock place no restriction.
    bool accepts(const DisplayMode&, const DisplayMode&) const override { return true; }
};
class OGLParameterBlock::RefreshRateLock : public PropertyLock {
public:
    bool accepts(const DisplayMode& c, const DisplayMode& r) const override
    {
        return c.refresh_rate == r.refresh_rate;
    }
};
class OGLParameterBlock::BackBufferModeLock : public PropertyLock {
public:
    bool accepts(const DisplayMode&, const DisplayMode&) const override { return true; }
};
class OGLParameterBlock::ZBufferModeLock : public PropertyLock {
public:
    bool accepts(const DisplayMode&, const DisplayMode&) const override { return true; }
};
class OGLParameterBlock::NoLock : public PropertyLock {
public:
    bool accepts(const DisplayMode&, const DisplayMode&) const override { return true; }
};

namespace {

// Every mode is offered at this one rate.
constexpr std::uint32_t kRefreshRate = 60;

std::vector<ModeSize> sdl_modes(bool& any_size)
{
    any_size = false;
    std::vector<ModeSize> sizes;
    // SDL answers null for no modes, -1 for any size, or a null-terminated array of rectangles.
    SDL_Rect** rects = SDL_ListModes(nullptr, SDL_FULLSCREEN | SDL_OPENGL);
    if (rects == nullptr)
        return sizes;
    if (rects == reinterpret_cast<SDL_Rect**>(-1)) {
        any_size = true;
        return sizes;
    }
    for (; *rects != nullptr; ++rects)
        sizes.push_back({(*rects)->w, (*rects)->h});
    return sizes;
}

void append_pair(std::vector<DisplayMode>& modes, std::uint32_t w, std::uint32_t h)
{
    // One windowed and one full-screen entry, both on adapter 0.
    modes.push_back({0, w, h, kRefreshRate, true});
    modes.push_back({0, w, h, kRefreshRate, false});
}

// Comparison of one pass: smaller width, then height, then refresh distance.
using Distances = std::tuple<std::int64_t, std::int64_t, std::int64_t>;

}  // namespace

OGLParameterBlock::OGLParameterBlock(OGLRenderDevice* device) : _device(device)
{
    bool any_size = false;
    const std::vector<ModeSize> sizes = sdl_modes(any_size);
    enumerate_modes(sizes, any_size);
    rebuild_lists();
    // The starting request is 1024 by 768 full screen at 60 Hz; set_mode takes the closest mode
    // not above it, or the nearest mode otherwise.
    set_mode({0, 1024, 768, kRefreshRate, false}, NoLock());
}

OGLParameterBlock::OGLParameterBlock(OGLRenderDevice* device, const std::vector<ModeSize>& sizes, bool any_size)
    : _device(device)
{
    enumerate_modes(sizes, any_size);
    rebuild_lists();
    set_mode({0, 1024, 768, kRefreshRate, false}, NoLock());
}

void OGLParameterBlock::enumerate_modes(const std::vector<ModeSize>& sizes, bool any_size)
{
    _modes.clear();
    // When SDL accepts any size, only 640 by 480 is listed; otherwise sizes smaller than 640 by
    // 480 in either dimension are left out.
    if (any_size) {
        append_pair(_modes, 640, 480);
    } else {
        for (const ModeSize& size : sizes)
            if (size.width >= 640 && size.height >= 480)
                append_pair(_modes, size.width, size.height);
    }
    // Higher adapters come first. Within an adapter, full-screen modes precede windowed ones
    // because false sorts before true, then modes ascend by width, height and rate.
    std::stable_sort(_modes.begin(), _modes.end(), [](const DisplayMode& a, const DisplayMode& b) {
        if (a.adapter != b.adapter)
            return a.adapter > b.adapter;
        return std::make_tuple(a.windowed, a.width, a.height, a.refresh_rate) <
               std::make_tuple(b.windowed, b.width, b.height, b.refresh_rate);
    });
    // No mode is current until set_mode or from_string picks one.
    _current = _modes.size();
}

void OGLParameterBlock::rebuild_lists()
{
    _windowed_offered = false;
    // std::set removes duplicates and sorts, so the lists ascend by width then height, and by
    // rate.
    std::set<std::pair<std::uint32_t, std::uint32_t>> sizes;
    std::set<std::uint32_t> rates;
    for (const DisplayMode& mode : _modes) {
        if (mode.adapter != std::uint32_t(_adapter))
            continue;
        sizes.insert({mode.width, mode.height});
        rates.insert(mode.refresh_rate);
        if (mode.windowed)
            _windowed_offered = true;
    }
    _resolutions.assign(sizes.begin(), sizes.end());
    _refresh_rates.assign(rates.begin(), rates.end());
}

void OGLParameterBlock::set_mode(const DisplayMode& request, const PropertyLock& lock)
{
    _current = _modes.size();
    // Pass 0 admits only modes no larger than the request in width, height and rate; pass 1 runs
    // only if pass 0 chose nothing, and admits any distance.
    for (int pass = 0; pass < 2 && _current == _modes.size(); ++pass) {
        bool found = false;
        Distances best{};
        for (std::size_t i = 0; i < _modes.size(); ++i) {
            const DisplayMode& m = _modes[i];
            // Modes of the selected adapter always qualify. When the request names another
            // adapter, every mode qualifies here and the lock decides.
            const bool adapter_ok = m.adapter == std::uint32_t(_adapter) || request.adapter != std::uint32_t(_adapter);
            if (!adapter_ok || m.windowed != request.windowed || !lock.accepts(m, request))
                continue;
            // Windowed requests ignore size, so only the rate distance ranks them.
            std::int64_t dw = request.windowed ? 0 : std::int64_t(request.width) - m.width;
            std::int64_t dh = request.windowed ? 0 : std::int64_t(request.height) - m.height;
            std::int64_t dr = std::int64_t(request.refresh_rate) - m.refresh_rate;
            if (pass == 0 && (dw < 0 || dh < 0 || dr < 0))
                continue;
            const Distances d{std::llabs(dw), std::llabs(dh), std::llabs(dr)};
            // Distances compare width first, then height, then rate, and <= lets a later mode win
            // a tie. Example: a 1024 by 768 full-screen request with 800 by 600 and 1280 by 1024
            // listed picks 800 by 600 in pass 0; with only 1280 by 1024 listed, pass 1 picks it.
            if (!found || d <= best) {
                found = true;
                best = d;
                _current = i;
            }
        }
    }
    // A windowed mode keeps the requested size, while full screen takes the mode's own size. With
    // no match, _current stays past the end and the size is unchanged.
    if (const DisplayMode* chosen = current()) {
        _width = std::int32_t(chosen->windowed ? request.width : chosen->width);
        _height = std::int32_t(chosen->windowed ? request.height : chosen->height);
    }
}

const DisplayMode* OGLParameterBlock::current() const
{
    return _current < _modes.size() ? &_modes[_current] : nullptr;
}

bool OGLParameterBlock::windowed() const
{
    const DisplayMode* mode = current();
    return mode != nullptr && mode->windowed;
}

DisplayMode OGLParameterBlock::request_from_current() const
{
    DisplayMode request;
    if (const DisplayMode* mode = current())
        request = *mode;
    // The size comes from _width and _height, which can differ from the mode's size for windowed
    // modes.
    request.width = std::uint32_t(_width);
    request.height = std::uint32_t(_height);
    return request;
}

std::string OGLParameterBlock::to_string()
{
    // Bytes 4 to 19 hold the adapter, width, height and rate, each least significant byte first;
    // byte 20 holds the windowed flag, and the rest stay zero.
    std::uint8_t record[24] = {};
    const DisplayMode request = request_from_current();
    const std::uint32_t words[4] = {request.adapter, request.width, request.height, request.refresh_rate};
    for (int w = 0; w < 4; ++w)
        for (int b = 0; b < 4; ++b)
            record[4 + 4 * w + b] = std::uint8_t(words[w] >> (8 * b));
    record[20] = request.windowed ? 1 : 0;

    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUV0123456789";
    std::string text;
    // 39 groups of 5 bits read the 192-bit record starting from the first byte's top bit; the last
    // 3 bits of group 38 are zero padding, and each group's value picks one character of kDigits.
    for (int group = 0; group < 39; ++group) {
        unsigned value = 0;
        for (int bit = 0; bit < 5; ++bit) {
            const int at = group * 5 + bit;  // bit index, most significant first
            const unsigned b = at < 192 ? (record[at / 8] >> (7 - at % 8)) & 1u : 0u;
            value = (value << 1) | b;
        }
        text += kDigits[value];
    }
    return text;
}

// An empty mode list (no SDL mode of at least 640 x 480) gets one record made
// from the text, so the game can still open its window.
std::int32_t OGLParameterBlock::from_string(const std::string& text)
{
    std::istringstream fields(text);
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t full_screen = 1;
    std::string path;
    // Reads whitespace-separated width, height, a full-screen flag (0 means windowed) and a
    // library path.
    fields >> width >> height >> full_screen >> path;
    if (_modes.empty())
        _modes.push_back({0, 0, 0, kRefreshRate, false});
    // Whatever the list held, record 0 becomes current and takes the parsed size and windowed
    // flag; the result is always 1.
    _current = 0;
    _width = width;
    _height = height;
    _modes[0].width = std::uint32_t(width);
    _modes[0].height = std::uint32_t(height);
    _modes[0].windowed = full_screen == 0;
    _library_path = path;
    return 1;
}

void OGLParameterBlock::parameters(std::vector<ParameterDescriptor>& out)
{
    out.clear();
    out.push_back({1, 0, "Adapter"});
    // The windowed choice is listed only when the current adapter offers a windowed mode.
    if (_windowed_offered)
        out.push_back({0, 1, "Windowed"});
    out.push_back({1, 3, "Refresh Frequency"});
    out.push_back({1, 4, "Color Depth"});
    out.push_back({1, 6, "Z-Buffer Depth"});
    // The second field is the parameter id that select, set_flag and the callback use.
    out.push_back({1, 2, "Screen Area"});
}

void OGLParameterBlock::send_resolution_choices()
{
    std::vector<std::string> texts;
    for (const auto& size : _resolutions)
        texts.push_back(std::to_string(size.first) + " by " + std::to_string(size.second) + " pixels");
    _callback->choices_changed(2, texts);
    send_resolution_selection();
}

void OGLParameterBlock::send_refresh_choices()
{
    std::vector<std::string> texts;
    for (std::uint32_t rate : _refresh_rates)
        texts.push_back(rate == 0 ? std::string("Hardware Default") : std::to_string(rate) + " Hertz");
    _callback->choices_changed(3, texts);
    send_refresh_selection();
}

void OGLParameterBlock::send_resolution_selection()
{
    const auto wanted = std::make_pair(std::uint32_t(_width), std::uint32_t(_height));
    const auto found = std::find(_resolutions.begin(), _resolutions.end(), wanted);
    // A size missing from the list is reported as the list's length.
    _callback->selection_changed(2, std::int32_t(found - _resolutions.begin()));
}

void OGLParameterBlock::send_refresh_selection()
{
    const std::uint32_t rate = request_from_current().refresh_rate;
    const auto found = std::find(_refresh_rates.begin(), _refresh_rates.end(), rate);
    _callback->selection_changed(3, std::int32_t(found - _refresh_rates.begin()));
}

void OGLParameterBlock::refresh()
{
    if (_callback == nullptr)
        return;
    send_resolution_choices();
    send_refresh_choices();
    // The callback receives each choice list before its selection.
    _callback->changed(1, windowed());
}

void OGLParameterBlock::set_flag(std::int32_t parameter, std::int32_t value)
{
    // Only parameter 1, the windowed flag, is handled here; the current size and rate are kept in
    // the new request.
    if (parameter != 1)
        return;
    DisplayMode request = request_from_current();
    request.windowed = value != 0;
    set_mode(request, NoLock());
    if (_callback == nullptr)
        return;
    send_resolution_selection();
    send_refresh_selection();
}

// Indices outside a choice list are ignored: a dialog's stale index must not
// read past the list.
void OGLParameterBlock::select(std::uint32_t parameter, std::int32_t index)
{
    DisplayMode request = request_from_current();
    switch (parameter) {
    case 0:
        request.adapter = std::uint32_t(index);
        // The lock runs before _adapter changes, so set_mode lets modes of any adapter through and
        // AdapterLock keeps only the requested one; the lists are then rebuilt for that adapter.
        set_mode(request, AdapterLock());
        _adapter = index;
        rebuild_lists();
        if (_callback == nullptr)
            return;
        _callback->changed(1, windowed());
        send_resolution_choices();
        send_refresh_choices();
        return;
    case 2:
        if (index < 0 || std::size_t(index) >= _resolutions.size())
            return;
        request.width = _resolutions[std::size_t(index)].first;
        request.height = _resolutions[std::size_t(index)].second;
        // A full-screen request must match the chosen size exactly, and the refresh selection may
        // change as a result.
        set_mode(request, ResolutionLock());
        if (_callback != nullptr)
            send_refresh_selection();
        return;
    case 3:
        if (index < 0 || std::size_t(index) >= _refresh_rates.size())
            return;
        request.refresh_rate = _refresh_rates[std::size_t(index)];
        // The rate must match exactly; the size selection is sent because the chosen mode may
        // differ in size.
        set_mode(request, RefreshRateLock());
        if (_callback != nullptr)
            send_resolution_selection();
        return;
    default:
        return;
    }
}

}  // namespace vlx
