#pragma once
// The sample data directory: one builder per kind of data, run in table order.
// Every builder writes the same bytes on every run.

#include "tools/mkdata/datawriter.h"

#include <array>
#include <string>

void build_render_methods(const DataWriter& writer);
void build_common(const DataWriter& writer);
void build_sample_scene(const DataWriter& writer);
// images and textures
void build_textures(const DataWriter& writer);
// geometry, materials, lights, models, scenes
void build_models(const DataWriter& writer);
// fonts, text, sprites, halos, billboards, snow
void build_fonts(const DataWriter& writer);
void build_effects(const DataWriter& writer);
// speeder components: their images and skins first, then the streams naming them
void build_speeder_textures(const DataWriter& writer);
void build_speeder_components(const DataWriter& writer);
void build_speeder_shared(const DataWriter& writer);
void build_pilot(const DataWriter& writer);
void build_explosion(const DataWriter& writer);
void build_closure(const DataWriter& writer);
void build_nose_cone(const DataWriter& writer);
// head-up display
void build_hud(const DataWriter& writer);
// the front end: its interface model and images; the pictures of its
// picture boxes (painted, the slowest of its images, so apart)
void build_interface(const DataWriter& writer);
void build_interface_pictures(const DataWriter& writer);
// sound layer
void build_sounds(const DataWriter& writer);
// configuration
void build_config(const DataWriter& writer);
// race tracks
void build_tracks(const DataWriter& writer);
// the tutorial's recorded run, raced on the tracks and speeders written before
void build_ghost(const DataWriter& writer);

struct DataBuilder {
    const char* name;  // for messages
    void (*build)(const DataWriter& writer);
};

// Textures come before the streams that name them.
inline constexpr DataBuilder data_builders[] = {
    {"render methods", build_render_methods},
    {"common",         build_common},
    {"sample scene",   build_sample_scene},
    // images and textures
    {"textures",       build_textures},
    // geometry, materials, lights, models, scenes
    {"models",         build_models},
    // fonts, text, sprites, halos, billboards, snow
    {"fonts",          build_fonts},
    {"effects",        build_effects},
    // speeder components
    {"speeder textures",   build_speeder_textures},
    {"speeder components", build_speeder_components},
    {"speeder shared",     build_speeder_shared},
    {"pilot",              build_pilot},
    {"explosion",          build_explosion},
    {"closure",            build_closure},
    {"nose cone",          build_nose_cone},
    // head-up display
    {"hud",            build_hud},
    // the front end
    {"interface",      build_interface},
    {"interface pictures", build_interface_pictures},
    // sound layer
    {"sounds",         build_sounds},
    // configuration
    {"config",         build_config},
    // race tracks
    {"tracks",         build_tracks},
    {"ghost",          build_ghost},
};

// Writes the whole sample data directory below root, making it when missing.
// Throws MkdataError, naming the builder, on the first failure.
void build_sample_data(const std::string& root);
