#pragma once
// The OpenGL device's display settings: the modes SDL offers (each size
// windowed and full screen at 60 Hz), the chosen mode and the OpenGL library
// path. A settings dialog drives it through vlx::ParameterBlock and is told
// of changes through its callback; the device reads the chosen values when
// the block is applied. Main thread only; holds no OpenGL state.

#include "vexlor/renderdevice.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vlx {

class OGLRenderDevice;

struct DisplayMode {
    std::uint32_t adapter = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t refresh_rate = 0;
    bool windowed = false;
};

// A mode size as SDL reports it.
struct ModeSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

class OGLParameterBlock : public ParameterBlock {
public:
    // Rules restricting a mode change: which candidates a request accepts.
    class PropertyLock {
    public:
        virtual bool accepts(const DisplayMode& candidate, const DisplayMode& request) const = 0;
    protected:
        ~PropertyLock() = default;
    };
    class AdapterLock;
    class ResolutionLock;
    class DisplayFormatLock;
    class RefreshRateLock;
    class BackBufferModeLock;
    class ZBufferModeLock;
    class NoLock;

    // Asks SDL for its full-screen OpenGL modes.
    explicit OGLParameterBlock(OGLRenderDevice* device);
    // The same from a given answer (tests): `any_size` stands for SDL's
    // "every size", an empty list for "none".
    OGLParameterBlock(OGLRenderDevice* device, const std::vector<ModeSize>& sizes, bool any_size);

    std::string to_string() override;
    std::int32_t from_string(const std::string& text) override;
    void set_callback(ParameterChangeCallback* callback) override { _callback = callback; }
    void parameters(std::vector<ParameterDescriptor>& out) override;
    void refresh() override;
    void set_flag(std::int32_t parameter, std::int32_t value) override;
    void select(std::uint32_t parameter, std::int32_t index) override;

    // Read by the device when the block is applied.
    std::int32_t adapter() const { return _adapter; }
    std::int32_t width() const { return _width; }
    std::int32_t height() const { return _height; }
    bool windowed() const;
    const std::string& library_path() const { return _library_path; }

    const std::vector<DisplayMode>& modes() const { return _modes; }
    // The chosen record, or null when none is chosen.
    const DisplayMode* current() const;
    const std::vector<std::pair<std::uint32_t, std::uint32_t>>& resolutions() const { return _resolutions; }
    const std::vector<std::uint32_t>& refresh_rates() const { return _refresh_rates; }
    bool windowed_offered() const { return _windowed_offered; }

    void set_mode(const DisplayMode& request, const PropertyLock& lock);

private:
    void enumerate_modes(const std::vector<ModeSize>& sizes, bool any_size);
    void rebuild_lists();
    DisplayMode request_from_current() const;
    void send_resolution_choices();
    void send_refresh_choices();
    void send_resolution_selection();
    void send_refresh_selection();

    OGLRenderDevice* _device;
    ParameterChangeCallback* _callback = nullptr;
    std::int32_t _adapter = 0;
    std::size_t _current = 0;  // == _modes.size(): no record chosen
    std::int32_t _width = 0;
    std::int32_t _height = 0;
    std::string _library_path;
    std::vector<DisplayMode> _modes;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> _resolutions;
    std::vector<std::uint32_t> _refresh_rates;
    bool _windowed_offered = false;
};

}  // namespace vlx
