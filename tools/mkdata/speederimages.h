#pragma once
// The sample skins: speeder skins in "skins/speeders", pilot skins in
// "skins/pilots", each a colour with a band of a second colour (red, green,
// blue 0 to 255). The catalogue lists a folder in byte order of file name, so
// "blue" is the first speeder skin and "green" the first pilot skin: those a
// new pilot gets.

#include <array>

struct SkinImage {
    const char* folder;
    const char* file;
    int base[3];
    int band[3];
};

inline constexpr std::array<SkinImage, 5> skin_images{{
    {"skins/speeders", "blue.tga",   {30, 70, 210},  {240, 240, 240}},
    {"skins/speeders", "red.tga",    {200, 30, 30},  {245, 245, 245}},
    {"skins/speeders", "yellow.tga", {235, 200, 30}, {30, 30, 30}},
    {"skins/pilots",   "green.tga",  {40, 160, 60},  {230, 230, 230}},
    {"skins/pilots",   "purple.tga", {130, 50, 170}, {230, 230, 230}},
}};
