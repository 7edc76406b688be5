// The opponent's frame: perception, attention, thrust level and cap, the
// cooler, the personality review, then its behaviour state; and its finish
// on a network host.

#include "quellario/drivers/aispeedercontroller.h"

#include "quellario/context/context.h"
#include "quellario/drivers/aistates.h"
#include "quellario/speeder/speeder.h"
#include "quellario/speeder/speederparameters.h"
#include "quellario/track/trackcurve.h"
#include "vexlor/assertion.h"
#include "vexlor/bezier.h"
#include "vexlor/model.h"
#include "vexlor/random.h"
#include "vexlor/vector.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

using vlx::Vector3;

using vlx::pi;
constexpr float random_unit = 4.656612873e-10f;   // 2^-31
// Squared search radii: track objects count within 15000 of their reference point and speeders
// within 2500. Squares compare against length_squared with no root.
constexpr float track_object_radius_sq = 15000.0f * 15000.0f;
constexpr float speeder_radius_sq = 2500.0f * 2500.0f;
// Turns distance ahead into a target's reach term. For example, 15000 ahead gives 0.2, which adds
// 0.04 once squared.
constexpr float ahead_scale = 1.3333333e-05f;
constexpr float suck_box_weight = 3.0f;
constexpr float roll_decay_per_second = 5.0f;
constexpr float attention_window = 0.3f;           // seconds
constexpr float minimum_roll_reach = 0.0001f;
constexpr float weak_roll = 0.1f;
// Roll bands: below -0.25 is level 0, from 0.25 up is level 2, and anything between is level 1.
// Steering uses thirds in the same way.
constexpr float roll_band = 0.25f;
constexpr float steer_band = 1.0f / 3.0f;
constexpr float steer_scale = -0.002f;
constexpr float attaching_yaw_radius = 0.25f;
constexpr const char* first_personality = "Easy_1";
constexpr int all_speeders_sound = 2;   // "Audio Options.Engine Sound"
constexpr int positional_engine = 1;

Vector3 position_of(const vlx::Object3D& object) { return object.world_matrix.translation(); }

// The angle between d and the bend's side direction c. A zero c (straight
// track, or the bend normal along z) or a candidate at the reference point
// has no angle; it counts as square to the bend.
float side_angle(const Vector3& d, const Vector3& c)
{
    // Both squared lengths go under one root, so d·c divided by it is the cosine. The negated test
    // also catches a NaN.
    const float denominator = std::sqrt(vlx::length_squared(d) * vlx::length_squared(c));
    if (!(denominator > 0.0f))
        return 0.5f * pi;
    // The clamp keeps rounding just outside [-1, 1] from making acos return NaN.
    return std::acos(std::clamp(vlx::dot(d, c) / denominator, -1.0f, 1.0f));
}

const std::vector<AISpeederController::Personality>& checked(const std::vector<AISpeederController::Personality>* list)
{
    // review_personality indexes up to personality_choices - 1, so the list must exist and be at
    // least that long.
    VLX_ASSERT(list && list->size() >= std::size_t(AISpeederController::personality_choices),
               "personalities && personalities->size() >= 7");
    return *list;
}

std::size_t candidate_count(const AITrackObjects& objects, int controllers)
{
    // Room for every speeder, at least personality_choices + 1, plus every listed track object,
    // which is what scan_targets can push in one frame.
    std::size_t n = std::size_t(std::max(controllers, AISpeederController::personality_choices + 1));
    for (const std::vector<vlx::Model*>* list :
         {objects.obstacles, objects.booster_ramps, objects.cooler_ramps, objects.suck_boxes})
        if (list)
            n += list->size();
    return n;
}

void put_int(std::uint8_t*& out, std::int32_t value)
{
    // Writes four bytes, least significant first, whatever the host byte order.
    const std::uint32_t bits = std::uint32_t(value);
    for (int i = 0; i < 4; ++i)
        *out++ = std::uint8_t(bits >> (8 * i));
}

void put_float(std::uint8_t*& out, float value)
{
    std::uint32_t bits = 0;
    // Copies the float's raw bit pattern; memcpy avoids reading a float through an integer type.
    std::memcpy(&bits, &value, sizeof bits);
    put_int(out, std::int32_t(bits));
}

}  // namespace

