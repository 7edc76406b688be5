/*
 * Tests the speeder resource catalogue against the sample data set up by the fixture. It first
 * checks what that data yields: component lists per kind, skins, base materials, engine and cooler
 * effects, and sounds. It then damages one file or folder at a time and expects construction to
 * throw a runtime_error with an exact message. write_shared rebuilds shared.vexlor from a
 * SharedFile description, and error_of_building turns a construction attempt into its message.
 * Tests that damage data call TearDown and SetUp first, so every case starts from the same fresh
 * data.
 */
#include "quellario/speeder/speederresourcedatabase.h"

#include "quellario/speeder/pilotcatalogue.h"
#include "speederfixture.h"
#include "vexlor/halo.h"
#include "vexlor/material.h"
#include "vexlor/snow.h"
#include "vexlor/texture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// What a hand-made shared file holds.
struct SharedFile {
    // The defaults describe a shared file the catalogue accepts. Each case aggregate-initialises
    // only the leading members it needs, to break one thing; for example, SharedFile{true, 7}
    // keeps the group, both engine effects and the halo but drops the eighth material.
    bool group = true;
    std::size_t materials = 8;
    std::vector<std::string> effects{"fast_enginefx", "slow_enginefx"};
    bool halo = true;
    bool texture = false;
};

// Each test gets a data folder through data() and the built catalogue through catalogue(), both
// from the fixture.
class Catalogue : public test::SpeederFixture {
protected:
    void SetUp() override
    {
        // Set before the base SetUp runs, because that is where the fixture acts on the flag.
        copy_sample_data = true;
        SpeederFixture::SetUp();
    }

    // Objects are appended in dependency order: the image before the texture that wraps it, the
    // texture before the materials that point at it, and the materials before the group that lists
    // them.
    void write_shared(const SharedFile& file)
    {
        vlx::ObjectDatabase stream;
        // Stays null unless file.texture is set, so by default every written material has no
        // diffuse texture.
        vlx::SimpleTexture* texture = nullptr;
        if (file.texture) {
            auto* image = new vlx::GeneralImageParser("metal");
            stream.append(image);
            texture = new vlx::SimpleTexture(image);
            // Written as 5 on purpose: after loading, the texture test expects 0 or 1, which shows
            // the catalogue sets the level count from the mip option rather than keeping the
            // stored value.
            texture->max_levels = 5;
            stream.append(texture);
        }
        std::vector<vlx::Material*> materials;
        for (std::size_t i = 0; i < file.materials; ++i) {
            materials.push_back(new vlx::Material());
            materials.back()->diffuse_texture = texture;
            // Only index 0 carries the chrome name; the rest get distinct numbered names. With
            // eight materials the names are chrome plus Material:1 to Material:7.
            materials.back()->set_name(i == 0 ? SpeederResourceDatabase::chrome_material : "Material:" + std::to_string(i));
            stream.append(materials.back());
        }
        if (file.group) {
            auto* group = new vlx::MaterialGroup();
            group->materials = materials;
            stream.append(group);
        }
        for (const std::string& name : file.effects) {
            auto* effect = new vlx::SnowParticleSystem();
            effect->set_name(name);
            stream.append(effect);
        }
        if (file.halo)
            stream.append(new vlx::Halo());
        std::vector<unsigned char> bytes;
        // The stream is serialised into memory first, then written over the data folder's
        // shared.vexlor.
        stream.save_content(*test::writer(bytes), nullptr);
        test::write_file(data("speeders/shared/shared.vexlor"), std::string(bytes.begin(), bytes.end()));
    }

    // Removes the folder with everything in it and recreates it empty, so the kind or skin list
    // read from it has no entries.
    static void empty_folder(const std::string& path)
    {
        fs::remove_all(path);
        fs::create_directories(path);
    }

    // Only the constructor runs inside the try, so only its runtime_error becomes the returned
    // message. A successful build returns an empty string, and other exception types propagate.
    std::string error_of_building()
    {
        try {
            SpeederResourceDatabase database;
        } catch (const std::runtime_error& error) {
            return error.what();
        }
        return "";
    }
};

