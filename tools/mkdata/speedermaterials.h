#pragma once
// The base material group of the sample speeders. The shared file carries it
// with textures; every component file carries one laid out alike (same
// names, same order, no textures), so that its batches' material indices
// mean the same material in both. The speeder draws every component through
// its own copy of the shared group and puts the chosen skin into the two
// colour materials.

#include "vexlor/material.h"

#include <array>
#include <cstdint>

namespace vlx {
class LightSet;
class ObjectDatabase;
}  // namespace vlx

enum BaseMaterial : int {
    material_chrome_colour,     // large painted surfaces: the skin
    material_no_chrome_colour,  // secondary panels, also skinned
    material_metal,
    material_glass,             // the canopy
    material_engine,
    material_cockpit,
    material_glow,              // the exhaust
    material_placeholder,       // a shop placeholder draws every batch with it
    base_material_count
};

struct BaseMaterialData {
    const char* name;
    std::int32_t blend_mode;
    float opacity;
    float colour[4];           // what the material stands for, red, green, blue, alpha
    const char* image;         // in "speeders/shared/", without extension
};

// In BaseMaterial order.
inline constexpr std::array<BaseMaterialData, base_material_count> base_materials{{
    {"Material:Chrome-color",    vlx::Material::kOpaque,     1.0f, {0.8f, 0.8f, 0.8f, 1.0f},   "panel"},
    {"Material:No-chrome-color", vlx::Material::kOpaque,     1.0f, {0.6f, 0.6f, 0.6f, 1.0f},   "panel"},
    {"Material:Metal",           vlx::Material::kOpaque,     1.0f, {0.7f, 0.7f, 0.75f, 1.0f},  "metal"},
    {"Material:Glass",           vlx::Material::kAlphaBlend, 0.5f, {0.5f, 0.7f, 0.9f, 0.5f},   "glass"},
    {"Material:Engine",          vlx::Material::kOpaque,     1.0f, {0.3f, 0.3f, 0.3f, 1.0f},   "engine"},
    {"Material:Cockpit",         vlx::Material::kOpaque,     1.0f, {0.15f, 0.15f, 0.18f, 1.0f}, "cockpit"},
    {"Material:Glow",            vlx::Material::kAdditive,   1.0f, {1.0f, 0.6f, 0.2f, 1.0f},   "glow"},
    {"Material:Placeholder",     vlx::Material::kAlphaBlend, 0.4f, {0.9f, 0.9f, 1.0f, 0.4f},   "placeholder"},
}};

// Appends the group and its materials to stream. With textured, every
// material gets a texture over an image parser naming its image (parsers and
// textures appended first, one per image).
vlx::MaterialGroup* add_base_materials(vlx::ObjectDatabase& stream, bool textured);

// Appends a light set with one white light far above (range 1e7 cm) and the
// light. The position is in the game's frame (+y up): nothing turns lights
// when a component or the pilot is loaded.
vlx::LightSet* add_far_light(vlx::ObjectDatabase& stream);