// Level 0 is [-1, -edge], level 1 is [-edge, edge] and any other level is [edge, 1]. For example,
// with edge 0.25, a value of 0.6 at level 1 becomes 0.25.
float clamp_to_band(int level, float edge, float value)
{
    if (level == 0)
        return std::clamp(value, -1.0f, -edge);
    if (level == 1)
        return std::clamp(value, -edge, edge);
    return std::clamp(value, edge, 1.0f);
}

AISpeederController::AISpeederController(SpeederRace& race, SpeederModel& speeder, std::string name,
                                         const std::vector<Personality>* personalities, IoInterface* io,
                                         const AITrackObjects& objects)
    : SpeederController(race, speeder, std::move(name), io),
      _personality(first_personality),
      _personalities(checked(personalities)),
      _objects(objects)
{
    // The cap starts at the initial personality's cruising thrust; adjust_thrust_cap moves it
    // later.
    _thrust_cap = _personality.thrust_cruising;
    // The model hands out its own handling block; opponents race on half
    // the engine's thrust, and every thrust they set is computed from it.
    const_cast<SpeederParameters&>(speeder.parameters()).thrust *= 0.5f;
    _ai_state = std::make_unique<WaitForRaceToBegin>(*this);
    // Only a Speeder model has a sound mode. It gets positional engine sound when the options
    // choose all speeders, and mode 0 otherwise.
    if (auto* model = dynamic_cast<Speeder*>(&speeder))
        model->_sound_mode = Context::exists() &&
                                     Context::instance()._options._engine_sound == all_speeders_sound
                                 ? positional_engine
                                 : 0;
    _targets.reserve(candidate_count(objects, race.controller_count()));
    // Draws from the list. The values of first_personality, including the _thrust_cap set above,
    // come before this draw.
    review_personality();
}

AISpeederController::~AISpeederController()
{
    // Calls abandon on the active state, if there is one, before the state is destroyed with the
    // controller.
    if (_ai_state)
        _ai_state->abandon();
}

float AISpeederController::random_float(float a, float b)
{
    return a + (b - a) * float(vlx::rand()) / float(vlx::random_max);
}

int AISpeederController::random_int(int a, int b)
{
    // Rounds to the nearest integer with halves going down: 2.5 gives 2 and 2.6 gives 3. As a
    // result, the two end values come up about half as often as the others.
    const float x = float(b - a) * float(vlx::rand()) / float(vlx::random_max);
    int t = int(x);
    if (x - float(t) > 0.5f)
        ++t;
    return a + t;
}

float AISpeederController::loss_factor() const
{
    // The low factor plus a random share of the range, so each pay() costs a varying multiple of
    // its loss.
    return _personality.low_loss_factor + float(vlx::rand()) * random_unit * _personality.loss_factor_range;
}

void AISpeederController::pay(float loss)
{
    // Attention can go below zero here; think() clamps it back into [0, 1] after it regains.
    _attention -= loss_factor() * loss;
}

void AISpeederController::update(const vlx::FrameTime& frame)
{
    // Nothing runs, not even the base update, while the race is still waiting.
    if (_race_state == waiting)
        return;
    // Keeps only the in_score_gate bit and clears every other event bit before the base update.
    _events &= speeder_event::in_score_gate;
    SpeederController::update(frame);
    if (!_destroyed)
        think(frame);
}

