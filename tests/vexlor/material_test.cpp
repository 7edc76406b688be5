/*
 * Tests how a Material picks its render method chain from which of its five texture slots are set,
 * how that choice is cached until cleared, and how a material and a material group come back from
 * a save and load. Each test runs in RenderFixture, and chain(name) gives the expected chain
 * object from the engine's method table, so a result is checked by identity against that table.
 */
#include "vexlor/material.h"

#include "modelfixture.h"
#include "vexlor/texture.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

class MaterialTest : public test::RenderFixture {
protected:
    // The tests only point slots at these textures or leave the slots null; only their addresses
    // matter.
    vlx::SimpleTexture diffuse, self_illumination, bump, distortion, environment;
};

TEST_F(MaterialTest, ChoosesTheChainFromTheTexturesSet)
{
    struct Row {
        bool diffuse, self_illumination, bump, distortion, environment;
        const char* chain;
    };
    // Each row sets the five slots and names the expected chain. Neighbouring rows often differ in
    // one slot: the first two differ only in the environment slot, which turns DiffuseBump into
    // EnvironmentalReflectionBump.
    const Row rows[] = {
        // diffuse self   bump   distort env
        {true,  false, true,  false, true,  "EnvironmentalReflectionBump"},   // environment before diffuse
        {true,  false, true,  false, false, "DiffuseBump"},
        {false, true,  true,  true,  false, "Gouraud"},                       // bump without diffuse or environment
        {false, true,  false, true,  false, "EMBMDistortedSelfIllumination"},
        {true,  false, false, true,  false, "Gouraud"},                       // distortion excludes diffuse methods
        {true,  true,  false, false, true,  "DiffuseSelfIllumination"},
        {true,  false, false, false, true,  "DiffuseEnvironmentalReflection"},
        {true,  false, false, false, false, "Diffuse"},
        {false, true,  false, false, true,  "Gouraud"},                       // no diffuse
    };
    for (const Row& row : rows) {
        // A fresh Material for each row, so a chain cached by an earlier row cannot answer for
        // this one.
        vlx::Material material;
        material.diffuse_texture = row.diffuse ? &diffuse : nullptr;
        material.self_illumination_texture = row.self_illumination ? &self_illumination : nullptr;
        material.bump_texture = row.bump ? &bump : nullptr;
        material.distortion_texture = row.distortion ? &distortion : nullptr;
        material.environment_texture = row.environment ? &environment : nullptr;
        // Without this check a chain name missing from the table would make both sides null, and
        // the row would pass unnoticed.
        ASSERT_NE(chain(row.chain), nullptr);
        EXPECT_EQ(material.render_method(), chain(row.chain)) << row.chain;
    }
}

TEST_F(MaterialTest, FallsBackToGouraudAndCachesUntilCleared)
{
    vlx::Material material;
    material.diffuse_texture = &diffuse;
    EXPECT_EQ(material.render_method(), chain("Diffuse"));
    material.bump_texture = &bump;
    // Adding the bump slot does not change the answer: the first result stays cached until
    // clear_cached_method, after which the new slot set gives DiffuseBump.
    EXPECT_EQ(material.render_method(), chain("Diffuse")) << "cached";
    material.clear_cached_method();
    EXPECT_EQ(material.render_method(), chain("DiffuseBump"));

    // A table without the chosen chain: "Gouraud"; without that either: null,
    // and nothing is cached, so a later table is asked again.
    engine.reset();
    // An engine built from an empty string has no chains in this test, so neither DiffuseBump nor
    // the Gouraud fallback can be found.
    engine = std::make_unique<vlx::Engine>("");
    vlx::Material lone;
    lone.diffuse_texture = &diffuse;
    lone.bump_texture = &bump;
    EXPECT_EQ(lone.render_method(), nullptr);
    std::vector<unsigned char> text = test::bytes_of("Gouraud { Method { d3dff_transform shader Gouraud } }\n");
    // The second call finds the freshly parsed Gouraud, which shows that the earlier null result
    // was not cached.
    engine->render_methods.parse(*test::reader(text));
    EXPECT_EQ(lone.render_method(), chain("Gouraud"));
}

TEST_F(MaterialTest, StreamKeepsFieldsAndTextureReferences)
{
    // The objects are made with new and handed to round_trip in list order; each one's position in
    // the list is its index in the loaded result, which the lookups below rely on.
    auto* texture = new vlx::SimpleTexture;
    auto* material = new vlx::Material;
    material->set_name("chrome");
    material->flags = 3;
    material->blend_mode = 2;
    material->color2[3] = 0.5f;
    material->opacity = 0.25f;
    material->value = 7.0f;
    material->environment_texture = texture;
    auto* group = new vlx::MaterialGroup;
    group->materials = {material, nullptr};
    auto* empty = new vlx::MaterialGroup;

    std::vector<unsigned char> bytes;
    auto loaded = test::round_trip({texture, material, group, empty}, &bytes);
    auto* m = dynamic_cast<vlx::Material*>((*loaded)[1]);
    auto* g = dynamic_cast<vlx::MaterialGroup*>((*loaded)[2]);
    ASSERT_NE(m, nullptr);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(m->name(), "chrome");
    EXPECT_EQ(m->flags, 3u);
    EXPECT_EQ(m->blend_mode, 2);
    EXPECT_EQ(m->color2[3], 0.5f);
    EXPECT_EQ(m->opacity, 0.25f);
    EXPECT_EQ(m->value, 7.0f);
    // The reference resolves to the loaded copy of the texture, not to the original pointer, and
    // an unset slot stays null.
    EXPECT_EQ(m->environment_texture, (*loaded)[0]);
    EXPECT_EQ(m->diffuse_texture, nullptr);
    // A null entry inside a group's list comes back as null, in the same place.
    EXPECT_EQ(g->materials, (std::vector<vlx::Material*>{m, nullptr}));
    EXPECT_TRUE(dynamic_cast<vlx::MaterialGroup*>((*loaded)[3])->materials.empty());

    // A group whose count claims more references than its payload holds.
    vlx::MaterialGroup bad;
    std::vector<unsigned char> payload = {0x00, 0x00, 0x00, 0x40, 1, 0, 0, 0};
    vlx::ReferenceMap map;
    // The load must throw and leave materials empty rather than half filled.
    EXPECT_THROW(bad.load(*test::reader(payload), map), std::runtime_error);
    EXPECT_TRUE(bad.materials.empty());
}

}  // namespace
