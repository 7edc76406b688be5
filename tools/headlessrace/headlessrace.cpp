/*
 * Runs a race of scripted speeders without the game. The constructor validates the settings, sets
 * up shared random and time state, and either builds an oval with booster and cooler zones or
 * takes a given Track. add_racer builds each speeder in the game's order and puts it on the grid,
 * and run_frame advances the clock, the controllers and then collisions. state_hash folds every
 * racer's physical and race state into one number.
 */
#include "tools/headlessrace/headlessrace.h"

#include "quellario/speeder/skin.h"
#include "quellario/speeder/speedercomponent.h"
#include "quellario/speeder/speederresourcedatabase.h"
#include "quellario/track/startgrid.h"
#include "quellario/track/track.h"
#include "tools/headlessrace/headlesstime.h"
#include "tools/headlessrace/ovaltrack.h"
#include "vexlor/fastsqrt.h"
#include "vexlor/random.h"

#include <cstring>
#include <stdexcept>

namespace {

struct DifficultyFactors {
    float speed;
    float heat;
};

// One row per difficulty class, indexed by difficulty_class, which check_settings limits to 0..2.
constexpr std::array<DifficultyFactors, 3> difficulty_factors{{
    {0.5f, 0.15f},
    {0.7f, 0.20f},
    {0.9f, 0.25f},
}};
static_assert(difficulty_factors.size() == 3, "one row per difficulty class");

// Booster rows start a quarter into each straight, clear of the start grid,
// a zone every 1,000 cm (the parameter runs 30,000 cm per unit there);
// cooler rows end just before the bends.
constexpr float booster_first = 0.25f;
// About 0.0333 parameter units, so booster i sits at 0.25 + 0.0333 i: 0.25, 0.2833, 0.3167, and so
// on.
constexpr float booster_spacing = 1000.0f / 30000.0f;
constexpr float cooler_last = 1.95f;
// Coolers step backwards from 1.95: 1.95, 1.90, 1.85, and so on.
constexpr float cooler_spacing = 0.05f;
// Adding this parameter offset moves a zone to the matching spot on the other half of the oval.
constexpr int back_straight = oval_segments / 2;

class StateHash {
public:
    void add(const void* data, std::size_t size)
    {
        const auto* bytes = static_cast<const unsigned char*>(data);
        // Each byte is XORed in and then multiplied, so the result depends on the order of the
        // bytes as well as their values.
        for (std::size_t i = 0; i < size; ++i) {
            _value ^= bytes[i];
            _value *= 1099511628211ull;
        }
    }
    template <class T>
    void add(const T& value)
    {
        add(&value, sizeof value);
    }
    std::uint64_t value() const { return _value; }

private:
    std::uint64_t _value = 14695981039346656037ull;
};

}  // namespace

RacerParts default_parts(const SpeederResourceDatabase& catalogue)
{
    RacerParts parts{};
    for (int kind = 0; kind < component_kind_count; ++kind)
        parts[std::size_t(kind)] = catalogue.components(ComponentKind(kind)).front();
    return parts;
}

namespace {

void check_settings(const HeadlessRaceSettings& settings)
{
    if (settings.difficulty_class < 0 || settings.difficulty_class > 2)
        throw std::invalid_argument("difficulty class must be 0, 1 or 2");
    if (settings.laps < 1)
        throw std::invalid_argument("a race has at least one lap");
    if (!(settings.step > 0.0f && settings.step <= 0.05f))
        throw std::invalid_argument("a frame step lies above 0 and at most 0.05 s");
}

}  // namespace

HeadlessRace::HeadlessRace(const HeadlessRaceSettings& settings, const SpeederResourceDatabase& catalogue)
    : _settings(settings), _catalogue(catalogue)
{
    // Settings are checked before the square-root table, time source or random seed change, so a
    // bad setting throws without touching them.
    check_settings(settings);
    vlx::build_sqrt_table();
    use_headless_time();
    // Seeding from the settings makes two races with the same seed draw the same random numbers.
    vlx::srand(settings.seed);
    _curve = oval_curve();
    _oval_curve = oval_track(*_curve);
    place_zones();
    _speeders.reserve(kMaxRacers);
    _controllers.reserve(kMaxRacers);
}

HeadlessRace::HeadlessRace(const HeadlessRaceSettings& settings, const SpeederResourceDatabase& catalogue,
                           Track& track)
    : _settings(settings), _catalogue(catalogue), _track(&track)
{
    check_settings(settings);
    vlx::build_sqrt_table();
    use_headless_time();
    vlx::srand(settings.seed);
    // The given track registers its objects in the collision world the racers use, and no zones
    // are placed.
    track.classify_object(_collisions);
    _speeders.reserve(kMaxRacers);
    _controllers.reserve(kMaxRacers);
}

HeadlessRace::~HeadlessRace() = default;