void AISpeederController::think(const vlx::FrameTime& frame)
{
    const float dt = float(frame.delta);
    const float now = float(frame.time);
    // The curve point, tangent and normal come first, because scanning and every steering step
    // read them.
    sample_curve();
    // Gain grows with speed when stability is above 1. For example, control_stability 1.5, speed
    // 100 and _stability 50 give 1 + 50 / 50 = 2.
    _steering_gain = 1.0f + std::max(0.0f, (_parameters.control_stability - 1.0f) * _speed) / _stability;
    // Per-frame outputs start empty. States and the roll step below add to _turn_rate and set
    // _rolling.
    _rolling = 0;
    _turn_rate = Vector3{};
    scan_targets();
    collision_slowdown(dt);
    if (++_frame_count > _review_period) {
        _frame_count = 0;
        review_personality();
    }
    if (_tracked)
        adjust_thrust_cap();
    review_attention(now, dt);
    manage_cooler(now);

    _ai_state->update(frame);
    // next() is called every frame, but its result replaces the state only once the current state
    // reports done.
    std::unique_ptr<State> successor = _ai_state->next();
    if (_ai_state->done())
        _ai_state = std::move(successor);

    // Regain comes after this frame's payments. The clamp also lifts a negative attention back to
    // 0.
    _attention = std::clamp(_attention + dt * _personality.attention_regain_speed, 0.0f, 1.0f);
    if (!_rolling) {
        // With no roll command, the input decays by 5 per second. At dt 0.02, 0.25 drops to 0.15
        // and 0.05 snaps to 0.
        const float s = roll_decay_per_second * dt;
        if (std::fabs(_roll_input) < s)
            _roll_input = 0.0f;
        else
            _roll_input -= _roll_input > 0.0f ? s : -s;
    }
    _turn_rate += _state.axis(2) * (_roll_input * _parameters.roll);
}

void AISpeederController::sample_curve()
{
    const vlx::BezierGroup* curve = _track_curve._curve;
    // With no curve all three values are zero, so side becomes zero and every target angle is
    // pi/2.
    if (!curve) {
        _curve_point = _curve_tangent = _curve_normal = Vector3{};
        return;
    }
    const unsigned path = unsigned(_track_point.path);
    _curve_point = curve->position(_track_point.param, path);
    _curve_tangent = vlx::normalized(curve->tangent(_track_point.param, path));
    _curve_normal = vlx::normalized(curve->second_derivative(_track_point.param, path));
}

void AISpeederController::scan_targets()
{
    _targets.clear();
    const Vector3 z = _state.axis(2);
    const Vector3 side = vlx::cross(_curve_normal, z);
    auto consider = [&](std::int32_t kind, vlx::Object3D* object, const Vector3& position,
                        const Vector3& reference, float radius_sq, float weight) {
        const Vector3 d = position - reference;
        if (vlx::length_squared(d) > radius_sq)
            return;
        // Forward is negative z, so a candidate with a positive dot product lies behind and is
        // dropped.
        const float ahead = -vlx::dot(d, z);
        if (ahead < 0.0f)
            return;
        const float angle = side_angle(d, side);
        const float reach = ahead * ahead_scale;
        // Score is angle squared plus reach squared plus weight. For example, an obstacle 15000
        // ahead, square to the bend, with weight 1 scores 2.467 + 0.04 + 1 ≈ 3.51.
        _targets.push_back(Target{kind, object, ahead, angle, angle * angle + reach * reach + weight});
    };
    auto each = [](const std::vector<vlx::Model*>* list, auto&& visit) {
        if (list)
            for (vlx::Model* model : *list)
                visit(*model);
    };

    // Obstacles and speeders share the personality weight plus 1, and both are measured from the
    // curve point.
    const float obstacle_weight = _personality.obstacle_weight + 1.0f;
    each(_objects.obstacles, [&](vlx::Model& m) {
        consider(OBSTACLE, &m, position_of(m), _curve_point, track_object_radius_sq, obstacle_weight);
    });
    for (int i = 0; i < _race.controller_count(); ++i) {
        SpeederController& other = _race.controller(i);
        if (&other == this || other._destroyed || !other._attached)
            continue;
        consider(SPEEDER, &other.speeder().node(), other._state.position, _curve_point, speeder_radius_sq,
                 obstacle_weight);
    }
    // Half the missing fuel fraction, squared: an empty tank adds 0.0625 and a full one adds 0.
    const float fuel_want = (1.0f - _fuel / _parameters.booster_max_fuel) * 0.5f;
    const float booster_weight = fuel_want * fuel_want + _personality.booster_weight;
    each(_objects.booster_ramps, [&](vlx::Model& m) {
        consider(BOOSTER_RAMP, &m, position_of(m), _curve_point, track_object_radius_sq, booster_weight);
    });
    // A cold speeder adds 1 and one at max_heat adds 0. Coolers and suck boxes are measured from
    // the speeder, not from the curve point.
    const float cool_want = 1.0f - _heat / _parameters.max_heat;
    const float cooler_weight = cool_want * cool_want + _personality.cooler_weight;
    each(_objects.cooler_ramps, [&](vlx::Model& m) {
        consider(COOLER_RAMP, &m, position_of(m), _state.position, track_object_radius_sq, cooler_weight);
    });
    each(_objects.suck_boxes, [&](vlx::Model& m) {
        consider(SUCK_BOX, &m, position_of(m), _state.position, track_object_radius_sq, suck_box_weight);
    });

    // Sorted by ascending score, so the front holds the lowest score.
    std::sort(_targets.begin(), _targets.end(), [](const Target& a, const Target& b) { return a.score < b.score; });
}

