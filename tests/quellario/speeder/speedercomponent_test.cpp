/*
 * Tests that SpeederComponent loads a component file, checks its property block and variants, and
 * reports failures. SetUp runs the sample data tool, so each test can load the default catalogue
 * by the folder and file the game uses. write_stream and model let a test build its own small
 * stream under Speeders\Test and then load it. The tests cover the default components and the
 * parameters derived from them, copies, variant order and which variant carries the block, axis
 * turning, image locators, render method refresh, and the error messages for bad files.
 */
#include "quellario/speeder/speedercomponent.h"

#include "quellario/speeder/speederparameters.h"
#include "tools/mkdata/sampledata.h"
#include "vexlor/modelfixture.h"
#include "vexlor/snow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// One default component per kind. folder and file are passed to SpeederComponent in the game's
// backslash form, while written is the forward-slash path under the data directory that the test
// reads back. model and price are the values the file's property block must hold.
struct DefaultComponent {
    ComponentKind kind;
    const char* folder;
    const char* file;
    const char* model;
    float price;
    const char* written;  // where mkdata puts it
};

// Where the game looks for a new pilot's components.
const DefaultComponent defaults[] = {
    {component_body,   "Speeders\\Bodies",  "backpipe.vexlor",    "BACKPIPE",    70000.0f,  "speeders/bodies/backpipe.vexlor"},
    {component_engine, "Speeders\\Engines", "ox_ii.vexlor",       "OX II",       115000.0f, "speeders/engines/ox_ii.vexlor"},
    {component_cooler, "Speeders\\Coolers", "n2v20.vexlor",       "N2V20",       70000.0f,  "speeders/coolers/n2v20.vexlor"},
    {component_seat,   "Speeders\\Seats",   "steadysteel.vexlor", "STEADYSTEEL", 28000.0f,  "speeders/seats/steadysteel.vexlor"},
};

class Component : public test::RenderFixture {
protected:
    void SetUp() override
    {
        // The base SetUp runs first so that dirs is ready; the sample files are then written
        // before any test reads them.
        RenderFixture::SetUp();
        build_speeder_components(DataWriter(dirs.data()));
    }

    // Writes the objects as one stream to "Speeders\Test\<name>" in the data directory.
    void write_stream(const std::string& name, std::vector<vlx::PersistentObject*> objects)
    {
        // The objects are appended in the given order and saved as one stream into a byte buffer,
        // which is then written out as the file.
        vlx::ObjectDatabase stream;
        for (vlx::PersistentObject* object : objects)
            stream.append(object);
        std::vector<unsigned char> bytes;
        stream.save_content(*test::writer(bytes), nullptr);
        // The test folder is created before the write, so the first stream written into it can
        // land there.
        test::make_dirs(data("speeders/test"));
        test::write_file(data("speeders/test/" + name), std::string(bytes.begin(), bytes.end()));
    }

    // Builds a bare model whose properties text is the block SpeederComponent reads; the pointer
    // is handed to write_stream.
    static vlx::Model* model(const char* name, const char* properties = "", vlx::Vector3 position = {})
    {
        auto* m = new vlx::Model();
        m->set_name(name);
        m->properties = properties;
        m->position = position;
        return m;
    }
};

TEST_F(Component, LoadsTheSampleDefaults)
{
    for (const DefaultComponent& d : defaults) {
        SCOPED_TRACE(d.file);
        const std::string bytes = test::read_file(data(d.written));
        // The raw file must hold model="NAME" followed by CRLF and then price=, which is the
        // layout the data tool writes.
        EXPECT_NE(bytes.find(std::string("model=\"") + d.model + "\"\r\nprice="), std::string::npos);

        const SpeederComponent component(d.kind, d.folder, d.file);
        EXPECT_EQ(component.kind(), d.kind);
        // Each default has three variants whose names sort in level-of-detail order: a_lod0,
        // b_lod1, c_lod2.
        ASSERT_EQ(component.models().size(), 3u);
        EXPECT_EQ(component.models()[0]->name(), "a_lod0");
        EXPECT_EQ(component.models()[1]->name(), "b_lod1");
        EXPECT_EQ(component.models()[2]->name(), "c_lod2");
        EXPECT_EQ(component.string_property("model"), d.model);
        EXPECT_EQ(component.float_property("price"), d.price);
        for (const vlx::Model* variant : component.models()) {
            ASSERT_GE(variant->batch_count(), 1u);
            // Every batch of every variant must have been given the Gouraud chain.
            for (const vlx::RenderAtom& batch : variant->batches)
                EXPECT_EQ(batch.method, chain("Gouraud")) << variant->name();
        }
    }
}

