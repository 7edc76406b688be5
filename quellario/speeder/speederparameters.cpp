/*
 * Builds a speeder's handling block from the properties of its installed components. A table of
 * feeds maps each field to one property of one component kind, with a scale and a read mode.
 * derive_parameters applies that table, sums the masses, derives drag and clamps attach_loss, then
 * validates the block and throws on values the controllers cannot use. SpeederHandling caches the
 * block until it is marked dirty, and parameter_fields names every field for error messages and
 * the finite check.
 */
#include "quellario/speeder/speederparameters.h"

#include "quellario/speeder/componentproperties.h"
#include "vexlor/assertion.h"

#include <cmath>
#include <stdexcept>
#include <string>

// Stringizes the member name, so each entry pairs the field's own name with its member pointer,
// for example {"mass", &SpeederParameters::mass}.
#define FIELD(name) ParameterField{#name, &SpeederParameters::name}

// Lists all 40 fields in declaration order; validate walks this list to reject any non-finite
// field by name.
const std::array<ParameterField, 40> parameter_fields{{
    FIELD(payload),                  FIELD(mass),                  FIELD(control_stability),
    FIELD(camera_stability),         FIELD(attach_zangle),         FIELD(attach_yangle),
    FIELD(pitch),                    FIELD(yaw),                   FIELD(roll),
    FIELD(strafe_thrust),            FIELD(break_resistance),      FIELD(thrust_resistance),
    FIELD(attached_base_resistance), FIELD(attached_max_speed),    FIELD(drag),
    FIELD(boost_resistance),         FIELD(wall_resistance),       FIELD(wall_heat),
    FIELD(thrust),                   FIELD(attach_loss),           FIELD(boost_gain),
    FIELD(booster_load_time),        FIELD(booster_max_fuel),      FIELD(booster_fuel_use),
    FIELD(booster_fuel_loss),        FIELD(booster_fill_speed),    FIELD(booster_use_threshold),
    FIELD(base_heat),                FIELD(thrust_heat),           FIELD(boost_heat),
    FIELD(booster_disrupt_range),    FIELD(attach_force),          FIELD(cooler_base),
    FIELD(cooler_cool),              FIELD(track_cooler_cool),     FIELD(cooler_time),
    FIELD(cooler_resistance),        FIELD(cooler_stability),      FIELD(collision_heat_damage),
    FIELD(max_heat),
}};

#undef FIELD