void AISpeederController::collision_slowdown(float dt)
{
    // Contact above contact_slowdown_speed bleeds thrust level at the personality's rate per
    // second, never below 0.
    if ((_events & speeder_event::contact) && _speed > contact_slowdown_speed)
        _thrust_level = std::max(_thrust_level - dt * _personality.collision_slowdown, 0.0f);
}

void AISpeederController::review_personality()
{
    const int n = _race.controller_count();
    const int q = n > 0 ? _race_position / n : 0;
    // Position 0 always draws a new personality.
    if (_race_position != 0 && random_float(0.0f, 1.0f) <= float(q))
        return;
    _personality = _personalities[std::size_t(random_int(0, personality_choices - 1))];
}

int AISpeederController::player_standing() const
{
    const int count = _race.controller_count();
    std::int32_t player_position = 0;
    // With no counted opponent, lowest stays 100, so any player position below 100 returns 2.
    std::int32_t lowest = 100;
    std::int32_t highest = 0;
    for (int i = 0; i < count; ++i) {
        SpeederController& c = _race.controller(i);
        if (c.kind() == player) {
            player_position = c._race_position;
        } else if (c.kind() == computer) {
            const auto* opponent = dynamic_cast<const AISpeederController*>(&c);
            if (opponent && opponent->_tracked && !c._destroyed) {
                lowest = std::min(lowest, c._race_position);
                highest = std::max(highest, c._race_position);
            }
        }
    }
    // Returns 3 when there are no controllers or no player position; adjust_thrust_cap then resets
    // to cruising.
    if (count == 0 || player_position == 0)
        return 3;
    if (player_position < lowest)
        return 2;
    if (player_position <= highest)
        return 1;
    return 0;
}

// Standing 0 lowers the cap towards slowdown_thrust and standing 2 raises it towards
// catchup_thrust. Each moves by thrust_step per call and never passes its limit.
void AISpeederController::adjust_thrust_cap()
{
    const Personality& p = _personality;
    const float step = p.thrust_step;
    switch (player_standing()) {
    case 0:
        _thrust_cap = std::max(_thrust_cap - step, p.slowdown_thrust);
        break;
    case 2:
        _thrust_cap = std::min(_thrust_cap + step, p.catchup_thrust);
        break;
    case 1:
        // For example, a cap of 0.8 with cruising 1.0 and step 0.05 becomes 0.85. A cap within one
        // step snaps to cruising.
        if (std::fabs(_thrust_cap - p.thrust_cruising) < step)
            _thrust_cap = p.thrust_cruising;
        else
            _thrust_cap += _thrust_cap < p.thrust_cruising ? step : -step;
        break;
    default:
        _thrust_cap = p.thrust_cruising;
        break;
    }
}