TEST_F(Component, SampleDefaultsGiveADrivableSpeeder)
{
    std::vector<std::unique_ptr<SpeederComponent>> components;
    InstalledProperties installed{};
    for (const DefaultComponent& d : defaults) {
        // The components are held through unique_ptr so that the property addresses stored in
        // installed stay valid as the vector grows.
        components.push_back(std::make_unique<SpeederComponent>(d.kind, d.folder, d.file));
        installed[d.kind] = &components.back()->properties();
    }
    const SpeederParameters p = derive_parameters(installed);
    EXPECT_EQ(p.mass, 2000.0f);
    // A worked value: 6000000 / 20000 - 60 = 300 - 60 = 240.
    EXPECT_FLOAT_EQ(p.drag, 6000000.0f / 20000.0f - 60.0f);
    // 30 degrees is converted to radians with this factor, so the expected value is about
    // cos(0.5236), roughly 0.866.
    EXPECT_FLOAT_EQ(p.attach_zangle, std::cos(30.0f * 0.017453294f));
    EXPECT_FLOAT_EQ(p.yaw, 1.2f);
    EXPECT_FLOAT_EQ(p.attach_loss, 0.95f);
    EXPECT_FLOAT_EQ(p.booster_fill_speed, 60.0f);
    EXPECT_FLOAT_EQ(p.cooler_cool, 40.0f);
    EXPECT_FLOAT_EQ(p.cooler_stability, 0.8f);
    EXPECT_FLOAT_EQ(p.wall_heat, 0.0007f);
}

TEST_F(Component, CopiesOwnTheirModelsAndAnswerNoNames)
{
    const SpeederComponent catalogue(component_engine, "Speeders\\Engines", "ox_ii.vexlor");
    // The copy keeps the kind, the float properties and the variant names and material groups, but
    // it gets its own model objects. It also gets an empty locator base, and its string lookups
    // answer "NOT FOUND".
    const SpeederComponent copy(catalogue);
    EXPECT_EQ(copy.kind(), component_engine);
    EXPECT_EQ(copy.locator().base(), "");
    EXPECT_EQ(copy.string_property("model"), "NOT FOUND");
    EXPECT_EQ(catalogue.string_property("model"), "OX II");
    EXPECT_EQ(copy.properties().floats(), catalogue.properties().floats());
    ASSERT_EQ(copy.models().size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NE(copy.models()[i], catalogue.models()[i]);
        EXPECT_EQ(copy.models()[i]->name(), catalogue.models()[i]->name());
        EXPECT_EQ(copy.models()[i]->material_group, catalogue.models()[i]->material_group);
    }
    // A copy of a copy, so a speeder's own effects would be copied along.
    const SpeederComponent again(copy);
    EXPECT_EQ(again.models().size(), 3u);
    EXPECT_TRUE(again.effects().empty());
}

TEST_F(Component, VariantsFollowNameOrderAndTheFirstCarriesTheBlock)
{
    // The block stands on a model that sorts last; the first by name has none.
    write_stream("order.vexlor", {model("m2", "model=\"LITEX\"\r\nprice=1\r\n"), model("m0"), model("m1")});
    const SpeederComponent unnamed(component_seat, "Speeders\\Test", "order.vexlor");
    ASSERT_EQ(unnamed.models().size(), 3u);
    EXPECT_EQ(unnamed.models()[0]->name(), "m0");
    EXPECT_EQ(unnamed.models()[2]->name(), "m2");
    EXPECT_EQ(unnamed.string_property("model"), "NOT FOUND");
    EXPECT_EQ(unnamed.float_property("price"), 0.0f);

    // Here m0 carries the block, written with LF endings. The model name is found, and the
    // expected price is 25000 even though the block writes price=1.
    write_stream("named.vexlor", {model("m2"), model("m0", "model=\"LITEX\"\nprice=1\n")});
    const SpeederComponent named(component_seat, "Speeders\\Test", "named.vexlor");
    EXPECT_EQ(named.string_property("model"), "LITEX");
    EXPECT_EQ(named.float_property("price"), 25000.0f);

    write_stream("empty.vexlor", {});
    // An empty stream loads without throwing: there are no variants and no model name.
    const SpeederComponent empty(component_seat, "Speeders\\Test", "empty.vexlor");
    EXPECT_TRUE(empty.models().empty());
    EXPECT_EQ(empty.string_property("model"), "NOT FOUND");
}

