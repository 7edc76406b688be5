#pragma once
// A speeder's handling block: 40 floats derived from the properties of its
// four installed components, never stored. The speeder owns it (through
// SpeederHandling) and its controllers keep a reference to it for the whole
// race. Units are those of the component data: lengths in centimetres,
// speeds in cm/s, times in seconds; the attach angles hold cosines.

#include "quellario/speeder/componentkind.h"

#include <array>

class ComponentProperties;

struct SpeederParameters {
    float payload = 0.0f;
    float mass = 0.0f;                      // sum over the four components
    float control_stability = 0.0f;
    float camera_stability = 0.0f;
    float attach_zangle = 0.0f;             // cosine of the body's angle in degrees
    float attach_yangle = 0.0f;             // cosine of the body's angle in degrees
    float pitch = 0.0f;
    float yaw = 0.0f;
    float roll = 0.0f;
    float strafe_thrust = 0.0f;             // no property feeds it
    float break_resistance = 0.0f;
    float thrust_resistance = 0.0f;
    float attached_base_resistance = 0.0f;
    float attached_max_speed = 0.0f;
    float drag = 0.0f;                      // thrust / attached_max_speed - attached_base_resistance
    float boost_resistance = 0.0f;
    float wall_resistance = 0.0f;
    float wall_heat = 0.0f;
    float thrust = 0.0f;
    float attach_loss = 0.0f;               // at most 1
    float boost_gain = 0.0f;
    float booster_load_time = 0.0f;
    float booster_max_fuel = 0.0f;
    float booster_fuel_use = 0.0f;
    float booster_fuel_loss = 0.0f;
    float booster_fill_speed = 0.0f;
    float booster_use_threshold = 0.0f;
    float base_heat = 0.0f;
    float thrust_heat = 0.0f;
    float boost_heat = 0.0f;
    float booster_disrupt_range = 0.0f;
    float attach_force = 0.0f;
    float cooler_base = 0.0f;
    float cooler_cool = 0.0f;
    float track_cooler_cool = 0.0f;
    float cooler_time = 0.0f;
    float cooler_resistance = 0.0f;
    float cooler_stability = 0.0f;          // from the body, not the cooler
    float collision_heat_damage = 0.0f;
    float max_heat = 0.0f;
};
static_assert(sizeof(SpeederParameters) == 40 * sizeof(float), "a plain block of 40 floats");

struct ParameterField {
    const char* name;
    float SpeederParameters::*member;
};

// Every field of the block in its order, by name (for messages and tests).
extern const std::array<ParameterField, 40> parameter_fields;

// The properties of the installed component per kind (index = ComponentKind).
using InstalledProperties = std::array<const ComponentProperties*, component_kind_count>;

// Derives a new block from the four components: every field from one
// property of one kind, some scaled; a missing property reads 0.0. Throws
// std::runtime_error naming the field when the block could not be driven
// with: mass <= 0; thrust, attached_max_speed, camera_stability or
// cooler_time 0; boost_gain exactly 1; any field not finite. A null entry is
// an AssertionException (the builders install all four kinds first).
SpeederParameters derive_parameters(const InstalledProperties& installed);

// The speeder's block with its dirty flag: installing a component marks it,
// and the next parameters() derives the block again.
class SpeederHandling {
public:
    void mark_dirty() { _dirty = true; }
    bool dirty() const { return _dirty; }

    // Derives the block first when dirty. Always the same block, so callers
    // may keep the reference; a change a caller makes (the computer
    // opponent's thrust) lasts until the next derivation. When the
    // derivation throws, block and flag stay as they were.
    SpeederParameters& parameters(const InstalledProperties& installed);

private:
    SpeederParameters _block;
    bool _dirty = true;  // nothing derived yet
};
