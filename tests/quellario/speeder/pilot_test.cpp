/*
 * Tests for the Pilot loader, which reads one figure model from a stream file in a pilot folder.
 * The fixture builds persistent objects (images, textures, materials, groups, models) and saves
 * them as one ObjectDatabase stream under the data directory. Each test then constructs a Pilot
 * from a folder and a file name and checks what it took from the stream. The tests cover which
 * model becomes the figure and how its axes turn, both spellings of the folder, and copies that
 * own their materials but share textures. They also cover the lifetime of copies and the
 * runtime_error raised for missing, unusable or truncated files.
 */
#include "quellario/speeder/pilot.h"

#include "tools/mkdata/sampledata.h"
#include "vexlor/modelfixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

class PilotTest : public test::RenderFixture {
protected:
    // Writes the objects as one stream to "Pilot\<file>" in the data directory.
    void write_pilot(std::vector<vlx::PersistentObject*> objects, const std::string& file = "pilot.vexlor")
    {
        // Objects enter the stream in the order given. Callers list referenced objects (image,
        // texture, materials, group) before the models that use them, and the last model listed is
        // the one Pilot loads.
        vlx::ObjectDatabase stream;
        for (vlx::PersistentObject* object : objects)
            stream.append(object);
        std::vector<unsigned char> bytes;
        stream.save_content(*test::writer(bytes), nullptr);
        // The pilot folder is made first so that write_file has a directory to write into.
        test::make_dirs(data("pilot"));
        // With the default file name, Pilot(folder, "pilot") reads this file, since the loader's
        // messages name it "Pilot\pilot.vexlor".
        test::write_file(data("pilot/" + file), std::string(bytes.begin(), bytes.end()));
    }

    static vlx::Material* material(const char* name, std::int32_t blend_mode, vlx::Texture* diffuse)
    {
        auto* m = new vlx::Material();
        m->set_name(name);
        m->blend_mode = blend_mode;
        // Every material gets this marker value, which the copy test checks to show that copies
        // carry fields over.
        m->color1[1] = 0.5f;
        m->diffuse_texture = diffuse;
        return m;
    }

    // Streams keep no name for a group.
    static vlx::MaterialGroup* group(std::vector<vlx::Material*> materials)
    {
        auto* g = new vlx::MaterialGroup();
        g->materials = std::move(materials);
        return g;
    }

    // The position defaults to the zero vector, so only the axis test gives one.
    static vlx::Model* model(const char* name, vlx::MaterialGroup* materials, vlx::Vector3 position = {})
    {
        auto* m = new vlx::Model();
        m->set_name(name);
        m->material_group = materials;
        m->position = position;
        return m;
    }

    // A figure as the data tool would make one: a skin image, its texture,
    // a skin material and a second one, their group and the model.
    void write_figure()
    {
        // The texture refers to the image as its producer, which is how image_locator later finds
        // the file locator.
        auto* image = new vlx::GeneralImageParser("pilotskin");
        auto* skin = new vlx::SimpleTexture(image);
        vlx::Material* suit = material("suit", vlx::Material::kOpaque, skin);
        vlx::Material* visor = material("visor", vlx::Material::kAlphaBlend, nullptr);
        vlx::MaterialGroup* materials = group({suit, visor});
        // The list puts the model last, so it is both the only model and the loaded one.
        write_pilot({image, skin, suit, visor, materials, model("pilot", materials)});
    }

    // at(0) throws std::out_of_range on an empty group. The tests only call this on pilots that
    // loaded, and loading refuses such groups.
    static const vlx::Material& first_material(const Pilot& pilot) { return *pilot.material_group->materials.at(0); }

    static const vlx::FileArchiveLocator* image_locator(const Pilot& pilot)
    {
        // The static_cast relies on the first material's texture being a SimpleTexture, as
        // write_figure makes it. The dynamic_casts return null for any other producer or locator,
        // so the caller's ASSERT_NE reports it.
        const auto* texture = static_cast<const vlx::SimpleTexture*>(first_material(pilot).diffuse_texture);
        const auto* image = dynamic_cast<const vlx::GeneralImageParser*>(texture->producer);
        return image == nullptr ? nullptr : dynamic_cast<const vlx::FileArchiveLocator*>(image->locator());
    }
};

