/*
 * Tests for Speeder through SpeederFixture, where build() assembles a speeder from catalogue
 * parts, place() sets its camera distance, at() sets the time and draw() records the drawn atoms
 * on the fixture's device. The fixture's sounds record each voice's playing state and play count.
 * The tests check that the camera distance picks one of three model variants and hides the speeder
 * far away, and how placeholder parts and replaced parts behave. They also check per-speeder
 * skins, explosion timing, cooler bursts, the catalogue light's parent, event and booster sounds,
 * and which light sets file and scene lights end up in.
 */
#include "quellario/speeder/speeder.h"

#include "quellario/speeder/pilot.h"
#include "quellario/speeder/speederresourcedatabase.h"
#include "speederfixture.h"
#include "vexlor/light.h"
#include "vexlor/snow.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using Assembled = test::SpeederFixture;

bool is_child(const vlx::Object3D& parent, const vlx::Object3D* node)
{
    // A linear search of the parent's children for that exact pointer.
    return std::find(parent.children.begin(), parent.children.end(), node) != parent.children.end();
}

// Which of a component's first three models are visible.
std::vector<bool> shown(const SpeederComponent& component)
{
    // Components are checked for three variants, so this reads models 0 to 2.
    std::vector<bool> flags;
    for (std::size_t i = 0; i < 3; ++i)
        flags.push_back(component.models()[i]->visible);
    return flags;
}

