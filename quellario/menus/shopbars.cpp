/*
 * The shop's arithmetic for comparing and buying components. compared_value and catalogue_ranges
 * read properties through property and range_of, using keys built once. bar_half_length maps a
 * value's position within its range to a bar length. whole_price turns a float price into the
 * integer that can_afford and cash_after_paying set against cash.
 */
#include "quellario/menus/shopbars.h"

#include "quellario/records/pilotrecord.h"
#include "quellario/speeder/speedercomponent.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// Made once: some keys are too long for the short-string buffer.
const std::string thrust_key = "thrust";
const std::string mass_key = "mass";
const std::string cooler_cool_key = "cooler_cool";
const std::string base_heat_key = "base_heat";
const std::string cooler_base_key = "cooler_base";
const std::string collision_key = "collision_heat_damage";
const std::string max_speed_key = "attached_max_speed";
const std::string boost_gain_key = "boost_gain";

// A null component reads as 0.0. The float result is widened so that later sums and differences
// run in double.
double property(const SpeederComponent* component, const std::string& key)
{
    return component ? double(component->float_property(key)) : 0.0;
}

// The smallest and largest of one property over a list; (0, 0) without one.
ValueRange range_of(const std::vector<SpeederComponent*>* list, const std::string& key)
{
    ValueRange range;
    // The range is seeded from the first entry, so a null first entry gives (0, 0) for the whole
    // list; null entries after it are skipped.
    if (!list || list->empty() || !list->front())
        return range;
    range.min = range.max = list->front()->float_property(key);
    for (const SpeederComponent* component : *list) {
        if (!component)
            continue;
        const float value = component->float_property(key);
        if (value < range.min)
            range.min = value;
        if (value > range.max)
            range.max = value;
    }
    return range;
}

}  // namespace

double compared_value(const ComponentSet& set, ComparedValue value)
{
    const SpeederComponent* engine = set[component_engine];
    const SpeederComponent* cooler = set[component_cooler];
    switch (value) {
    case value_thrust: return property(engine, thrust_key);
    case value_mass: {
        double sum = 0.0;
        // Every slot counts; a null slot adds 0.0.
        for (const SpeederComponent* component : set)
            sum += property(component, mass_key);
        return sum;
    }
    case value_cooler_cool: return property(cooler, cooler_cool_key);
    // An engine with base_heat 12 and a cooler with cooler_base 5 give 7.
    case value_heat_generation: return property(engine, base_heat_key) - property(cooler, cooler_base_key);
    case value_collision_heat_damage: return property(cooler, collision_key);
    case value_attached_max_speed: return property(set[component_seat], max_speed_key);
    case value_boost_gain: return property(engine, boost_gain_key);
    default: return 0.0;
    }
}

ValueRanges catalogue_ranges(const CatalogueLists& lists)
{
    const auto* engines = lists[component_engine];
    const auto* coolers = lists[component_cooler];
    ValueRanges ranges;
    ranges[value_thrust] = range_of(engines, thrust_key);
    ranges[value_boost_gain] = range_of(engines, boost_gain_key);
    ranges[value_cooler_cool] = range_of(coolers, cooler_cool_key);
    ranges[value_collision_heat_damage] = range_of(coolers, collision_key);
    ranges[value_attached_max_speed] = range_of(lists[component_seat], max_speed_key);

    double lightest = 0.0;
    double heaviest = 0.0;
    // Sums each list's lightest and heaviest masses. Lists spanning 40..60, 10..20, 5..5 and 0..0
    // give 55..85.
    for (const auto* list : lists) {
        const ValueRange mass = range_of(list, mass_key);
        lightest += mass.min;
        heaviest += mass.max;
    }
    ranges[value_mass] = {float(lightest), float(heaviest)};

    const ValueRange base_heat = range_of(engines, base_heat_key);
    const ValueRange cooler_base = range_of(coolers, cooler_base_key);
    // The widest possible spread. Engines at 10..20 and coolers at 3..8 give 10 - 8 = 2 up to 20 -
    // 3 = 17.
    ranges[value_heat_generation] = {float(double(base_heat.min) - cooler_base.max),
                                     float(double(base_heat.max) - cooler_base.min)};
    return ranges;
}

double bar_half_length(double value, ValueRange range, bool inverse, float min_length, float max_length)
{
    const double span = double(range.max) - double(range.min);
    // The negated test also catches a NaN span.
    if (!(span > 0.0))
        return max_length;
    // Range 0..100, value 25, lengths 0.1..0.5: t = 0.25 and reach 0.4, so 0.1 + 0.1 = 0.2, or 0.5
    // - 0.1 = 0.4 when inverse.
    double t = (value - double(range.min)) / span;
    if (!(t > 0.0))  // also a value that is not a number
        t = 0.0;
    else if (t > 1.0)
        t = 1.0;
    const double reach = double(max_length) - double(min_length);
    return inverse ? double(max_length) - reach * t : double(min_length) + reach * t;
}

std::int64_t whole_price(float price)
{
    // Beyond ±2^32 no int32 cash can compare differently, and the clamped double converts to int64
    // without overflow.
    constexpr double limit = 4294967296.0;  // two int32 spans
    double whole = std::round(double(price));
    if (!(whole > -limit))
        whole = std::isnan(whole) ? limit : -limit;  // a price that is not a number buys nothing
    else if (whole > limit)
        whole = limit;
    return std::int64_t(whole);
}

bool can_afford(std::int32_t cash, float price)
{
    // Compared in 64 bits, so neither side overflows. A NaN price, clamped to +2^32, is never
    // affordable.
    return std::int64_t(cash) >= whole_price(price);
}

std::int32_t cash_after_paying(std::int32_t cash, float price)
{
    // The negated whole price stays within ±2^32, so it fits in int64 before it reaches
    // saturating_add.
    return saturating_add(cash, -whole_price(price));
}
