#include "tools/headlessrace/newpilot.h"

#include "quellario/speeder/componentproperties.h"

SpeederParameters new_pilot_parameters()
{
    const ComponentProperties body = ComponentProperties::parse(
        "mass=1200\ncontrol_stability=1\ncamera_stability=100\nattach_zangle=30\nattach_yangle=45\n"
        "cooler_stability=0.8\n", "body");
    const ComponentProperties engine = ComponentProperties::parse(
        "mass=400\nthrust=6000000\nattach_loss=0.95\nboost_gain=2\nbooster_load_time=0.25\n"
        "booster_max_fuel=100\nbooster_fuel_use=10\nbooster_fuel_loss=0.25\nbooster_fill_speed=40\n"
        "booster_use_threshold=25\nbase_heat=0\nthrust_heat=10\nboost_heat=10\nattach_force=20000\n", "engine");
    const ComponentProperties cooler = ComponentProperties::parse(
        "mass=100\ncooler_base=1.5\ncooler_cool=10\ntrack_cooler_cool=10\ncooler_time=4\n"
        "cooler_resistance=10\ncollision_heat_damage=0.0033\nmax_heat=100\n", "cooler");
    const ComponentProperties seat = ComponentProperties::parse(
        "mass=300\npitch=1.5\nyaw=0.6\nroll=1\nbreak_resistance=600\nthrust_resistance=280\n"
        "boost_resistance=270\nattached_base_resistance=60\nattached_max_speed=20000\nwall_resistance=400\n"
        "wall_heat=0.0007\n", "seat");
    return derive_parameters({&body, &engine, &cooler, &seat});
}