TEST_F(Catalogue, ReadsTheSampleData)
{
    const SpeederResourceDatabase& c = catalogue();
    // The catalogue answers as the PilotCatalogue instance too: both calls return the same object.
    EXPECT_EQ(&PilotCatalogue::instance(), &c);
    // Indexed by kind. The first entry of each list must be the part a new pilot is given.
    const char* defaults[] = {"BACKPIPE", "OX II", "N2V20", "STEADYSTEEL"};
    for (int kind = 0; kind < component_kind_count; ++kind) {
        SCOPED_TRACE(kind);
        const std::vector<SpeederComponent*>& list = c.components(ComponentKind(kind));
        ASSERT_GE(list.size(), 3u) << "a real choice in the shop";
        EXPECT_EQ(c.component_model(*list.front()), defaults[kind]) << "a new pilot's part comes first";
        std::vector<float> prices;
        for (const SpeederComponent* component : list) {
            EXPECT_EQ(c.component_kind(*component), kind);
            EXPECT_EQ(c.find_component(kind, c.component_model(*component)), component);
            prices.push_back(component->float_property("price"));
        }
        // The list has at least three entries, so indices 1 and 2 exist; different prices show a
        // real choice.
        EXPECT_NE(prices[1], prices[2]);
    }
    // Lookups fail with null rather than throwing: an unknown model name, and kind 4 even with a
    // real body's model name.
    EXPECT_EQ(c.find_component(0, "NO SUCH BODY"), nullptr);
    EXPECT_EQ(c.find_component(4, "BACKPIPE"), nullptr);

    EXPECT_GE(c.skin_count(speeder_skins), 3u);
    EXPECT_GE(c.skin_count(pilot_skins), 2u);
    // List 2 is neither skin list and holds nothing, and an index past the end gives null.
    EXPECT_EQ(c.skin_count(2), 0u);
    EXPECT_EQ(c.skin(1, 99), nullptr);
    for (int list : {speeder_skins, pilot_skins})
        for (std::size_t i = 0; i < c.skin_count(list); ++i) {
            const Skin& skin = *c.skin(list, i);
            EXPECT_EQ(skin.kind(), list);
            EXPECT_EQ(c.skin_name(skin), skin.name());
            // Skins load with a single level and no size reduction, whatever the mip option.
            EXPECT_EQ(skin.texture()->max_levels, 1);
            EXPECT_EQ(skin.texture()->size_divisor, 1);
        }

    ASSERT_GE(c.base_materials().materials.size(), 8u);
    EXPECT_EQ(c.base_materials().materials[0]->name(), SpeederResourceDatabase::chrome_material);
    EXPECT_EQ(c.base_materials().materials[1]->name(), SpeederResourceDatabase::no_chrome_material);
    EXPECT_FLOAT_EQ(c.fast_engine_fx().emitter_motion_factor, 0.4f);
    EXPECT_FLOAT_EQ(c.slow_engine_fx().emitter_motion_factor, 0.2f);
    ASSERT_GE(c.cooler_fx().size(), 2u);
    for (const vlx::SnowParticleSystem* effect : c.cooler_fx())
        EXPECT_FLOAT_EQ(effect->emitter_motion_factor, 0.9f);
    EXPECT_NE(c.speed_sound_1().sound(), nullptr);
    EXPECT_NE(c.speed_sound_2().sound(), nullptr);
    EXPECT_NE(c.explosion_sound().sound(), nullptr);
    EXPECT_EQ(c.speed_sound_1().name(), "SpeedSound1");
    EXPECT_FALSE(c.explosion().is_clone());
}

