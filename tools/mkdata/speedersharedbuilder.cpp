#include "tools/mkdata/sampledata.h"
#include "tools/mkdata/speedermaterials.h"
#include "tools/mkdata/streamparts.h"
#include "tools/mkdata/streamwriter.h"

#include "vexlor/engine.h"
#include "vexlor/halo.h"
#include "vexlor/imageparser.h"
#include "vexlor/light.h"
#include "vexlor/material.h"
#include "vexlor/objectdatabase.h"
#include "vexlor/snow.h"
#include "vexlor/sound.h"
#include "vexlor/sound3d.h"
#include "vexlor/soundparser.h"
#include "vexlor/texture.h"
#include "vexlor/vertexanimation.h"

#include <optional>
#include <string>

// "speeders/shared/shared.vexlor": what every speeder takes from the
// catalogue besides its components. The base material group (textured;
// materials 0 and 1 show a neutral panel until a skin replaces it), the two
// engine trails "fast_enginefx" and "slow_enginefx" with a halo at the
// exhaust, a cooler burst at either side ("cooler_fx_left",
// "cooler_fx_right"), a small light that follows the speeder and the three
// prototype 3D sounds. The loader does not turn this file: positions are in
// the game's speeder frame, +y up, +z to the rear, +x right. Image and sound
// names are plain: the loader reads them from "Speeders\Shared\".

namespace {

const vlx::Vector3 exhaust{0.0f, 20.0f, 175.0f};
constexpr float cooler_side = 80.0f;
constexpr float cooler_height = 10.0f;
constexpr float cooler_z = 40.0f;

vlx::VertexAnimationData* add_ageing(vlx::ObjectDatabase& stream, const char* name,
                                     std::initializer_list<vlx::VertexAnimationData::Frame> frames)
{
    auto* ageing = new vlx::VertexAnimationData();
    ageing->set_name(name);
    ageing->frames = frames;
    stream.append(ageing);
    return ageing;
}

// Particles leave the emitter along its local z: here the speeder's rear.
struct Emission {
    const char* name;
    vlx::Vector3 position;
    std::int32_t blend_mode;   // 2 additive, 0 alpha blend
    std::uint32_t capacity;    // above rate x lifetime
    float lifetime, rate, size, width, velocity_spread, z_velocity;
};

void add_emitter(vlx::ObjectDatabase& stream, const Emission& e, vlx::Texture* texture,
                 const vlx::VertexAnimationData* ageing)
{
    auto* snow = new vlx::SnowParticleSystem();
    snow->set_name(e.name);
    snow->position = e.position;
    snow->texture = texture;
    snow->blend_mode = e.blend_mode;
    snow->set_capacity(e.capacity);
    snow->lifetime = e.lifetime;
    snow->emission_rate = e.rate;
    snow->size_scale = e.size;
    snow->emission_width = e.width;
    snow->emission_depth = e.width;
    snow->velocity_spread = e.velocity_spread;
    snow->mean_z_velocity = e.z_velocity;
    snow->animation = ageing;
    stream.append(snow);
}

struct Positional {
    const char* name;
    const char* file;
    vlx::Vector3 position;
    float reference_distance, max_distance;
};

void add_sound(vlx::ObjectDatabase& stream, const Positional& p)
{
    auto* parser = new vlx::GeneralSoundParser(p.file);
    auto* sound = new vlx::Sound(parser, 0);
    auto* object = new vlx::SoundObject3D();
    object->set_name(p.name);
    object->set_sound(sound);
    object->position = p.position;
    object->parameters.reference_distance = p.reference_distance;
    object->parameters.max_distance = p.max_distance;
    stream.append(parser);
    stream.append(sound);
    stream.append(object);
}

}  // namespace

void build_speeder_shared(const DataWriter& writer)
{
    // Halos and particle systems take their render-method chain from a
    // running engine; none of it is written.
    std::optional<vlx::Engine> engine;
    if (!vlx::Engine::exists())
        engine.emplace("");

    vlx::ObjectDatabase stream;
    vlx::MaterialGroup* group = add_base_materials(stream, true);
    vlx::SimpleTexture* spark = add_texture(stream, "spark");
    vlx::SimpleTexture* vapour = add_texture(stream, "vapour");
    const vlx::VertexAnimationData* exhaust_ageing =
        add_ageing(stream, "exhaust ageing",
                   {ageing_record(1.0f, 1.0f, 0.9f, 1.0f, 1.0f), ageing_record(1.0f, 0.6f, 0.2f, 0.6f, 1.6f),
                    ageing_record(0.8f, 0.2f, 0.1f, 0.0f, 2.4f)});
    const vlx::VertexAnimationData* vapour_ageing =
        add_ageing(stream, "vapour ageing",
                   {ageing_record(1.0f, 1.0f, 1.0f, 0.8f, 1.0f), ageing_record(0.8f, 0.9f, 1.0f, 0.4f, 2.0f),
                    ageing_record(0.7f, 0.8f, 1.0f, 0.0f, 3.0f)});

    add_emitter(stream, {"fast_enginefx", exhaust, 2, 64, 0.35f, 120.0f, 8.0f, 16.0f, 40.0f, 400.0f}, spark,
                exhaust_ageing);
    add_emitter(stream, {"slow_enginefx", exhaust, 2, 64, 1.0f, 40.0f, 12.0f, 24.0f, 25.0f, 120.0f}, spark,
                exhaust_ageing);
    add_emitter(stream,
                {"cooler_fx_left", {-cooler_side, cooler_height, cooler_z}, 0, 64, 0.6f, 60.0f, 10.0f, 10.0f, 60.0f,
                 150.0f},
                vapour, vapour_ageing);
    add_emitter(stream,
                {"cooler_fx_right", {cooler_side, cooler_height, cooler_z}, 0, 64, 0.6f, 60.0f, 10.0f, 10.0f, 60.0f,
                 150.0f},
                vapour, vapour_ageing);

    auto* halo = new vlx::Halo();
    halo->set_name("engine_halo");
    halo->texture = group->materials[material_glow]->diffuse_texture;
    halo->size = 45.0f;
    halo->position = exhaust;
    stream.append(halo);

    auto* light = new vlx::Light();
    light->set_name("Light:Speeder");
    light->position = {0.0f, 150.0f, -60.0f};
    light->range = 800.0f;
    light->color[2] = 0.85f;   // a little warm
    stream.append(light);

    // Engine sounds at the exhaust, heard from far; the explosion from further.
    add_sound(stream, {"SpeedSound1", "speed_2.wav", {0.0f, 20.0f, 150.0f}, 500.0f, 20000.0f});
    add_sound(stream, {"SpeedSound2", "speed_3.wav", {0.0f, 20.0f, 150.0f}, 500.0f, 20000.0f});
    add_sound(stream, {"ExplosionSound", "explosion.wav", {0.0f, 0.0f, 0.0f}, 1000.0f, 50000.0f});

    writer.make_dir("speeders/shared");
    write_object_stream(writer, "speeders/shared/shared.vexlor", stream);
}
