#pragma once
// The pictures the front end shows in its picture boxes, painted by the
// data tool (see picturecanvas.h for the units):
//   - a track picture per sample track: its course seen from above, drawn
//     from the same curve its track is built from, lighter on the crests,
//     with its start line, direction and checkpoints, over a map in the
//     track's fog colour, with the track's name along the bottom;
//   - the race-end pictures: a gold, silver or bronze trophy for the
//     podium, a dim trophy struck out for a race lost or not qualified, a
//     star for the won championship, a flame for the daredevil, a sad face
//     for the tries run out, a wreck in a fireball for the crash and a
//     chequered flag for the winner, each with its word along the bottom.

#include <array>
#include <string>

// The front end's names of the track pictures, in track order.
inline constexpr std::array<const char*, 7> track_picture_names{{
    "trackpicture_city",
    "trackpicture_arctic",
    "trackpicture_arena",
    "trackpicture_jungle",
    "trackpicture_sewers",
    "trackpicture_canyon",
    "trackpicture_underwater",
}};

// The front end's names of the race-end pictures, in its order.
inline constexpr std::array<const char*, 9> end_picture_names{{
    "endpic_gold",
    "endpic_silver",
    "endpic_bronze",
    "endpic_loose",
    "endpic_gamecomplete",
    "endpic_daredevil",
    "endpic_shame",
    "endpic_crash",
    "winner",
}};

// The TGA bytes of the picture of the track of that index (0 to 6).
// MkdataError when its course cannot be built.
std::string track_picture_tga(int track);
// The TGA bytes of the race-end picture of that index in end_picture_names.
std::string end_picture_tga(int picture);

// build_interface_pictures (sampledata.h) writes every picture as
// "interface/textures/<name>.tga".

