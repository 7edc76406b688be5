#pragma once
// The race's 3D overlay: the countdown signs, the waiting sign and, at the
// end, "Race_Over" with the finishing position or the crash sign, drawn over
// the race with the overlay's own camera. Everything comes from
// "FX\Closure\Closure.vexlor", whose animation controllers move the signs on
// the countdown's time (race clock - 15 s); the overlay also queues the four
// countdown voices. The race builds one per run of its frame loop and drops
// it when the run returns; the stream's objects die with it. Main thread only.

#include "vexlor/archivelocator.h"
#include "vexlor/objectdatabase.h"
#include "vexlor/scene.h"

#include <array>
#include <cstdint>
#include <vector>

namespace vlx {
class Camera;
class Controller;
class Model;
class RenderDevice;
struct FrameTime;
}  // namespace vlx

class RaceClosure : public vlx::Scene3D {
public:
    // The signs, in the order of _models.
    enum Sign {
        sign_one, sign_two, sign_three, sign_go, sign_race_over,
        sign_1st, sign_2nd, sign_3rd, sign_4th, sign_5th, sign_6th, sign_7th, sign_8th,
        sign_position, sign_youcrashed, sign_waiting, sign_count
    };
    static constexpr std::array<const char*, sign_count> sign_names{{
        "One", "Two", "Three", "Go", "Race_Over", "1st", "2nd", "3rd", "4th", "5th", "6th", "7th", "8th",
        "Position", "YOUCRASHED", "WAITING",
    }};

    // Race clock (s) at which the countdown's local time is 0.
    static constexpr double countdown_start = 15.0;

    // Loads the overlay and sets mode. Reads the options and the render
    // device (null: textures are not preloaded) of SpeederContext. Throws
    // std::runtime_error when the stream is missing or has no camera; the
    // stream's own errors pass through. Every model starts hidden; signs the
    // stream lacks are never shown.
    explicit RaceClosure(std::int32_t mode);
    RaceClosure(const RaceClosure&) = delete;
    RaceClosure& operator=(const RaceClosure&) = delete;
    ~RaceClosure() override;

    // 0 countdown, 1 waiting for the start, 2 not drawn, 3 end of the local
    // player's race; any other value is stored and changes no sign.
    void set_mode(std::int32_t mode);
    // "Position" and the ordinal for 1 to 8; no position sign otherwise.
    void show_position(std::uint32_t position);
    void show_out();
    // Runs the controllers on the countdown's time, blinks "WAITING" in mode
    // 1 and otherwise queues at most one countdown voice. Allocates nothing.
    void update(const vlx::FrameTime& frame);
    // Brings the camera up to date, clears depth and draws the visible signs.
    // The caller makes _camera the environment's camera first.
    void render(vlx::RenderDevice& device) override;

    // Read by the race (it skips the overlay in mode 2 and draws it through
    // _camera) and by tests; changed only through the operations above.
    std::int32_t _mode = 0;
    std::int32_t _voices_queued = 0;          // 0 to 4; never reset
    vlx::Camera* _camera = nullptr;           // not owned; never null after construction
    std::array<vlx::Model*, sign_count> _models{};   // not owned; null where missing

private:
    void show(Sign sign, bool shown);

    vlx::ObjectDatabase _objects;                // owns every object of the stream
    std::vector<vlx::Controller*> _controllers;  // not owned
    vlx::FileArchiveLocator _locator;            // "FX\Closure\"
};