TEST_F(Component, TurnsModelsAndEffectsIntoTheGamesAxes)
{
    auto* snow = new vlx::SnowParticleSystem();
    snow->set_name("fx");
    snow->position = {1.0f, 2.0f, 3.0f};
    // The model at (1, 2, 3) is expected at (2, 3, 1): the old y becomes x, the old z becomes y
    // and the old x becomes z.
    write_stream("axes.vexlor", {model("m", "", {1.0f, 2.0f, 3.0f}), snow});
    const SpeederComponent component(component_body, "Speeders\\Test", "axes.vexlor");

    vlx::Model* turned = component.models().front();
    EXPECT_NEAR(turned->position.x, 2.0f, 0.01f);
    EXPECT_NEAR(turned->position.y, 3.0f, 0.01f);
    EXPECT_NEAR(turned->position.z, 1.0f, 0.01f);
    // After the turn the model must be marked stale.
    EXPECT_TRUE(turned->is_stale());
    // The local x axis now points along the game's z.
    EXPECT_NEAR(turned->local_matrix(0, 2), 1.0f, 0.01f);
    EXPECT_TRUE(component.effects().empty()) << "the file's particle systems are no effects of the component";
}

TEST_F(Component, ImagesAreReadFromTheComponentsFolder)
{
    auto* image = new vlx::GeneralImageParser("paint");
    auto* texture = new vlx::SimpleTexture(image);
    auto* material = new vlx::Material();
    material->diffuse_texture = texture;
    auto* group = new vlx::MaterialGroup();
    group->materials = {material};
    vlx::Model* painted = model("m");
    painted->material_group = group;
    write_stream("painted.vexlor", {image, texture, material, group, painted});
    const SpeederComponent component(component_body, "Speeders\\Test", "painted.vexlor");

    const vlx::Material* loaded = component.models().front()->material_group->materials.at(0);
    // The texture's producer must be the image parser, and that parser must read through the
    // component's own locator. The locator's base is the folder with a trailing backslash.
    auto* parser = dynamic_cast<vlx::GeneralImageParser*>(static_cast<vlx::SimpleTexture*>(loaded->diffuse_texture)->producer);
    ASSERT_NE(parser, nullptr);
    EXPECT_EQ(parser->locator(), &component.locator());
    EXPECT_EQ(component.locator().base(), "Speeders\\Test\\");
}

TEST_F(Component, RefreshSkipsBatchesOutsideTheirGroup)
{
    SpeederComponent component(component_cooler, "Speeders\\Coolers", "n2v20.vexlor");
    vlx::Model* variant = component.models().front();
    vlx::RenderMethod* other = chain("Diffuse");
    // The material count is the first index past the group. The loop also tries -1 and 1 << 30
    // (1073741824).
    const auto past_group = std::int32_t(variant->material_group->materials.size());
    for (std::int32_t index : {past_group, -1, 1 << 30}) {
        SCOPED_TRACE(index);
        variant->material_indices[0] = index;
        variant->batches[0].method = other;
        // For each out-of-range index the batch keeps the Diffuse chain set just before, so
        // refresh leaves it alone.
        component.refresh_render_methods();
        EXPECT_EQ(variant->batches[0].method, other);
    }
    // With a valid index, refresh puts back the Gouraud chain.
    variant->material_indices[0] = 0;
    component.refresh_render_methods();
    EXPECT_EQ(variant->batches[0].method, chain("Gouraud"));
}

TEST_F(Component, BadFilesNameTheFile)
{
    try {
        // A missing file must throw runtime_error, and the message names the file.
        SpeederComponent(component_body, "Speeders\\Bodies", "nothing.vexlor");
        ADD_FAILURE() << "no file";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "SpeederComponent::SpeederComponent - Could not find nothing.vexlor");
    }

    // This block gives mass a nan value, which must be rejected.
    write_stream("nan.vexlor", {model("m", "model=\"X\"\r\nmass=nan\r\n")});
    const std::string good = test::read_file(data("speeders/bodies/backpipe.vexlor"));
    // Truncated copies of a good file are written at 0 bytes, 3 bytes, half the length and one
    // byte short of the full length.
    for (std::size_t length : {std::size_t(0), std::size_t(3), good.size() / 2, good.size() - 1})
        test::write_file(data("speeders/test/cut" + std::to_string(length) + ".vexlor"), good.substr(0, length));

    for (const std::string& file : std::vector<std::string>{"nan.vexlor", "cut0.vexlor", "cut3.vexlor",
                                    "cut" + std::to_string(good.size() / 2) + ".vexlor",
                                    "cut" + std::to_string(good.size() - 1) + ".vexlor"}) {
        SCOPED_TRACE(file);
        try {
            SpeederComponent(component_body, "Speeders\\Test", file);
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& error) {
            // Each failure's message must contain the file name, whatever the cause.
            EXPECT_NE(std::string(error.what()).find(file), std::string::npos) << error.what();
        }
    }
}

}  // namespace
