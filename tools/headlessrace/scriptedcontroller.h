#pragma once
// A driver whose inputs come from a script instead of a pilot: each frame
// the script answers throttle, booster, cooler and attach for the frame
// number and the speeder's state, and the controller applies them as the
// player's driver applies its buttons (booster loading and fuel, the
// cooler's run time, the attach loss), without steering. Lives as long as
// its race, like every controller.

#include "quellario/speeder/speedercontroller.h"

#include <string>

struct ScriptInput {
    float throttle = 0.0f;   // 0 to 1 of the engine's thrust
    bool boost = false;
    bool cooler = false;
    bool attach = false;     // asks to attach while flying freely
    bool dodge = false;      // after hitting something, rolls round the tube for a while
    float roll = 0.0f;       // radians per second round the tube while attached, as the roll keys turn it
};

// A plain function, so that calling it each frame never allocates.
using Script = ScriptInput (*)(long frame, const SpeederController& speeder);

// Full throttle; boosts on the oval's straights (when the fuel allows);
// switches the cooler on above 60 % of the heat limit; re-attaches at once.
ScriptInput oval_racing_script(long frame, const SpeederController& speeder);

// The same on a described track: boosts wherever the description does not
// mark a curve, and dodges what it ran into (obstacles stand at one side of
// the tube, and the script does not steer otherwise).
ScriptInput track_racing_script(long frame, const SpeederController& speeder);

class ScriptedController : public SpeederController {
public:
    // kind is SpeederController::player or computer (else
    // std::invalid_argument); the speeder races from its first update.
    ScriptedController(SpeederRace& race, SpeederModel& speeder, std::string name, int kind, Script script);

    void update(const vlx::FrameTime& frame) override;
    int kind() const override { return _kind; }
    // Retires the speeder and notes the race clock, once.
    void finish() override;

    // Race clock at the finish or the explosion; -1.0 while racing.
    double finish_time() const { return _finish_time; }

private:
    void apply(const ScriptInput& input, float dt);

    int _kind;
    Script _script;
    long _frames = 0;
    float _dodge_left = 0.0f;   // seconds of rolling round the tube still to go
    bool _rolling = false;      // the script's roll turns the speeder
    double _finish_time = -1.0;
};