void AISpeederController::review_attention(float now, float dt)
{
    const Personality& p = _personality;
    // The sum is weighted by frame length. For example, 0.5 held for 0.32 s sums to 0.16, a mean
    // of 0.5.
    _attention_sum += dt * _attention;
    const float window = now - _window_start;
    if (!(window > attention_window))
        return;
    const float mean = _attention_sum / window;
    if (mean < p.low_attention_threshold) {
        // When inattentive, thrust level drops a step, and an idle cooler fires if the speed is
        // above emergency_cooler_speed.
        _thrust_level = std::max(_thrust_level - p.thrust_change_step, 0.0f);
        if (_cooler_time <= 0.0f && _speed > emergency_cooler_speed)
            fire_cooler();
    } else if (mean > p.high_attention_threshold) {
        // When attentive, thrust level rises a step but never above _thrust_cap, so a level
        // already above the cap falls to it.
        _thrust_level = std::min(_thrust_level + p.thrust_change_step, _thrust_cap);
    }
    _attention_sum = 0.0f;
    _window_start = now;
}

void AISpeederController::fire_cooler()
{
    _cooler_time = _parameters.cooler_time;
    _speeder.cooler_burst(_heat / _parameters.max_heat);
}

void AISpeederController::manage_cooler(float now)
{
    const Personality& p = _personality;
    if (_cooler_time > 0.0f)
        return;
    // During the hold after a paid burst, the cooler refires as soon as it runs out, with no
    // attention check or payment.
    if (now < _cooler_hold_until) {
        fire_cooler();
        return;
    }
    const float h = _heat / _parameters.max_heat;
    float cost = p.high_cooler_cost;
    float loss = p.high_cooler_loss;
    if (h <= p.heat_threshold) {
        // Projected collision heat is added to h. For example, h 0.5, paranoia 0.001, factor 1,
        // speed 5000, damage 20 and max_heat 100 give 0.5 + 1 = 1.5, which fires at the low cost.
        const float risk = h + p.heat_paranoia * _race.options().difficulty_heat_factor() *
                                   vlx::length(_state.velocity) * _parameters.collision_heat_damage /
                                   _parameters.max_heat;
        if (risk <= 1.0f)
            return;
        cost = p.low_cooler_cost;
        loss = p.low_cooler_loss;
    }
    // When attention is not above the cost, the speeder eases off thrust instead of firing.
    if (_attention > cost) {
        _cooler_hold_until = now + p.cooler_release_time;
        fire_cooler();
        pay(loss);
    } else {
        _thrust_level = std::max(_thrust_level - p.thrust_change_step, 0.0f);
    }
}

void AISpeederController::thrust_along_track()
{
    // a is the cosine between the speeder's z axis and the track tangent. When it is above 0,
    // _thrust is left as it was.
    float a = vlx::dot(_state.axis(2), _curve_tangent);
    if (a > 0.0f)
        return;
    a = std::max(a, -1.0f);
    // u runs from 0.5 at a = 0 to 1 at a = -1. Its cube means square to the track gives 0.125 of
    // the thrust, and opposite to the tangent gives all of it.
    const float u = std::acos(a) / pi;
    _thrust = _parameters.thrust * _thrust_level * u * u * u;
}

void AISpeederController::roll_towards(const vlx::FrameTime& frame, const Vector3& direction, float exponent)
{
    const float a = vlx::dot(direction, _state.axis(1));
    const float b = vlx::dot(direction, _state.axis(0));
    const float r = std::sqrt(a * a + b * b);
    if (r < minimum_roll_reach)
        return;
    // The angle from the y axis as a fraction of pi, raised to exponent and signed by the x side.
    // For example, a direction along +x at exponent 1 gives 0.5, which is level 2.
    float c = std::pow(std::acos(std::clamp(a / r, -1.0f, 1.0f)) / pi, exponent);
    if (b < 0.0f)
        c = -c;
    const std::int32_t level = c < -roll_band ? 0 : (c >= roll_band ? 2 : 1);
    if (level != _roll_level) {
        // Changing level pays roll_change_loss and needs more attention than roll_change_cost.
        if (_attention > _personality.roll_change_cost) {
            _roll_level = level;
            pay(_personality.roll_change_loss);
        } else {
            c = clamp_to_band(level, roll_band, c);
        }
    }
    // Commands weaker than 0.1 leave _rolling unset, so think() decays the input instead.
    if (std::fabs(c) < weak_roll)
        return;
    _rolling = 1;
    // The input moves at 2·c per second and stays within [-1, 1].
    _roll_input = std::clamp(_roll_input + float(frame.delta) * 2.0f * c, -1.0f, 1.0f);
}

