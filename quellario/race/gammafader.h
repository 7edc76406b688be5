#pragma once
// Screen flashes through the display's gamma ramps. GammaFader jumps to a
// target ramp and fades back, linearly, to the ramps the rendering
// environment held when the fader was built; the free functions build the
// race's flash targets and the booster tint. The race owns the fader and the
// target ramps; a target must outlive the fade that uses it. Main thread only.

#include <array>
#include <cstdint>

namespace vlx {
class RenderDevice;
class RenderingEnvironment;
struct FrameTime;
}  // namespace vlx

// Red, green and blue, 256 entries each, in the device's layout.
using GammaRamp = std::array<std::uint16_t, 3 * 256>;

// Which of make_flash_ramps' ramps a flash uses.
enum FlashRamp { flash_checkpoint, flash_lap, flash_event, flash_ramp_count };

// The three flash targets, with u = 256 x i and v = 65535 - u: the
// checkpoint's negative (v, v, v), the lap's green inversion (u, v, u) and
// the event's lifted red (min(u + 16383, 65535), u, u). u never exceeds
// 65280, so no ramp reaches full scale at index 255 except the lifted red.
std::array<GammaRamp, flash_ramp_count> make_flash_ramps();

// The booster tint over base: red + b / 2 and green + 3 b / 8 with
// b = trunc(strength x 65536), clamped at 65535; blue unchanged. Base must be
// the start-up ramps (GammaFader::captured), never a ramp the fader has just
// set, or a held booster would climb toward white. A strength outside 0 to 1
// is taken as the nearer end.
GammaRamp boost_ramp(const GammaRamp& base, float strength);

// The environment's ramps in one array.
GammaRamp environment_ramp(const vlx::RenderingEnvironment& environment);

class GammaFader {
public:
    // Captures the rendering environment's current ramps; no target yet.
    // Needs the environment (its singleton assertion otherwise).
    GammaFader();
    // Captures the given ramps instead (for a run without an environment).
    explicit GammaFader(const GammaRamp& captured);

    // Shows target at the next update and returns to the captured ramps over
    // duration seconds; replaces a running fade. target is not owned.
    void start(const GammaRamp* target, float duration);
    // One race frame: advances the fade by the frame's delta and sets the
    // blend on device; nothing once a fade has ended on the captured ramps.
    // Integer arithmetic only; allocates nothing.
    void update(vlx::RenderDevice& device, const vlx::FrameTime& frame);

    const GammaRamp& captured() const { return _captured; }
    const GammaRamp* target() const { return _target; }
    float duration() const { return _duration; }
    float remaining() const { return _remaining; }

private:
    GammaRamp _captured;
    const GammaRamp* _target = nullptr;
    float _duration = 0.0f;
    float _remaining = 0.0f;
};
