#pragma once
// The data directory's folders, relative to the data directory, each ending
// with "\" as the game has always spelled them; the platform layer matches
// them to the files case-blind, so "Speeders\Bodies\" finds
// "speeders/bodies/". The order is the game context's table order.

#include <array>

enum DataFolder {
    folder_common,
    folder_tracks,
    folder_speeders,
    folder_interface,
    folder_anim,
    folder_fonts,
    folder_hud,
    folder_bodies,
    folder_seats,
    folder_engines,
    folder_coolers,
    folder_fx,
    folder_speeder_skins,
    folder_pilot_skins,
    folder_shared,
    folder_pilot,
    folder_savegames,
    folder_ghosts,
    data_folder_count
};

inline constexpr std::array<const char*, data_folder_count> data_folders{{
    "Common\\",          "Tracks\\",           "Speeders\\",        "Interface\\",      "Anim\\",
    "Fonts\\",           "HUD\\",              "Speeders\\Bodies\\", "Speeders\\Seats\\", "Speeders\\Engines\\",
    "Speeders\\Coolers\\", "FX\\",             "Skins\\Speeders\\", "Skins\\Pilots\\",  "Speeders\\Shared\\",
    "Pilot\\",           "Savegames\\",        "Ghosts\\",
}};