namespace {

// The steering command about one axis towards the centre line, and whether
// it would change the level (strong commands are paid for every frame).
struct SteerCommand {
    float k;
    std::int32_t level;
    float w;
};

SteerCommand steer_towards_centre(const AISpeederController& c, const Vector3& axis, float radius)
{
    // Offsets and velocity are measured along across, which is perpendicular to both the turning
    // axis and the track tangent.
    const Vector3 across = vlx::cross(axis, c._curve_tangent);
    const float w = vlx::dot(c._state.axis(2), across);
    const float s = vlx::length(c._state.velocity);
    const float f = vlx::dot(c._curve_point - c._state.position, across);
    // Only the offset beyond radius counts. For example, f 1200 with radius 1000 gives 200, and
    // any offset inside the radius gives 0.
    float outside = 0.0f;
    if (std::fabs(f) >= radius)
        outside = f >= 0.0f ? f - radius : f + radius;
    // For example, 200 outside with a zero velocity term scales to -0.4, which is level 0; the
    // steering gain is then applied.
    const float k = std::clamp((outside - (vlx::dot(c._state.velocity, across) - s * w)) * steer_scale, -1.0f, 1.0f) *
                    c._steering_gain;
    const std::int32_t level = k < -steer_band ? 0 : (k >= steer_band ? 2 : 1);
    return SteerCommand{k, level, w};
}

}  // namespace

void AISpeederController::pitch_to_centre()
{
    const Vector3 axis = _state.axis(0);
    SteerCommand command = steer_towards_centre(*this, axis, _personality.safe_area_radius);
    if (command.w < 0.0f && command.level != _pitch_level && _attention > _personality.pitch_change_cost) {
        pay(_personality.pitch_change_loss);
        command.k = clamp_to_band(command.level, steer_band, command.k);
    }
    _turn_rate += axis * command.k;
}

void AISpeederController::yaw_to_centre()
{
    const Vector3 axis = _state.axis(1);
    // While attaching, the yaw safe radius is quartered, so 1000 becomes 250.
    const float radius = _personality.safe_area_radius * (_attach_request ? attaching_yaw_radius : 1.0f);
    SteerCommand command = steer_towards_centre(*this, axis, radius);
    if (command.w < 0.0f && command.level != _yaw_level && _attention > _personality.yaw_change_cost) {
        pay(_personality.yaw_change_loss);
        command.k = clamp_to_band(command.level, steer_band, command.k);
    }
    _turn_rate += axis * command.k;
}

void AISpeederController::finish()
{
    // Retired is set on every finish. The network result goes out only when this side hosts.
    _retired = 1;
    if (_host && _host->hosting())
        finish_on_host();
}

// The result goes to every human client; the host itself and the computer
// slots hear nothing.
void AISpeederController::finish_on_host()
{
    const std::int32_t own = _host->own_id();
    std::array<std::uint8_t, 20> data{};
    std::uint8_t* out = data.data();
    // Each message begins with the host id and this opponent's slot, four bytes each.
    put_int(out, own);
    put_int(out, _ai_index);
    std::int32_t kind = AIRaceHost::result_out;
    AIRaceHost::Record* record = _host->find_racer(own, _ai_index);
    // A finished racer appends race time, best lap and top speed for 20 bytes in all. A destroyed
    // one sends only the 8-byte head as result_out.
    if (!_destroyed) {
        kind = AIRaceHost::result_finished;
        const float time = float(_race.race_time());
        put_float(out, time);
        put_float(out, float(_best_lap));
        put_float(out, _top_speed);
        if (!record)
            return;
        record->race_time = time;
        record->best_lap = float(_best_lap);
        record->top_speed = _top_speed;
        record->laps = 1 - _track_point.wraps;
        record->distance = _track_point.param;
    } else if (record) {
        record->race_time = -2.0f;
    }
    const std::size_t size = std::size_t(out - data.data());
    for (int i = 0; i < _host->record_count(); ++i) {
        const AIRaceHost::Record& r = _host->record(i);
        if (!r.computer && r.player_id != own)
            _host->send(r.player_id, kind, data.data(), size);
    }
}
