#include "tools/mkdata/sampledata.h"
#include "tools/mkdata/streamparts.h"
#include "tools/mkdata/streamwriter.h"

#include "vexlor/engine.h"
#include "vexlor/halo.h"
#include "vexlor/imageparser.h"
#include "vexlor/objectdatabase.h"
#include "vexlor/snow.h"
#include "vexlor/texture.h"
#include "vexlor/vertexanimation.h"

#include <optional>

// "samples/effects.vexlor": a halo and a snow system, as the game's speeders
// and explosions use them. The images are the sample textures "glow" and
// "flake", named by their path below the data directory as the models name
// theirs; whoever loads the stream gives their parsers a locator. The snow
// fades from white to transparent orange while its flakes grow, over three
// animation records. Textures and records come first, so references resolve
// backward. World units are centimetres.

void build_effects(const DataWriter& writer)
{
    // Halos and billboard groups take their render-method chain and the
    // shared square from a running engine; none of it is written.
    std::optional<vlx::Engine> engine;
    if (!vlx::Engine::exists())
        engine.emplace("");
    vlx::ObjectDatabase objects;
    vlx::SimpleTexture* glow = add_texture(objects, "textures/glow");
    vlx::SimpleTexture* flake = add_texture(objects, "textures/flake");

    auto* ageing = new vlx::VertexAnimationData();
    ageing->set_name("snow ageing");
    ageing->frames = {ageing_record(1.0f, 1.0f, 1.0f, 1.0f, 1.0f), ageing_record(1.0f, 0.8f, 0.4f, 0.7f, 1.5f),
                      ageing_record(1.0f, 0.5f, 0.1f, 0.0f, 2.5f)};
    objects.append(ageing);

    auto* halo = new vlx::Halo();
    halo->set_name("flare");
    halo->texture = glow;
    halo->size = 40.0f;
    halo->position = vlx::Vector3{0.0f, 0.0f, 150.0f};
    objects.append(halo);

    auto* snow = new vlx::SnowParticleSystem();
    snow->set_name("snow");
    snow->texture = flake;
    snow->blend_mode = 2;
    snow->set_capacity(500);
    snow->lifetime = 2.0f;
    snow->emission_rate = 200.0f;
    snow->size_scale = 6.0f;
    snow->emission_width = 400.0f;
    snow->emission_depth = 400.0f;
    snow->velocity_spread = 30.0f;
    snow->mean_z_velocity = -120.0f;
    snow->animation = ageing;
    snow->position = vlx::Vector3{0.0f, 0.0f, 600.0f};
    objects.append(snow);

    writer.make_dir("samples");
    write_object_stream(writer, "samples/effects.vexlor", objects);
}
