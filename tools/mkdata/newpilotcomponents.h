#pragma once
// A new pilot's four speeder components, one per kind in kind order (body,
// engine, cooler, seat): the folder the data tool writes it to, its model
// name and every property line after "model" ('\n' ends a line). The data
// tool writes these blocks; the headless race derives its handling from the
// same text, so the two cannot drift apart.

#include <array>

struct NewPilotComponent {
    const char* folder;
    const char* model;
    const char* properties;
};

constexpr std::array<NewPilotComponent, 4> new_pilot_components{{
    {"speeders/bodies", "BACKPIPE",
     "price=70000\nmass=1200\ncontrol_stability=1\ncamera_stability=100\nattach_zangle=30\nattach_yangle=45\n"
     "cooler_stability=0.8\n"},
    {"speeders/engines", "OX II",
     "price=115000\nmass=400\nthrust=6000000\nattach_loss=0.95\nboost_gain=2\nbooster_load_time=0.25\n"
     "booster_max_fuel=100\nbooster_fuel_use=10\nbooster_fuel_loss=0.25\nbooster_fill_speed=40\n"
     "booster_use_threshold=25\nbase_heat=0\nthrust_heat=10\nboost_heat=10\nattach_force=20000\n"},
    {"speeders/coolers", "N2V20",
     "price=70000\nmass=100\ncooler_base=1.5\ncooler_cool=10\ntrack_cooler_cool=10\ncooler_time=4\n"
     "cooler_resistance=10\ncollision_heat_damage=0.0033\nmax_heat=100\n"},
    {"speeders/seats", "STEADYSTEEL",
     "price=28000\nmass=300\npitch=1.5\nyaw=0.6\nroll=1\nbreak_resistance=600\nthrust_resistance=280\n"
     "boost_resistance=270\nattached_base_resistance=60\nattached_max_speed=20000\nwall_resistance=400\n"
     "wall_heat=0.0007\n"},
}};
