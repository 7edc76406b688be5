/*
 * Screen flashes through gamma ramps. make_flash_ramps and boost_ramp build target ramps, and
 * GammaFader blends from a target back to the ramps captured at its construction, weighting by the
 * fade time left. Each ramp is three 256-entry channels laid out back to back.
 */
#include "quellario/race/gammafader.h"

#include "vexlor/frametime.h"
#include "vexlor/renderdevice.h"
#include "vexlor/renderingenvironment.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr std::uint32_t kFull = 65535;
constexpr std::size_t kEntries = 256;
constexpr std::size_t kRed = 0;
// Channel offsets into one GammaRamp: red, green and blue take one third each, in that order.
constexpr std::size_t kGreen = kEntries;
constexpr std::size_t kBlue = 2 * kEntries;
constexpr std::uint32_t kEventLift = 16383;

std::uint16_t gamma_clamped(std::uint32_t value)
{
    return std::uint16_t(std::min(value, kFull));
}

}  // namespace

std::array<GammaRamp, flash_ramp_count> make_flash_ramps()
{
    std::array<GammaRamp, flash_ramp_count> ramps{};
    for (std::size_t i = 0; i < kEntries; ++i) {
        // Example: at i = 1, u = 256 and v = 65279.
        const auto u = std::uint32_t(256 * i);
        const std::uint32_t v = kFull - u;
        GammaRamp& checkpoint = ramps[flash_checkpoint];
        checkpoint[kRed + i] = checkpoint[kGreen + i] = checkpoint[kBlue + i] = std::uint16_t(v);
        GammaRamp& lap = ramps[flash_lap];
        lap[kRed + i] = std::uint16_t(u);
        lap[kGreen + i] = std::uint16_t(v);
        lap[kBlue + i] = std::uint16_t(u);
        GammaRamp& event = ramps[flash_event];
        event[kRed + i] = gamma_clamped(u + kEventLift);
        event[kGreen + i] = event[kBlue + i] = std::uint16_t(u);
    }
    return ramps;
}

GammaRamp boost_ramp(const GammaRamp& base, float strength)
{
    // NaN counts as no tint.
    const float s = strength > 0.0f ? std::min(strength, 1.0f) : 0.0f;
    // Example: a strength of 0.5 gives b = 32768, so red rises by 16384 and green by 12288, each
    // clamped at 65535.
    const auto b = std::uint32_t(s * 65536.0f);
    GammaRamp out = base;
    for (std::size_t i = 0; i < kEntries; ++i) {
        out[kRed + i] = gamma_clamped(base[kRed + i] + b / 2);
        out[kGreen + i] = gamma_clamped(base[kGreen + i] + 3 * b / 8);
    }
    return out;
}

GammaRamp environment_ramp(const vlx::RenderingEnvironment& environment)
{
    GammaRamp ramp;
    std::memcpy(ramp.data() + kRed, environment.gamma_red, sizeof environment.gamma_red);
    std::memcpy(ramp.data() + kGreen, environment.gamma_green, sizeof environment.gamma_green);
    std::memcpy(ramp.data() + kBlue, environment.gamma_blue, sizeof environment.gamma_blue);
    return ramp;
}

// The ramps are captured once, so later environment changes are not what the fader returns to.
GammaFader::GammaFader() : _captured(environment_ramp(vlx::RenderingEnvironment::instance())) {}

GammaFader::GammaFader(const GammaRamp& captured) : _captured(captured) {}

void GammaFader::start(const GammaRamp* target, float duration)
{
    _target = target;
    _duration = duration;
    _remaining = duration;
}

void GammaFader::update(vlx::RenderDevice& device, const vlx::FrameTime& frame)
{
    // An ended fade makes no call, leaving whatever the last update set, which was the captured
    // ramps.
    if (_target == nullptr || _remaining == 0.0f)
        return;
    _remaining -= float(frame.delta);
    if (!(_remaining > 0.0f))   // NaN too: the fade ends
        _remaining = 0.0f;
    // Converted only once known to be in range: a zero, negative or NaN
    // duration must not turn into an undefined integer.
    const float share = _remaining / _duration * 65536.0f;
    // Example: with a duration of 0.5 s and 0.25 s left, share is 32768, so each entry takes about
    // half of the target and half of the captured value. At 0 s left, w is 0 and the output is
    // exactly the captured ramps.
    const std::uint32_t w = share >= float(kFull) ? kFull : share > 0.0f ? std::uint32_t(share) : 0u;

    GammaRamp out;
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = std::uint16_t(_captured[i] * (kFull - w) / kFull + (*_target)[i] * w / kFull);
    device.set_gamma_ramp(out.data());
}