// Two models are written, and the loader takes the second. A position of (1, 2, 3) comes out as
// about (2, 3, 1), within 0.01.
TEST_F(PilotTest, TheLastModelOfTheFileIsTheFigureTurnedIntoTheGamesAxes)
{
    vlx::MaterialGroup* first_group = group({material("a", 0, nullptr)});
    vlx::MaterialGroup* second_group = group({material("b", 0, nullptr)});
    write_pilot({first_group->materials[0], first_group, second_group->materials[0], second_group,
                 model("first", first_group, {7.0f, 8.0f, 9.0f}), model("second", second_group, {1.0f, 2.0f, 3.0f})});

    // The folder is given with its trailing backslash here, and the name has no extension.
    const Pilot pilot("Pilot\\", "pilot");
    EXPECT_FALSE(pilot.is_copy());
    EXPECT_EQ(pilot.name(), "second");
    ASSERT_NE(pilot.material_group, nullptr);
    EXPECT_EQ(first_material(pilot).name(), "b");
    // (x, y, z) turns very nearly into (y, z, x), as component models do.
    EXPECT_NEAR(pilot.position.x, 2.0f, 0.01f);
    EXPECT_NEAR(pilot.position.y, 3.0f, 0.01f);
    EXPECT_NEAR(pilot.position.z, 1.0f, 0.01f);
    EXPECT_NEAR(pilot.local_matrix(0, 2), 1.0f, 0.01f);
    // Right after loading, the pilot still reports stale and has no parent.
    EXPECT_TRUE(pilot.is_stale());
    EXPECT_EQ(pilot.parent, nullptr);
}

// The sample data builders write the textures and then the pilot into the fixture's data directory
// before the Pilot reads it.
TEST_F(PilotTest, LoadsTheSampleFigureAndItsSkinImage)
{
    const DataWriter writer(dirs.data());
    build_speeder_textures(writer);
    build_pilot(writer);
    const Pilot pilot("Pilot\\", "pilot");
    EXPECT_GT(pilot.batch_count(), 0u);
    const auto* texture = static_cast<const vlx::SimpleTexture*>(first_material(pilot).diffuse_texture);
    ASSERT_NE(texture, nullptr);
    auto* image = dynamic_cast<vlx::GeneralImageParser*>(texture->producer);
    ASSERT_NE(image, nullptr);
    // open() only succeeds if the image's locator points at the folder the builders wrote.
    EXPECT_NO_THROW(image->open()) << "the suit image is read from the pilot folder";
    image->close();
}

TEST_F(PilotTest, TheFolderMayEndWithOrWithoutItsBackslash)
{
    write_figure();
    // Both spellings must give the locator the same base, "Pilot\", so the skin image is found
    // either way.
    for (const char* folder : {"Pilot\\", "Pilot"}) {
        SCOPED_TRACE(folder);
        const Pilot pilot(folder, "pilot");
        EXPECT_EQ(pilot.name(), "pilot");
        // The skin image is read from the pilot folder.
        const vlx::FileArchiveLocator* locator = image_locator(pilot);
        ASSERT_NE(locator, nullptr);
        EXPECT_EQ(locator->base(), "Pilot\\");
    }
}

// A copy gets a new group and new materials, but each material keeps the prototype's texture
// pointer. Both copies here come straight from the prototype.
TEST_F(PilotTest, EveryCopyHasMaterialsOfItsOwn)
{
    write_figure();
    const Pilot prototype("Pilot\\", "pilot");
    Pilot copy(prototype);
    const Pilot other(prototype);
    EXPECT_TRUE(copy.is_copy());

    ASSERT_NE(copy.material_group, nullptr);
    EXPECT_NE(copy.material_group, prototype.material_group);
    EXPECT_NE(copy.material_group, other.material_group);
    ASSERT_EQ(copy.material_group->materials.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const vlx::Material& own = *copy.material_group->materials[i];
        const vlx::Material& source = *prototype.material_group->materials[i];
        EXPECT_NE(&own, &source);
        EXPECT_NE(&own, other.material_group->materials[i]);
        EXPECT_EQ(own.name(), source.name());
        EXPECT_EQ(own.blend_mode, source.blend_mode);
        EXPECT_EQ(own.color1[1], 0.5f);
        EXPECT_EQ(own.diffuse_texture, source.diffuse_texture);
    }
    // Batches are copied in equal number with the materials.
    EXPECT_EQ(copy.batches.size(), prototype.batches.size());

    // A speeder puts its pilot skin into its copy's first material.
    vlx::Texture* shared_skin = first_material(prototype).diffuse_texture;
    vlx::SimpleTexture skin;
    // The texture changes only through the copy's own material, so the prototype and the sibling
    // copy keep the shared skin.
    copy.material_group->materials[0]->diffuse_texture = &skin;
    EXPECT_EQ(first_material(copy).diffuse_texture, &skin);
    EXPECT_EQ(first_material(prototype).diffuse_texture, shared_skin);
    EXPECT_EQ(first_material(other).diffuse_texture, shared_skin);
}