TEST_F(Assembled, CameraDistancePicksTheVariant)
{
    Speeder& s = build();
    struct Case {
        float distance;
        unsigned variant;
        bool drawn;
    };
    // In this order: beyond the last distance the variant stays what it was.
    const Case cases[] = {{1999.0f, 0, true},  {2000.0f, 1, true},  {3999.0f, 1, true},
                          {4000.0f, 2, true},  {49999.0f, 2, true}, {50000.0f, 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        place(s, c.distance);
        draw(s);
        EXPECT_EQ(s.variant(), c.variant);
        EXPECT_EQ(s.hidden, !c.drawn);
        // Every component kind must show exactly the chosen variant. Only that variant's model may
        // reach the device, and only when the speeder is drawn.
        for (int kind = 0; kind < component_kind_count; ++kind) {
            const SpeederComponent& component = *s.component(ComponentKind(kind));
            std::vector<bool> expected(3, false);
            expected[c.variant] = true;
            EXPECT_EQ(shown(component), expected) << "kind " << kind;
            for (std::size_t v = 0; v < 3; ++v)
                EXPECT_EQ(drawn_for(*component.models()[v]) > 0, c.drawn && v == c.variant)
                    << "kind " << kind << " variant " << v;
        }
        EXPECT_EQ(drawn_for(s.pilot()) > 0, c.drawn);
        if (!c.drawn) {
            // A hidden speeder sends nothing at all to the device, the pilot included.
            EXPECT_TRUE(device->drawn.empty());
        }
    }
    // Coming back into range clears hidden and picks variant 0 again.
    place(s, 10.0f);
    draw(s);
    EXPECT_FALSE(s.hidden) << "the next render in range shows it again";
    EXPECT_EQ(s.variant(), 0u);
}

TEST_F(Assembled, PlaceholderShowsItsCoarsestVariantInThePlaceholderMaterial)
{
    Speeder& s = build();
    // true installs the body as a placeholder. Although variant 0 is selected, the body shows its
    // coarsest model (variant 2), while the engine follows the selection.
    s.install_component(part(component_body, 1), true);
    s.select_variant(0);
    place(s, 100.0f);
    draw(s);

    const SpeederComponent& body = *s.component(component_body);
    EXPECT_TRUE(s.placeholder(component_body));
    EXPECT_EQ(shown(body), (std::vector<bool>{false, false, true}));
    EXPECT_GT(drawn_for(*body.models()[2]), 0u);
    EXPECT_EQ(shown(*s.component(component_engine)), (std::vector<bool>{true, false, false}));

    vlx::Material* placeholder = catalogue().base_materials().materials[SpeederResourceDatabase::placeholder_material];
    for (const vlx::Model* model : body.models())
        EXPECT_EQ(model->material_group, &s.placeholder_materials());
    // The placeholder group mirrors the speeder's group slot for slot, with every slot pointing at
    // the catalogue's placeholder material.
    EXPECT_EQ(s.placeholder_materials().materials.size(), s.materials().materials.size());
    for (const vlx::Material* material : s.placeholder_materials().materials)
        EXPECT_EQ(material, placeholder);
}

TEST_F(Assembled, ReplacingAComponentFreesTheOldCopyAndWaitsForTheNextVariant)
{
    Speeder& s = build();
    const float mass_before = s.parameters().mass;
    const std::size_t children_before = s.children.size();

    // The old copy is freed (the sanitizer build would see a leak or a
    // dangling child) and its models leave the speeder.
    s.install_component(part(component_body, 1), false);
    EXPECT_EQ(s.children.size(), children_before);
    const SpeederComponent& body = *s.component(component_body);
    for (const vlx::Model* model : body.models())
        EXPECT_TRUE(is_child(s, model));
    // A newly installed part shows no variant until the next select_variant.
    EXPECT_EQ(shown(body), (std::vector<bool>{false, false, false}));
    for (const vlx::Model* model : body.models())
        EXPECT_EQ(model->material_group, &s.materials());

    s.select_variant(0);
    EXPECT_EQ(shown(body), (std::vector<bool>{true, false, false}));
    // Selecting a variant shows the new body and recomputes the mass from it.
    EXPECT_NE(s.parameters().mass, mass_before) << "the handling is derived again from the new body";
}

TEST_F(Assembled, EverySpeederAndPilotWearsItsOwnSkin)
{
    SpeederResourceDatabase& c = catalogue();
    ASSERT_GE(c.skins(Skin::speeder_skin).size(), 2u);
    ASSERT_GE(c.skins(Skin::pilot_skin).size(), 2u);
    std::vector<vlx::Texture*> catalogue_textures;
    for (const vlx::Material* material : c.base_materials().materials)
        catalogue_textures.push_back(material->diffuse_texture);
    vlx::Texture* prototype_pilot = context().pilot().material_group->materials[0]->diffuse_texture;

    // The tests pair index i with both the speeder skin and the pilot skin, so the second and
    // third arguments pick them.
    Speeder& first = build(0, 0, 0);
    Speeder& second = build(0, 1, 1);
    for (std::size_t i = 0; i < 2; ++i) {
        Speeder& s = i == 0 ? first : second;
        vlx::Texture* skin = c.skins(Skin::speeder_skin)[i]->texture();
        vlx::Texture* other_skin = c.skins(Skin::speeder_skin)[1 - i]->texture();
        vlx::Texture* pilot_skin = c.skins(Skin::pilot_skin)[i]->texture();
        SCOPED_TRACE(i);
        // Both the chrome and the no-chrome material of each speeder carry that speeder's skin.
        for (const char* name : {SpeederResourceDatabase::chrome_material, SpeederResourceDatabase::no_chrome_material}) {
            const auto found = std::find_if(s.materials().materials.begin(), s.materials().materials.end(),
                                            [&](const vlx::Material* m) { return m->name() == name; });
            ASSERT_NE(found, s.materials().materials.end()) << name;
            EXPECT_EQ((*found)->diffuse_texture, skin) << name;
        }
        EXPECT_EQ(s.pilot().material_group->materials[0]->diffuse_texture, pilot_skin);

        place(s, 100.0f);
        draw(s);
        std::size_t skinned = 0, foreign = 0, pilot = 0;
        // Each drawn atom is counted by texture. The other speeder's skin must never appear, so
        // the materials are not shared between speeders.
        for (const test::DrawnAtom& atom : device->drawn) {
            skinned += atom.parameters.diffuse_texture == skin;
            foreign += atom.parameters.diffuse_texture == other_skin;
            pilot += atom.parameters.diffuse_texture == pilot_skin;
        }
        EXPECT_GT(skinned, 0u);
        EXPECT_EQ(foreign, 0u);
        EXPECT_GT(pilot, 0u);
    }
    // The catalogue materials and the prototype pilot keep their textures, so skins only go into
    // per-speeder copies.
    for (std::size_t m = 0; m < catalogue_textures.size(); ++m)
        EXPECT_EQ(c.base_materials().materials[m]->diffuse_texture, catalogue_textures[m]) << "catalogue material " << m;
    EXPECT_EQ(context().pilot().material_group->materials[0]->diffuse_texture, prototype_pilot);
}

TEST_F(Assembled, AnExplosionIsAllThatIsDrawnForTwoSecondsThenNothing)
{
    Speeder& s = build();
    place(s, 500.0f);
    at(1.0);
    draw(s);
    ASSERT_FALSE(device->drawn.empty());

    // The explosion starts at t = 1, and its end time is 3, two seconds later.
    s.set_motion({0.0f, 0.0f, -3000.0f});
    s.explode();
    EXPECT_TRUE(s.exploding());
    EXPECT_FLOAT_EQ(s.explosion().end_time(), 3.0f);
    bool particles = false;
    // Between about 1.05 and 2.95, drawn atoms may come from particles only, never from any
    // component model's first batch.
    for (double t = 1.05; t < 2.95; t += 0.1) {
        at(t);
        draw(s);
        particles = particles || !device->drawn.empty();
        for (const test::DrawnAtom& atom : device->drawn)
            for (int kind = 0; kind < component_kind_count; ++kind)
                for (const vlx::Model* model : s.component(ComponentKind(kind))->models())
                    EXPECT_TRUE(model->batches.empty() || atom.atom != &model->batches[0]) << "at " << t;
    }
    EXPECT_TRUE(particles) << "the explosion's particles";

    // After the end time, at 3.1 and at 5, nothing is drawn.
    for (double t : {3.1, 5.0}) {
        at(t);
        draw(s);
        EXPECT_TRUE(device->drawn.empty()) << "at " << t;
    }
}

TEST_F(Assembled, CoolerBurstEmitsByStrengthAndFadesInASecond)
{
    Speeder& s = build();
    place(s, 100.0f);
    ASSERT_FALSE(s.cooler_effects().empty());
    // These are the catalogue's emission rates, the reference that a burst scales.
    std::vector<float> data_rates;
    for (const vlx::SnowParticleSystem* effect : catalogue().cooler_fx())
        data_rates.push_back(effect->emission_rate);
    for (const vlx::SnowParticleSystem* effect : s.cooler_effects())
        EXPECT_EQ(effect->emission_rate, 0.0f) << "no cooler particles before a burst";

    double t = 1.0;
    at(t);
    draw(s);
    // A burst of strength 0.5 takes effect at the next draw. Each effect then emits at half its
    // catalogue rate.
    s.cooler_burst(0.5f);
    t += 1.0 / 60.0;
    at(t);
    draw(s);
    for (std::size_t i = 0; i < data_rates.size(); ++i)
        EXPECT_FLOAT_EQ(s.cooler_effects()[i]->emission_rate, 0.5f * data_rates[i]);
    // 61 more frames at 60 per second place the check about 1.03 s after the burst, when every
    // rate must be back to 0.
    for (int frame = 0; frame < 61; ++frame) {
        t += 1.0 / 60.0;
        at(t);
        draw(s);
    }
    for (const vlx::SnowParticleSystem* effect : s.cooler_effects())
        EXPECT_EQ(effect->emission_rate, 0.0f) << "a second later";
}

TEST_F(Assembled, TheCatalogueLightFollowsTheLastSpeederBuilt)
{
    vlx::Light* light = catalogue().light();
    ASSERT_NE(light, nullptr) << "the sample shared file has a light";
    // Each build moves the shared catalogue light to the new speeder.
    build();
    Speeder& second = build();
    EXPECT_EQ(light->parent, &second);
    // Destroying the speeder that holds the light clears its parent.
    speeders.pop_back();
    EXPECT_EQ(light->parent, nullptr) << "a dead speeder is no parent";
    Speeder& third = build();
    EXPECT_EQ(light->parent, &third);
    // The light is also added to the new speeder's children, not only given a parent.
    EXPECT_TRUE(is_child(third, light));
}

TEST_F(Assembled, EventSoundsFollowTheSoundModeAndSilence)
{
    struct Case {
        const char* name;
        int local;
        int sound_mode;
        bool silence;
        bool explosion_clip;     // the local set's "explosion.wav"
        bool explosion_sound;    // the positional "ExplosionSound"
    };
    const Case cases[] = {
        {"player", 1, 2, false, true, false},
        {"player in silence", 1, 2, true, false, false},
        {"opponent heard", 0, 2, false, false, true},
        {"opponent with its engine only", 0, 1, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        context()._options._engine_sound = 2;
        context()._options._silence = c.silence;
        Speeder& s = build(c.local);
        s._sound_mode = c.sound_mode;
        // The engine is started so that the test can see explode() stop it.
        s._sounds.start();
        s.explode();
        EXPECT_FALSE(s._sounds._running) << "the engine stops";
        const SoundClip& clip = s._sounds.clip(SpeederSounds::clip_explosion);
        EXPECT_EQ(clip.is_playing(), c.explosion_clip);
        const test::RecordedVoice* positional = sounds.find(s.explosion_sound().voice());
        ASSERT_NE(positional, nullptr);
        EXPECT_EQ(positional->playing, c.explosion_sound);
        EXPECT_FALSE(sounds.find(s.speed_sound_1().voice())->playing);
        // Clearing the speeders makes each case start from a fresh speeder.
        speeders.clear();
    }
}

TEST_F(Assembled, BoosterSoundRepeatsWhileTheBoosterLoads)
{
    context()._options._engine_sound = 1;
    Speeder& s = build(1);
    s._sound_mode = Speeder::sound_mode_full;
    s._sounds.start();
    const float load_time = s.parameters().booster_load_time;
    // The record stays valid across calls, so plays and playing can be read after each update.
    const test::RecordedVoice& booster = sounds.record_of(s._sounds.clip(SpeederSounds::clip_booster).voice());

    // Below the full load time, the booster sound starts once and is not restarted while still
    // playing (plays stays 1). Once finished, it plays again at 0.7 of the load time, so plays
    // becomes 2.
    s.update_booster_effect(0.5f * load_time);
    EXPECT_TRUE(booster.playing);
    s.update_booster_effect(0.6f * load_time);
    EXPECT_EQ(booster.plays, 1) << "not restarted while playing";
    sounds.finish_all();
    s.update_booster_effect(0.7f * load_time);
    EXPECT_EQ(booster.plays, 2) << "played again while the condition holds";
    // At the full load time the sound stops.
    s.update_booster_effect(load_time);
    EXPECT_FALSE(booster.playing);

    // With sound mode 1, even a load below full plays no booster sound.
    s._sound_mode = 1;
    s.update_booster_effect(0.0f);
    EXPECT_FALSE(booster.playing) << "only a fully heard speeder boosts aloud";
}

}  // namespace

namespace {

TEST_F(Assembled, FileLightsShineFromWhereTheFilesPutThem)
{
    // Nothing walks the lights of component and pilot files; the loaders
    // place them, or the speeders would be lit from the world origin.
    Speeder& s = build();
    // The pilot and the first model of every component kind each have a light set of their own
    // from their files.
    std::vector<const vlx::LightSet*> sets{s.pilot().light_set};
    for (int kind = 0; kind < component_kind_count; ++kind)
        sets.push_back(s.component(ComponentKind(kind))->models()[0]->light_set);
    for (const vlx::LightSet* set : sets) {
        ASSERT_NE(set, nullptr);
        ASSERT_FALSE(set->lights.empty());
        for (const vlx::Light* light : set->lights) {
            EXPECT_FALSE(light->is_stale());
            // Each light must be updated with its world translation within 1e-3 of its position.
            // The position must also be nonzero, which shows that the loader placed the light.
            EXPECT_LT(vlx::length(light->world_matrix.translation() - light->position), 1e-3f) << light->name();
            EXPECT_GT(vlx::length(light->position), 0.0f) << light->name();
        }
    }
}

}  // namespace

namespace {

// The shop's preview is lit by the front end's scene and swaps parts while
// it shows: a part installed after the lighting is lit the same way, and so
// is the pilot figure; a speeder never given a light set keeps its files'.
TEST_F(Assembled, AGivenLightSetLightsThePilotAndEveryPartInstalledLater)
{
    vlx::LightSet scene_lights;
    Speeder& s = build();
    const vlx::LightSet* file_lights = s.pilot().light_set;
    // set_lighting comes after build, and both installs come after it. One install is a
    // placeholder and one is not, and every variant of every kind must use the scene set.
    s.set_lighting(&scene_lights);
    s.install_component(part(component_body, 1), false);
    s.install_component(part(component_engine, 1), true);

    EXPECT_EQ(s.pilot().light_set, &scene_lights);
    for (int kind = 0; kind < component_kind_count; ++kind)
        for (std::size_t v = 0; v < 3; ++v)
            EXPECT_EQ(s.component(ComponentKind(kind))->models()[v]->light_set, &scene_lights)
                << "kind " << kind << " variant " << v;

    // This speeder never gets set_lighting.
    Speeder& unlit = build();
    unlit.install_component(part(component_body, 1), false);
    // Its pilot has the same light set that the first speeder's pilot had before set_lighting, so
    // speeders built from the same pilot file share that set.
    EXPECT_EQ(unlit.pilot().light_set, file_lights);
    EXPECT_NE(unlit.component(component_body)->models()[0]->light_set, &scene_lights);
    EXPECT_NE(unlit.component(component_body)->models()[0]->light_set, nullptr);
}

}  // namespace
