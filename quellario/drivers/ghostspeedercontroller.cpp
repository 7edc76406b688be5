// The replay of a recorded run: the recording's check, the sample search,
// the blend and the recorded events.

#include "quellario/drivers/ghostspeedercontroller.h"

#include "quellario/speeder/speederparameters.h"
#include "vexlor/archive.h"
#include "vexlor/object3d.h"

#include <cmath>
#include <stdexcept>
#include <utility>

namespace {

// One sample as the file holds it, in field order.
struct GhostSample {
    float time;
    float position[3];
    float orientation[16];
    float thrust;
    float speed;
    std::uint32_t events;
    float booster_load;
    float heat;
    float cooler_time;
    float fuel;
};

void read_ghost_sample(vlx::Archive& archive, GhostSample& s)
{
    archive.checked_read(&s.time, sizeof s.time);
    archive.checked_read(s.position, sizeof s.position);
    archive.checked_read(s.orientation, sizeof s.orientation);
    archive.checked_read(&s.thrust, sizeof s.thrust);
    archive.checked_read(&s.speed, sizeof s.speed);
    archive.checked_read(&s.events, sizeof s.events);
    archive.checked_read(&s.booster_load, sizeof s.booster_load);
    archive.checked_read(&s.heat, sizeof s.heat);
    archive.checked_read(&s.cooler_time, sizeof s.cooler_time);
    archive.checked_read(&s.fuel, sizeof s.fuel);
}

bool all_finite(const GhostSample& s)
{
    const float values[] = {s.time, s.thrust, s.speed, s.booster_load, s.heat, s.cooler_time, s.fuel};
    for (float v : values)
        if (!std::isfinite(v))
            return false;
    for (float v : s.position)
        if (!std::isfinite(v))
            return false;
    for (float v : s.orientation)
        if (!std::isfinite(v))
            return false;
    return true;
}

[[noreturn]] void refuse(const vlx::Archive& archive, const std::string& what)
{
    throw std::runtime_error("GhostSpeederController - " + archive.name() + ": " + what);
}

// The replay's search ends only when some interval holds the replay time
// after a rewind (time 0), and the loop length is taken modulo: so at least
// one interval, finite values, strictly increasing times and a last time
// above 0. Answers the number of samples.
std::int32_t check_recording(vlx::Archive& archive)
{
    const std::uint32_t count = archive.size() / GhostSpeederController::sample_size;
    if (count < 2)
        refuse(archive, "fewer than two whole samples");
    archive.set_position(0, 0);
    GhostSample sample{};
    float previous = 0.0f;
    for (std::uint32_t i = 0; i < count; ++i) {
        read_ghost_sample(archive, sample);
        // Named only for a refusal: a recording holds thousands of samples.
        const auto where = [i] {
            return "sample " + std::to_string(i) + " at offset " +
                   std::to_string(i * GhostSpeederController::sample_size);
        };
        if (!all_finite(sample))
            refuse(archive, where() + " holds a value that is not a finite number");
        if (i > 0 && !(sample.time > previous))
            refuse(archive, where() + " is not later than the sample before it");
        previous = sample.time;
    }
    if (!(previous > 0.0f))
        refuse(archive, "the last sample's time is not above 0");
    archive.set_position(0, 0);
    return static_cast<std::int32_t>(count);
}

}  // namespace

GhostSpeederController::GhostSpeederController(SpeederRace& race, SpeederModel& speeder, std::string name,
                                               vlx::Archive& archive)
    : SpeederController(race, speeder, std::move(name), nullptr), _archive(archive)
{
    _sample_count = check_recording(archive);
    _from_state.orientation = vlx::Matrix4{};
    _to_state.orientation = vlx::Matrix4{};
    read_sample();
    _from_state = _to_state;
    _from_speed = _to_speed;
    _from_time = 0.0f;
    _loop_length = no_loop;
    _samples_read = 1;
    _attached = 1;
}

void GhostSpeederController::read_sample()
{
    GhostSample s;
    read_ghost_sample(_archive, s);
    _to_time = s.time;
    _to_state.position = vlx::Vector3{s.position[0], s.position[1], s.position[2]};
    for (int i = 0; i < 16; ++i)
        _to_state.orientation.m[i] = s.orientation[i];
    _thrust = s.thrust;
    _to_speed = s.speed;
    _events = s.events;
    _booster_load = s.booster_load;
    _heat = s.heat;
    _cooler_time = s.cooler_time;
    _fuel = s.fuel;
}

void GhostSpeederController::rewind()
{
    // The first rewind ends the recorded run: the race counts it as a
    // finish, once, however often the replay loops afterwards.
    const bool first = _loop_length == no_loop;
    _loop_length = _to_time;
    _archive.set_position(0, 0);
    _events &= speeder_event::in_score_gate;
    _attached = 1;
    read_sample();
    _from_state = _to_state;
    _from_speed = _to_speed;
    _samples_read += 1;
    _from_time = 0.0f;
    if (first)
        _race.report_speeder_event(*this);
}

void GhostSpeederController::update(const vlx::FrameTime& frame)
{
    const double t = frame.time;
    _events &= speeder_event::in_score_gate;

    float r = static_cast<float>(std::fmod(t, double(_loop_length)));
    while (!(_from_time <= r && r <= _to_time && _to_time != _from_time)) {
        // Keyframe B is the file's last sample: the replay time passed it
        // (or lies before the first interval), so the run starts again.
        if (last_sample_read()) {
            rewind();
            r = 0.0f;
            continue;
        }
        _from_time = _to_time;
        _from_state = _to_state;
        _from_speed = _to_speed;
        _events &= speeder_event::in_score_gate;
        read_sample();
        _samples_read += 1;
    }

    const float f = (r - _from_time) / (_to_time - _from_time);
    SpeederController* const owner = _state.owner;
    _state = _from_state * (1.0f - f) + _to_state * f;
    _state.velocity = vlx::Vector3{};
    _state.angular_velocity = vlx::Vector3{};
    _state.owner = owner;
    _speed = _ride_speed = (1.0f - f) * _from_speed + f * _to_speed;

    // The same hover wobble as the base's effects step.
    const float a = static_cast<float>(std::cos(2.0 * t) * 8.0);
    const float b = static_cast<float>(std::sin(2.7 * t) * 10.0);
    const float c = static_cast<float>(std::sin(t) * 5.0);
    vlx::Object3D& node = _speeder.node();
    node.position = _state.position + _state.axis(0) * a + _state.axis(1) * b + _state.axis(2) * c;
    node.local_matrix = _state.orientation;
    node.mark_dirty();

    play_recorded_events();
    _speeder.set_motion(_state.velocity);
    _speeder.update_booster_effect(_booster_load);

    if (_mega_boost_time > 0.0) {
        _mega_boost_time -= frame.delta;
        if (_mega_boost_time < 0.0)
            _mega_boost_time = 0.0;
    }
    // The texts the tutorial shows on the followed speeder leave the screen
    // when their time is up, as they do for a driver that runs the base step.
    expire_messages();
}

void GhostSpeederController::play_recorded_events()
{
    if (_events & speeder_event::cooler_on)
        _speeder.cooler_burst(_heat / _parameters.max_heat);
    if (_events & speeder_event::attached) {
        _attached = 1;
        _speeder.play_attach_sound();
    }
    if (_events & speeder_event::detached) {
        _attached = 0;
        _speeder.play_detach_sound();
    }
    // A ghost is never destroyed.
    _events &= ~speeder_event::destroyed;
}