namespace {

// kCosineOfDegrees turns an angle in degrees into its cosine, so a property of 60 stores cos(60°)
// = 0.5.
enum class Read { kValue, kCosineOfDegrees };

// One field fed by one property of one component kind.
struct Feed {
    float SpeederParameters::*field;
    ComponentKind kind;
    const char* key;
    float scale;
    Read read;
};

using P = SpeederParameters;
// A short alias that keeps the feed table readable; only the two attach angles use the other read
// mode.
constexpr Read V = Read::kValue;

// Everything but mass (a sum), drag (derived) and strafe_thrust (always 0).
constexpr std::array<Feed, 37> feeds{{
    {&P::payload,                  component_body,   "payload",                  1.0f, V},
    {&P::control_stability,        component_body,   "control_stability",        1.0f, V},
    {&P::camera_stability,         component_body,   "camera_stability",         1.0f, V},
    {&P::attach_zangle,            component_body,   "attach_zangle",            1.0f, Read::kCosineOfDegrees},
    {&P::attach_yangle,            component_body,   "attach_yangle",            1.0f, Read::kCosineOfDegrees},
    {&P::cooler_stability,         component_body,   "cooler_stability",         1.0f, V},
    {&P::pitch,                    component_seat,   "pitch",                    1.0f, V},
    {&P::yaw,                      component_seat,   "yaw",                      2.0f, V},
    {&P::roll,                     component_seat,   "roll",                     2.0f, V},
    {&P::break_resistance,         component_seat,   "break_resistance",         1.0f, V},
    {&P::thrust_resistance,        component_seat,   "thrust_resistance",        1.0f, V},
    {&P::boost_resistance,         component_seat,   "boost_resistance",         1.0f, V},
    {&P::attached_base_resistance, component_seat,   "attached_base_resistance", 1.0f, V},
    {&P::attached_max_speed,       component_seat,   "attached_max_speed",       1.0f, V},
    {&P::wall_resistance,          component_seat,   "wall_resistance",          1.0f, V},
    {&P::wall_heat,                component_seat,   "wall_heat",                1.0f, V},
    {&P::thrust,                   component_engine, "thrust",                   1.0f, V},
    {&P::attach_loss,              component_engine, "attach_loss",              1.0f, V},
    {&P::boost_gain,               component_engine, "boost_gain",               1.0f, V},
    {&P::booster_load_time,        component_engine, "booster_load_time",        2.0f, V},
    {&P::booster_max_fuel,         component_engine, "booster_max_fuel",         1.0f, V},
    {&P::booster_fuel_use,         component_engine, "booster_fuel_use",         2.0f, V},
    {&P::booster_fuel_loss,        component_engine, "booster_fuel_loss",        2.0f, V},
    {&P::booster_fill_speed,       component_engine, "booster_fill_speed",       1.5f, V},
    {&P::booster_use_threshold,    component_engine, "booster_use_threshold",    1.0f, V},
    {&P::base_heat,                component_engine, "base_heat",                1.0f, V},
    {&P::thrust_heat,              component_engine, "thrust_heat",              1.0f, V},
    {&P::boost_heat,               component_engine, "boost_heat",               1.5f, V},
    {&P::attach_force,             component_engine, "attach_force",             2.0f, V},
    {&P::booster_disrupt_range,    component_engine, "booster_disrupt_range",    1.0f, V},
    {&P::cooler_base,              component_cooler, "cooler_base",              1.0f, V},
    {&P::cooler_cool,              component_cooler, "cooler_cool",              4.0f, V},
    {&P::track_cooler_cool,        component_cooler, "track_cooler_cool",        2.0f, V},
    {&P::cooler_time,              component_cooler, "cooler_time",              1.0f, V},
    {&P::cooler_resistance,        component_cooler, "cooler_resistance",        4.0f, V},
    {&P::collision_heat_damage,    component_cooler, "collision_heat_damage",    1.0f, V},
    {&P::max_heat,                 component_cooler, "max_heat",                 1.0f, V},
}};

// Used only to convert the degree angles of kCosineOfDegrees feeds before std::cos.
constexpr float radians_per_degree = 0.017453294f;

// The masses are added in this order.
constexpr std::array<ComponentKind, component_kind_count> mass_order{
    {component_body, component_seat, component_engine, component_cooler}};

// Builds messages such as "SpeederParameters - mass must be greater than 0".
[[noreturn]] void parameters_refuse(const char* field, const char* what)
{
    throw std::runtime_error(std::string("SpeederParameters - ") + field + " " + what);
}

// Fields the controllers divide by, or that make the speeder undrivable.
void validate(const SpeederParameters& block)
{
    // Written as a negated comparison so that a NaN mass fails too, because NaN > 0 is false.
    if (!(block.mass > 0.0f))
        parameters_refuse("mass", "must be greater than 0");
    struct NonZero {
        const char* name;
        float value;
    };
    // update_heat divides by thrust and by cooler_time, so a zero in either would give an infinite
    // or NaN heat.
    for (const NonZero& field : {NonZero{"thrust", block.thrust},
                                 NonZero{"attached_max_speed", block.attached_max_speed},
                                 NonZero{"camera_stability", block.camera_stability},
                                 NonZero{"cooler_time", block.cooler_time}}) {
        if (field.value == 0.0f)
            parameters_refuse(field.name, "must not be 0");
    }
    // update_heat divides by (boost_gain - 1) * thrust when boosting, which is zero at exactly 1.
    if (block.boost_gain == 1.0f)
        parameters_refuse("boost_gain", "must not be 1");
    // Runs after the specific checks, so a field that is both zero and named above is reported by
    // its specific message first.
    for (const ParameterField& field : parameter_fields) {
        if (!std::isfinite(block.*field.member))
            parameters_refuse(field.name, "is not a finite number");
    }
}

}  // namespace

SpeederParameters derive_parameters(const InstalledProperties& installed)
{
    // Checks every kind before reading any of them, so a missing component stops the derivation
    // before any property is dereferenced.
    for (const ComponentProperties* component : installed) {
        VLX_ASSERT(component != nullptr, "installed[kind]!=0");
    }
    SpeederParameters block;
    for (const Feed& feed : feeds) {
        // The feed's kind indexes the installed array, so each feed reads the property of its own
        // component kind.
        float value = installed[std::size_t(feed.kind)]->float_property(feed.key);
        if (feed.read == Read::kCosineOfDegrees)
            value = std::cos(value * radians_per_degree);
        // A scale multiplies the read value: a yaw property of 1.5 with scale 2 stores 3.0.
        block.*feed.field = value * feed.scale;
    }
    // mass starts at the block's default of 0, and the fixed summing order keeps the float
    // rounding the same on every derivation.
    for (ComponentKind kind : mass_order)
        block.mass += installed[std::size_t(kind)]->float_property("mass");
    // Example: thrust 2000 and attached_max_speed 4000 give 0.5; with attached_base_resistance 0.1
    // the drag is 0.4.
    block.drag = (1.0f / block.attached_max_speed) * block.thrust - block.attached_base_resistance;
    // A value of 1.3 becomes 1, while negative values pass through unchanged.
    if (block.attach_loss > 1.0f)
        block.attach_loss = 1.0f;  // below 0 stays
    // Validates the block after every derived and clamped value is in place, so those values are
    // checked too.
    validate(block);
    return block;
}

SpeederParameters& SpeederHandling::parameters(const InstalledProperties& installed)
{
    if (_dirty) {
        _block = derive_parameters(installed);
        // The flag is cleared only after the assignment succeeds, so a throwing derivation leaves
        // it set and the next call tries again.
        _dirty = false;
    }
    return _block;
}
