#pragma once
// What the shop compares and charges: the seven values of a set of four
// components (one per kind), their ranges over the catalogue, the length of
// a comparison bar for a value, and the cash rules of a purchase.
//
// Values are read with SpeederComponent::float_property: a missing
// component or a missing property counts as 0.0. Sums and differences are
// taken in double, so no set of finite floats overflows. Cash is a whole
// number: prices are rounded to whole units before they are compared with
// it or taken from it, so the rules stay exact beyond 2^24, where a float
// no longer holds every whole number. Pure functions; any thread.

#include "quellario/speeder/componentkind.h"

#include <array>
#include <cstdint>
#include <vector>

class SpeederComponent;

// One component per kind, in ComponentKind order; null where a kind has none.
using ComponentSet = std::array<const SpeederComponent*, component_kind_count>;

// The compared values, in the order the shop keeps their ranges.
enum ComparedValue : int {
    value_thrust,                 // engine "thrust"
    value_mass,                   // sum of the four "mass"
    value_cooler_cool,            // cooler "cooler_cool"
    value_heat_generation,        // engine "base_heat" less cooler "cooler_base"
    value_collision_heat_damage,  // cooler "collision_heat_damage"
    value_attached_max_speed,     // seat "attached_max_speed"
    value_boost_gain,             // engine "boost_gain"
    compared_value_count
};

struct ValueRange {
    float min = 0.0f;
    float max = 0.0f;
};
using ValueRanges = std::array<ValueRange, compared_value_count>;

// The catalogue's component lists, indexed by kind; not owned.
using CatalogueLists = std::array<const std::vector<SpeederComponent*>*, component_kind_count>;

// The value of a set.
double compared_value(const ComponentSet& set, ComparedValue value);

// Each value's smallest and largest over the catalogue; MASS from the sums of
// the kinds' smallest and largest masses, HEAT GENERATION from the engines'
// "base_heat" less the coolers' "cooler_base" at the extremes. A list that is
// missing or empty contributes 0.0.
ValueRanges catalogue_ranges(const CatalogueLists& lists);

// The half-length of a bar between min_length (value at the range's bottom)
// and max_length (at its top); inverse bars run the other way. A value
// outside its range is held at the nearer end; an empty range (max not above
// min) gives a full bar, max_length, either way.
double bar_half_length(double value, ValueRange range, bool inverse, float min_length, float max_length);

// A price in whole cash units: rounded to the nearest, held within twice the
// int32 span (beyond it every comparison with a cash comes out the same).
std::int64_t whole_price(float price);

// Whether a cash pays for a price.
bool can_afford(std::int32_t cash, float price);

// The cash after paying the price; held to the int32 range.
std::int32_t cash_after_paying(std::int32_t cash, float price);
