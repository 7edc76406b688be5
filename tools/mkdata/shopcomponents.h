#pragma once
// The components the shop sells besides a new pilot's defaults: two per kind,
// in kind order (body, engine, cooler, seat), each the default of its kind
// with a few values changed. Their model names are rows of the game's price
// table, which sets what the shop charges (the "price" lines repeat it);
// their file names sort after the default's, so a kind's first catalogue
// component stays the default. Within a kind, every value the shop compares
// differs between the three components ("mass"; an engine's "thrust",
// "boost_gain" and "base_heat"; a cooler's "cooler_cool", "cooler_base" and
// "collision_heat_damage"; a seat's "attached_max_speed"), so each of its
// bars moves. A new pilot (20000 in cash) can afford "ZERO FRICTION", the
// engine right after the default, and none of the parts above 20000.
// Lines as in newpilotcomponents.h.

#include "tools/mkdata/newpilotcomponents.h"

#include <array>

constexpr std::array<NewPilotComponent, 8> shop_components{{
    {"speeders/bodies", "SHORTNOSE TITANIUM",
     "price=12000\nmass=1100\ncontrol_stability=1\ncamera_stability=120\nattach_zangle=35\nattach_yangle=50\n"
     "cooler_stability=0.8\n"},
    {"speeders/bodies", "WAVEBREAKER",
     "price=85000\nmass=1300\ncontrol_stability=1\ncamera_stability=160\nattach_zangle=30\nattach_yangle=45\n"
     "cooler_stability=0.9\n"},
    {"speeders/engines", "ZERO FRICTION",
     "price=10000\nmass=380\nthrust=6600000\nattach_loss=0.95\nboost_gain=2.1\nbooster_load_time=0.25\n"
     "booster_max_fuel=100\nbooster_fuel_use=10\nbooster_fuel_loss=0.25\nbooster_fill_speed=40\n"
     "booster_use_threshold=25\nbase_heat=0.5\nthrust_heat=11\nboost_heat=10\nattach_force=20000\n"},
    {"speeders/engines", "ZLEEK",
     "price=60000\nmass=450\nthrust=7200000\nattach_loss=0.95\nboost_gain=2.2\nbooster_load_time=0.25\n"
     "booster_max_fuel=100\nbooster_fuel_use=10\nbooster_fuel_loss=0.25\nbooster_fill_speed=40\n"
     "booster_use_threshold=25\nbase_heat=1\nthrust_heat=12\nboost_heat=10\nattach_force=20000\n"},
    {"speeders/coolers", "NII TRIBURST",
     "price=22500\nmass=90\ncooler_base=1.8\ncooler_cool=12\ntrack_cooler_cool=10\ncooler_time=4\n"
     "cooler_resistance=10\ncollision_heat_damage=0.003\nmax_heat=110\n"},
    {"speeders/coolers", "SO COOL",
     "price=70000\nmass=115\ncooler_base=2.2\ncooler_cool=14\ntrack_cooler_cool=10\ncooler_time=3\n"
     "cooler_resistance=10\ncollision_heat_damage=0.0027\nmax_heat=120\n"},
    {"speeders/seats", "TITAN DECK",
     "price=35000\nmass=280\npitch=1.5\nyaw=0.8\nroll=1.3\nbreak_resistance=600\nthrust_resistance=260\n"
     "boost_resistance=270\nattached_base_resistance=60\nattached_max_speed=21000\nwall_resistance=400\n"
     "wall_heat=0.0007\n"},
    {"speeders/seats", "TWINPLATE COBRA",
     "price=15000\nmass=320\npitch=2\nyaw=0.6\nroll=1.6\nbreak_resistance=600\nthrust_resistance=250\n"
     "boost_resistance=270\nattached_base_resistance=60\nattached_max_speed=22000\nwall_resistance=400\n"
     "wall_heat=0.0007\n"},
}};
