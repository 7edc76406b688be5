#include "tools/mkdata/sampledata.h"
#include "tools/mkdata/streamparts.h"
#include "tools/mkdata/streamwriter.h"

#include "vexlor/engine.h"
#include "vexlor/imageparser.h"
#include "vexlor/objectdatabase.h"
#include "vexlor/snow.h"
#include "vexlor/texture.h"
#include "vexlor/vertexanimation.h"

#include <optional>

// "fx/explosion/explosion.vexlor": a speeder blowing up. "Snow01" is the
// fast bright burst (many short-lived particles, added to the scene, white
// turning orange), "Snow02" the smoke that follows (fewer, slower, longer
// lived, grey, alpha blended). Both fly out in every direction from the
// speeder's place. Images "fire" and "smoke" are in "fx/explosion/".

namespace {

vlx::SnowParticleSystem* add_system(vlx::ObjectDatabase& stream, const char* name, vlx::Texture* texture,
                                    std::int32_t blend_mode, const vlx::VertexAnimationData* ageing)
{
    auto* snow = new vlx::SnowParticleSystem();
    snow->set_name(name);
    snow->texture = texture;
    snow->blend_mode = blend_mode;
    snow->animation = ageing;
    stream.append(snow);
    return snow;
}

}  // namespace

void build_explosion(const DataWriter& writer)
{
    std::optional<vlx::Engine> engine;
    if (!vlx::Engine::exists())
        engine.emplace("");

    vlx::ObjectDatabase stream;
    vlx::SimpleTexture* fire = add_texture(stream, "fire");
    vlx::SimpleTexture* smoke = add_texture(stream, "smoke");
    auto* burning = new vlx::VertexAnimationData();
    burning->set_name("fire ageing");
    burning->frames = {ageing_record(1.0f, 1.0f, 1.0f, 1.0f, 1.0f), ageing_record(1.0f, 0.7f, 0.3f, 0.8f, 1.8f),
                       ageing_record(0.9f, 0.3f, 0.1f, 0.0f, 2.6f)};
    stream.append(burning);
    auto* rising = new vlx::VertexAnimationData();
    rising->set_name("smoke ageing");
    rising->frames = {ageing_record(0.5f, 0.5f, 0.5f, 0.0f, 1.0f), ageing_record(0.45f, 0.45f, 0.45f, 0.7f, 2.0f),
                      ageing_record(0.35f, 0.35f, 0.35f, 0.0f, 3.5f)};
    stream.append(rising);

    vlx::SnowParticleSystem* burst = add_system(stream, "Snow01", fire, 2, burning);  // additive
    burst->set_capacity(512);
    burst->lifetime = 0.6f;
    burst->emission_rate = 400.0f;
    burst->size_scale = 16.0f;
    burst->emission_width = 80.0f;
    burst->emission_depth = 80.0f;
    burst->velocity_spread = 500.0f;
    burst->mean_z_velocity = 0.0f;

    vlx::SnowParticleSystem* cloud = add_system(stream, "Snow02", smoke, 0, rising);  // alpha blend
    cloud->set_capacity(128);
    cloud->lifetime = 1.6f;
    cloud->emission_rate = 60.0f;
    cloud->size_scale = 30.0f;
    cloud->emission_width = 120.0f;
    cloud->emission_depth = 120.0f;
    cloud->velocity_spread = 120.0f;
    cloud->mean_z_velocity = 0.0f;

    writer.make_dir("fx/explosion");
    write_object_stream(writer, "fx/explosion/explosion.vexlor", stream);
}