void HeadlessRace::place_zones()
{
    auto place = [this](SphereVolume& zone, float param, std::int32_t tag) {
        zone.position = _curve->position(param, 0);
        zone.radius = kZoneContainment;
        // The zone tests use the containment radius, while the collision world gets kZoneRadius.
        zone.radius_squared = kZoneContainment * kZoneContainment;
        _collisions.add_sphere(nullptr, CollisionSphere{zone.position, kZoneRadius}, tag);
    };
    for (int i = 0; i < kBoostersPerStraight; ++i) {
        const float along = booster_first + booster_spacing * float(i);
        place(_boosters[i], along, volume_tag::booster_zone);
        place(_boosters[kBoostersPerStraight + i], back_straight + along, volume_tag::booster_zone);
    }
    for (int i = 0; i < kCoolersPerBend; ++i) {
        const float before = cooler_last - cooler_spacing * float(i);
        place(_coolers[i], before, volume_tag::cooler_zone);
        place(_coolers[kCoolersPerBend + i], back_straight + before, volume_tag::cooler_zone);
    }
}

ScriptedController& HeadlessRace::add_racer(const RacerParts& parts, int kind, Script script)
{
    // Both checks run before anything is built, so a refused racer leaves the race unchanged.
    if (racer_count() >= kMaxRacers)
        throw std::invalid_argument("the start grid is full");
    for (int k = 0; k < component_kind_count; ++k)
        if (parts[std::size_t(k)] == nullptr || parts[std::size_t(k)]->kind() != k)
            throw std::invalid_argument("a racer needs one component of every kind, in kind order");
    const int slot = racer_count();

    // The game's order of building: skins, components, handling, variant.
    auto speeder = std::make_unique<Speeder>(_catalogue, 0);
    const std::vector<Skin*>& speeder_skins = _catalogue.skins(Skin::speeder_skin);
    const std::vector<Skin*>& pilot_skins = _catalogue.skins(Skin::pilot_skin);
    // Skins cycle by slot, so with 4 skins slot 5 gets skin 1.
    speeder->set_skin(*speeder_skins[std::size_t(slot) % speeder_skins.size()]);
    speeder->set_skin(*pilot_skins[std::size_t(slot) % pilot_skins.size()]);
    for (const SpeederComponent* part : parts)
        speeder->install_component(*part, false);
    speeder->parameters();
    speeder->select_variant(0);

    // Slot 0 is named "RACER 1". The speeder is passed by reference, and it stays at one address
    // because the vector holds unique_ptrs.
    auto controller =
        std::make_unique<ScriptedController>(*this, *speeder, "RACER " + std::to_string(slot + 1), kind, script);
    controller->set_state(grid_start_transform(_track->curve(), slot).m);
    _speeders.push_back(std::move(speeder));
    _controllers.push_back(std::move(controller));
    return *_controllers.back();
}

void HeadlessRace::run_frame()
{
    // The clock moves before the controllers run, as the race's frame time does.
    ++_frame;
    // Time is the frame count times the step, not a running sum, so no rounding builds up: frame 3
    // at 0.02 s is 0.06 s.
    _race_time = static_cast<double>(_frame) * _settings.step;
    advance_headless_time(_settings.step);
    const vlx::FrameTime frame{_race_time, _settings.step, false};
    for (const auto& controller : _controllers)
        controller->update(frame);
    _collisions.step(_settings.step);
}

bool HeadlessRace::run_until_finished(long max_frames)
{
    // Stops early once every racer has retired, and with no racers nothing runs and true is
    // returned. False means max_frames ran out first.
    for (long i = 0; i < max_frames && !all_retired(); ++i)
        run_frame();
    return all_retired();
}

bool HeadlessRace::all_retired() const
{
    for (const auto& controller : _controllers)
        if (!controller->_retired)
            return false;
    return true;
}

std::uint64_t HeadlessRace::state_hash() const
{
    StateHash hash;
    // Controllers are hashed in the order they were added, with the fields in this fixed order, so
    // the same race gives the same value.
    for (const auto& c : _controllers) {
        const SpeederState& s = c->_state;
        hash.add(s.position);
        hash.add(s.orientation.m);
        hash.add(s.velocity);
        hash.add(s.angular_velocity);
        hash.add(c->_ride_speed);
        hash.add(c->_heat);
        hash.add(c->_fuel);
        hash.add(c->_track_point.param);
        hash.add(c->_track_point.wraps);
        hash.add(c->_race_state);
        hash.add(c->_attached);
    }
    return hash.value();
}

bool HeadlessRace::in_cooler_zone(const vlx::Vector3& p) const
{
    // find_containing_sphere returns the end pointer when no zone contains p.
    return find_containing_sphere(_coolers.data(), _coolers.data() + _coolers.size(), p) !=
           _coolers.data() + _coolers.size();
}

bool HeadlessRace::in_booster_zone(const vlx::Vector3& p) const
{
    return find_containing_sphere(_boosters.data(), _boosters.data() + _boosters.size(), p) !=
           _boosters.data() + _boosters.size();
}

float HeadlessRace::difficulty_speed_factor() const
{
    return difficulty_factors[static_cast<std::size_t>(_settings.difficulty_class)].speed;
}

float HeadlessRace::difficulty_heat_factor() const
{
    return difficulty_factors[static_cast<std::size_t>(_settings.difficulty_class)].heat;
}