TEST_F(Catalogue, RefusesWhatNoSpeederCouldBeBuiltFrom)
{
    const std::string prefix = "SpeederResourceDatabase::SpeederResourceDatabase";
    struct Case {
        const char* name;
        std::function<void()> damage;
        std::string message;   // the whole message, or its start followed by "*"
    };
    const std::vector<Case> cases = {
        {"no shared file", [this] { fs::remove(data("speeders/shared/shared.vexlor")); },
         prefix + " - Could not find shared.vexlor"},
        {"no material group", [this] { write_shared(SharedFile{false}); },
         prefix + "() missing base material"},
        {"an empty seat folder", [this] { empty_folder(data("speeders/seats")); },
         prefix + "() missing components"},
        {"no pilot skin", [this] { empty_folder(data("skins/pilots")); }, prefix + "() missing skins"},
        {"seven base materials", [this] { write_shared(SharedFile{true, 7}); },
         prefix + "() Speeders\\Shared\\shared.vexlor has a base material group of fewer than eight materials"},
        {"no slow engine effect",
         [this] { write_shared(SharedFile{true, 8, {"fast_enginefx"}}); },
         prefix + "() Speeders\\Shared\\shared.vexlor lacks fast_enginefx, slow_enginefx or a halo"},
        {"no halo", [this] { write_shared(SharedFile{true, 8, {"fast_enginefx", "slow_enginefx"}, false}); },
         prefix + "() Speeders\\Shared\\shared.vexlor lacks fast_enginefx, slow_enginefx or a halo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Restarting the fixture restores the undamaged data, so each case's message comes from
        // its one damage alone.
        TearDown();
        SetUp();
        c.damage();
        EXPECT_EQ(error_of_building(), c.message);
    }
}

// Two models in a cooler file are too few. The message names the file by its catalogue path, with
// backslashes and capitalised folders.
TEST_F(Catalogue, RefusesAComponentOfFewerThanThreeModels)
{
    vlx::ObjectDatabase stream;
    for (const char* name : {"a_lod0", "b_lod1"}) {
        auto* model = new vlx::Model();
        model->set_name(name);
        stream.append(model);
    }
    std::vector<unsigned char> bytes;
    stream.save_content(*test::writer(bytes), nullptr);
    test::write_file(data("speeders/coolers/thin.vexlor"), std::string(bytes.begin(), bytes.end()));
    EXPECT_EQ(error_of_building(),
              "SpeederResourceDatabase::SpeederResourceDatabase() Speeders\\Coolers\\thin.vexlor holds fewer than "
              "three models");
}

TEST_F(Catalogue, ListsCaseBlindInByteOrderTgaBeforeDds)
{
    // A copy of the first body in capitals, and one that sorts first.
    const fs::path bodies = data("speeders/bodies");
    // Three bodies end up holding the same model: the original, an uppercase copy and a copy that
    // sorts before both.
    const fs::path first = bodies / "backpipe.vexlor";
    fs::copy_file(first, bodies / "ZED.VEXLOR");
    fs::copy_file(first, bodies / "AARDVARK.vexlor");
    // The same skin as TGA and DDS, and a name with a further dot; images
    // are read only when drawn, so any bytes do here.
    test::write_file(data("skins/pilots/aaa.dds"), "not read");
    test::write_file(data("skins/pilots/aaa.tga"), "not read");
    test::write_file(data("skins/pilots/Mixed.Case.v2.tga"), "not read");

    const SpeederResourceDatabase& c = catalogue();
    const std::vector<SpeederComponent*>& list = c.components(component_body);
    ASSERT_GE(list.size(), 5u);
    // Components carry a locator whose base is the catalogue-style folder path, not the lowercase
    // path on disk.
    EXPECT_EQ(list[0]->locator().base(), "Speeders\\Bodies\\");
    std::vector<std::string> names;
    for (std::size_t i = 0; i < c.skin_count(pilot_skins); ++i)
        names.push_back(c.skin(pilot_skins, i)->name());
    // Byte order: capitals first.
    EXPECT_EQ(names[0], "MIXED");
    // The skin name is cut at the first dot and uppercased, while the image keeps the whole file
    // name without its extension.
    EXPECT_EQ(c.skin(pilot_skins, 0)->image().image_name(), "Mixed.Case.v2") << "read by its whole name";
    // aaa shows up twice, once from each format: among the TGA entries, and again after all of
    // them for the DDS file.
    EXPECT_EQ(names[1], "AAA") << "the TGA entry";
    EXPECT_EQ(names.back(), "AAA") << "the DDS entry, behind every TGA";
    // The three copies of the body hold the same model: the listing order
    // decides which one the catalogue answers.
    EXPECT_EQ(c.find_component(component_body, "BACKPIPE"), list[0]) << "AARDVARK.vexlor sorts first";
    EXPECT_EQ(list.size(), 5u) << "ZED.VEXLOR is listed too";
}

TEST_F(Catalogue, CoolerEffectsByPrefixAndTexturesByTheMipOption)
{
    // Each option value gets a fresh fixture, so the catalogue is built anew and reads the option
    // set below.
    for (bool mip_mapping : {false, true}) {
        SCOPED_TRACE(mip_mapping);
        TearDown();
        SetUp();
        // Only names starting with exactly cooler_fx count: Cooler_fx fails on case and cooler_f
        // is too short. Order follows the shared file.
        write_shared(SharedFile{true, 8, {"fast_enginefx", "slow_enginefx", "cooler_fx", "cooler_fx_left", "Cooler_fx",
                                          "cooler_f"}, true, true});
        // Set before catalogue() builds the database, so the textures are loaded under this value.
        context()._options._mip_mapping = mip_mapping;
        const SpeederResourceDatabase& c = catalogue();
        std::vector<std::string> coolers;
        for (const vlx::SnowParticleSystem* effect : c.cooler_fx())
            coolers.push_back(effect->name());
        EXPECT_EQ(coolers, (std::vector<std::string>{"cooler_fx", "cooler_fx_left"}));
        EXPECT_EQ(c.light(), nullptr);
        EXPECT_EQ(c.speed_sound_1().sound(), nullptr) << "missing sounds stay empty";
        // Material 2 carries the texture written above, with its stored max_levels of 5.
        const auto* texture = dynamic_cast<const vlx::SimpleTexture*>(c.base_materials().materials[2]->diffuse_texture);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->max_levels, mip_mapping ? 0 : 1) << "every level, or only the first";
    }
}

}  // namespace