// Materials of a copy are freed with it and never with the prototype. A copy of a copy is a third
// independent owner.
TEST_F(PilotTest, DeletingCopiesLeavesThePrototypeWhole)
{
    write_figure();
    const Pilot prototype("Pilot\\", "pilot");
    auto copy = std::make_unique<Pilot>(prototype);
    auto copy_of_copy = std::make_unique<Pilot>(*copy);
    EXPECT_NE(copy_of_copy->material_group, copy->material_group);
    copy.reset();
    // It is still readable after its source copy is gone, so it did not borrow the source copy's
    // materials.
    EXPECT_EQ(first_material(*copy_of_copy).name(), "suit");
    copy_of_copy.reset();

    // Still readable (the sanitizer build would object to a freed one).
    ASSERT_EQ(prototype.material_group->materials.size(), 2u);
    EXPECT_EQ(first_material(prototype).name(), "suit");
    EXPECT_EQ(prototype.material_group->materials[1]->name(), "visor");
    // A copy made after others died still clones intact materials.
    const Pilot later(prototype);
    EXPECT_EQ(first_material(later).name(), "suit");
}

TEST_F(PilotTest, AMissingFileIsReported)
{
    try {
        // No stream was written, so the constructor must throw this exact text before reading
        // anything.
        Pilot("Pilot\\", "pilot");
        ADD_FAILURE() << "no file";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Pilot::Pilot - Could not find model archive");
    }
}

// Each speeder copies the figure's group and puts its skin into the first
// material, so a figure without one is refused at once.
TEST_F(PilotTest, AFileWithoutAUsableFigureIsRefusedByName)
{
    // Each case holds a label, a factory that builds fresh objects for its stream, and a fragment
    // that the error text must contain.
    struct Case {
        const char* what;
        std::vector<vlx::PersistentObject*> (*objects)();
        const char* message;
    };
    // Streams without any model report "holds no model". A null group, an empty group or a null
    // first material reports "has no material". The last case shows that only the last model
    // counts, even when an earlier one has a full group.
    const Case cases[] = {
        {"no object", [] { return std::vector<vlx::PersistentObject*>{}; }, "holds no model"},
        {"no model",
         [] {
             vlx::Material* suit = material("suit", 0, nullptr);
             return std::vector<vlx::PersistentObject*>{suit, group({suit})};
         },
         "holds no model"},
        {"no group", [] { return std::vector<vlx::PersistentObject*>{model("pilot", nullptr)}; }, "has no material"},
        {"empty group",
         [] {
             vlx::MaterialGroup* empty = group({});
             return std::vector<vlx::PersistentObject*>{empty, model("pilot", empty)};
         },
         "has no material"},
        {"null first material",
         [] {
             vlx::Material* visor = material("visor", 0, nullptr);
             vlx::MaterialGroup* holed = group({nullptr, visor});
             return std::vector<vlx::PersistentObject*>{visor, holed, model("pilot", holed)};
         },
         "has no material"},
        {"the last model has none",
         [] {
             vlx::Material* suit = material("suit", 0, nullptr);
             vlx::MaterialGroup* full = group({suit});
             return std::vector<vlx::PersistentObject*>{suit, full, model("a", full), model("b", nullptr)};
         },
         "has no material"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case overwrites pilot.vexlor with its own objects.
        write_pilot(c.objects());
        try {
            Pilot("Pilot", "pilot");
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& error) {
            const std::string text = error.what();
            // rfind from position 0 returning 0 means the text starts with the prefix.
            EXPECT_EQ(text.rfind("Pilot::Pilot - ", 0), 0u) << text;
            EXPECT_NE(text.find("Pilot\\pilot.vexlor"), std::string::npos) << text;
            EXPECT_NE(text.find(c.message), std::string::npos) << text;
        }
    }
}

TEST_F(PilotTest, DamagedStreamsFailWithTheStreamsError)
{
    write_figure();
    const std::string good = test::read_file(data("pilot/pilot.vexlor"));
    // The cuts keep 2 bytes, half the stream and all but the last byte. Each is written beside the
    // good file as cut.vexlor.
    for (std::size_t length : {std::size_t(2), good.size() / 2, good.size() - 1}) {
        SCOPED_TRACE(length);
        test::write_file(data("pilot/cut.vexlor"), good.substr(0, length));
        // Every truncation has to surface as std::runtime_error from the stream, not as a crash or
        // a partial figure.
        EXPECT_THROW(Pilot("Pilot\\", "cut"), std::runtime_error);
    }
}

}  // namespace
