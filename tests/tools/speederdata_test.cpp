// The speeder data that mkdata writes loads back through the engine, from the
// folders the game reads them from, and holds what the game's catalogue,
// speeders, pilot figure and explosion take from it.
#include "streamquery.h"
#include "support/sampledatadir.h"
#include "support/sampledatasuite.h"
#include "support/testsupport.h"
#include "tools/mkdata/meshbuilder.h"
#include "tools/mkdata/newpilotcomponents.h"
#include "tools/mkdata/sampledata.h"
#include "tools/mkdata/shopcomponents.h"
#include "tools/mkdata/speederimages.h"
#include "tools/mkdata/speedermaterials.h"

#include "platform/nxqutils.h"
#include "quellario/speeder/componentproperties.h"
#include "vexlor/archivelocator.h"
#include "vexlor/ddsimageparser.h"
#include "vexlor/engine.h"
#include "vexlor/engineclasses.h"
#include "vexlor/geometry.h"
#include "vexlor/halo.h"
#include "vexlor/imageparser.h"
#include "vexlor/light.h"
#include "vexlor/material.h"
#include "vexlor/model.h"
#include "vexlor/objectdatabase.h"
#include "vexlor/snow.h"
#include "vexlor/sound.h"
#include "vexlor/sound3d.h"
#include "vexlor/soundparser.h"
#include "vexlor/texture.h"
#include "vexlor/vertexanimation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Where the game looks for each component kind, in kind order.
const char* const component_folders[] = {"Speeders\\Bodies\\", "Speeders\\Engines\\", "Speeders\\Coolers\\",
                                         "Speeders\\Seats\\"};

// One stream of the data directory, opened as the game opens it: through a
// locator over the game's folder name, its parsers reading from that folder.
class Stream {
public:
    // A file the locator cannot find throws runtime_error, which gtest reports as a failure of the
    // test. Parsers exist only after the load, so they are pointed at the locator afterwards. That
    // way each image and sound opens its file from the same game folder as the stream.
    Stream(const std::string& folder, const std::string& file) : _locator(folder)
    {
        std::unique_ptr<vlx::Archive> archive = _locator.find(file);
        if (!archive)
            throw std::runtime_error("no " + folder + file);
        _objects.load_content(*archive, nullptr);
        // Each parser keeps a pointer to _locator, so it must not be used after this Stream is
        // gone.
        for (vlx::GeneralImageParser* parser : all<vlx::GeneralImageParser>())
            parser->set_locator(&_locator);
        for (vlx::GeneralSoundParser* parser : all<vlx::GeneralSoundParser>())
            parser->set_locator(&_locator);
    }

    template <class T>
    std::vector<T*> all() const
    {
        return test::all_of<T>(_objects);
    }

    template <class T>
    T* named(const std::string& name) const
    {
        return test::named_in<T>(_objects, name);
    }

private:
    // _locator is declared before _objects, so it is destroyed after them, and the parsers
    // pointing at it are destroyed first.
    vlx::FileArchiveLocator _locator;
    vlx::ObjectDatabase _objects;
};

// The triangles a model draws, batch by batch, with the batch's material.
struct Triangle {
    vlx::Vector3 corner[3];
    std::int32_t material;
};

// Each batch must use a NormalManagingGP for vertex stream 0 and a TopologyIP for its indices. A
// batch that does not is reported and skipped, and that is why callers compare triangle counts.
std::vector<Triangle> triangles(const vlx::Model& model)
{
    std::vector<Triangle> out;
    for (std::size_t b = 0; b < model.batch_count(); ++b) {
        const vlx::RenderAtom& atom = model.batches[b];
        const auto* vertices = dynamic_cast<const vlx::NormalManagingGP*>(atom.streams.at(0));
        const auto* indices = dynamic_cast<const vlx::TopologyIP*>(atom.indices);
        if (vertices == nullptr || indices == nullptr) {
            ADD_FAILURE() << model.name() << " batch " << b << " is no generated-normal mesh";
            continue;
        }
        // Every generated mesh must carry texture coordinates in addition to positions.
        EXPECT_GE(vertices->geometry->find_channel(vlx::ChannelUsage::TEXCOORD0), 0) << model.name();
        const std::uint8_t* positions = vertices->geometry->channel_data(0);
        for (std::int32_t t = 0; t < atom.primitive_count; ++t) {
            // Every triangle of a batch takes that batch's material index.
            Triangle triangle{{}, model.material_indices[b]};
            for (int k = 0; k < 3; ++k) {
                // Triangle t, corner k of a batch reads index slot first_index + 3t + k. For
                // example, first_index 30, t = 2 and k = 1 give slot 37. at() throws if the slot
                // is past the index list.
                const std::uint16_t index = indices->topology->indices.at(std::size_t(atom.first_index + 3 * t + k));
                float p[3];
                // Channel 0 is read as tightly packed positions of 12 bytes (three floats) each,
                // so vertex 5 starts at byte 60.
                std::memcpy(p, positions + 12 * std::size_t(index), sizeof p);
                triangle.corner[k] = {p[0], p[1], p[2]};
            }
            out.push_back(triangle);
        }
    }
    return out;
}

// Positive when the faces of closed solids are wound counter-clockwise
// seen from outside, as back-face culling needs.
float enclosed_volume(const std::vector<Triangle>& mesh)
{
    // Each face adds the signed volume of the tetrahedron it forms with the origin, a·(b×c)/6. For
    // the face (1,0,0), (0,1,0), (0,0,1) the cross product is (1,0,0), so it adds 1/6. Over a
    // closed mesh the sum does not depend on the origin, and it changes sign when every face is
    // wound the other way.
    float volume = 0.0f;
    for (const Triangle& t : mesh)
        volume += vlx::dot(t.corner[0], vlx::cross(t.corner[1], t.corner[2])) / 6.0f;
    return volume;
}

// What every drawn model needs: a light set with a far light, bounds that
// hold its vertices, material indices inside the base group, outward faces.
void expect_drawable(const vlx::Model& model, std::size_t group_size)
{
    // Every failure below is tagged with the model's name.
    SCOPED_TRACE(model.name());
    // An ASSERT inside a void helper returns only from the helper, so the calling test goes on to
    // its next check.
    ASSERT_NE(model.light_set, nullptr) << "a model without a light set is not drawn";
    ASSERT_FALSE(model.light_set->lights.empty());
    // The first light of the set is the far one, with a range of at least 1e6.
    EXPECT_GE(model.light_set->lights.front()->range, 1.0e6f);
    ASSERT_NE(model.material_group, nullptr);
    EXPECT_EQ(model.material_group->materials.size(), group_size);
    ASSERT_GT(model.batch_count(), 0u);
    // Material indices select entries of the model's group, so each must lie in [0, group_size).
    for (std::int32_t index : model.material_indices) {
        EXPECT_GE(index, 0);
        EXPECT_LT(std::size_t(index), group_size);
    }
    const std::vector<Triangle> mesh = triangles(model);
    // A positive volume means that the faces, taken together, are wound outwards.
    EXPECT_GT(enclosed_volume(mesh), 0.0f);
    const vlx::Bounds& b = model.bounds;
    for (const Triangle& t : mesh)
        for (const vlx::Vector3& p : t.corner) {
            // The radius is measured from the model's origin. The factor 1.0001 allows for
            // rounding in length() on corners that lie exactly on the sphere.
            EXPECT_TRUE(p.x >= b.min.x && p.y >= b.min.y && p.z >= b.min.z && p.x <= b.max.x && p.y <= b.max.y &&
                        p.z <= b.max.z && vlx::length(p) <= b.radius * 1.0001f)
                << p.x << " " << p.y << " " << p.z << " outside the bounds";
        }
}

// Each '\n' becomes "\r\n" and every other character is kept, so "a\nb" turns into "a\r\nb".
std::string crlf(const std::string& text)
{
    std::string out;
    for (char c : text)
        out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

// The keys of a block of lines "key=value\n", in order.
std::vector<std::string> keys_of(const std::string& block)
{
    std::vector<std::string> keys;
    std::size_t start = 0;
    // For "price=5\nspeed=3\n" this gives {"price", "speed"}. Text after the last newline is not
    // read.
    for (std::size_t end; (end = block.find('\n', start)) != std::string::npos; start = end + 1)
        keys.push_back(block.substr(start, block.find('=', start) - start));
    return keys;
}

// The sample data is set up once before the suite's first test and torn down after its last test,
// so every test reads the same directory.
class SpeederData : public test::SampleDataSuite {
protected:
    static void SetUpTestSuite() { set_up_sample_data("speederdata_tests"); }
    static void TearDownTestSuite() { tear_down_sample_data(); }

    // The files of a folder below the data directory with this extension, in byte order.
    static std::vector<std::string> listing(const std::string& folder, const std::string& extension)
    {
        std::vector<std::string> names;
        // directory_iterator yields entries in no fixed order, hence the sort. extension()
        // includes the dot, as in ".vexlor".
        for (const fs::directory_entry& entry : fs::directory_iterator(data(folder)))
            if (entry.path().extension() == extension)
                names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(SpeederData, ComponentsHaveThreeCoarseningVariantsInTheSpeedersFrame)
{
    // Kind indexes both new_pilot_components and component_folders. Files are listed in the data
    // folder but opened through the game's folder name for the same kind.
    for (std::size_t kind = 0; kind < 4; ++kind) {
        const std::string folder = new_pilot_components[kind].folder;
        for (const std::string& file : listing(folder, ".vexlor")) {
            SCOPED_TRACE(folder + "/" + file);
            const Stream stream(component_folders[kind], file);
            std::vector<vlx::Model*> models = stream.all<vlx::Model>();
            // The stream's order is not relied on. Sorting by name puts a_lod0, b_lod1 and c_lod2
            // in order from finest to coarsest.
            std::sort(models.begin(), models.end(),
                      [](const vlx::Model* a, const vlx::Model* b) { return a->name() < b->name(); });
            ASSERT_EQ(models.size(), 3u);
            EXPECT_EQ(models[0]->name(), "a_lod0");
            EXPECT_EQ(models[1]->name(), "b_lod1");
            EXPECT_EQ(models[2]->name(), "c_lod2");

            // SIZE_MAX lets the first variant pass. After that each variant needs strictly fewer
            // triangles than the one before, for example 400, then 180, then 60.
            std::size_t coarser = SIZE_MAX;
            for (const vlx::Model* model : models) {
                expect_drawable(*model, base_material_count);
                const std::vector<Triangle> mesh = triangles(*model);
                EXPECT_LT(mesh.size(), coarser) << model->name() << " is no coarser than the variant before";
                coarser = mesh.size();
                // Nose to exhaust, at most 150 cm wide, from below the hull to above the pilot.
                EXPECT_GE(model->bounds.min.x, -180.0f);
                EXPECT_LE(model->bounds.max.x, 160.0f);
                EXPECT_GE(model->bounds.min.y, -75.0f);
                EXPECT_LE(model->bounds.max.y, 75.0f);
                EXPECT_GE(model->bounds.min.z, -40.0f);
                EXPECT_LE(model->bounds.max.z, 120.0f);
            }

            // Every part shows the skin; the body has its canopy, the engine its glowing exhaust.
            std::set<std::int32_t> used;
            // Material use is checked on the finest variant only.
            for (const Triangle& t : triangles(*models[0]))
                used.insert(t.material);
            // The skin is either of the two colour materials, Chrome-color or No-chrome-color.
            // They are the first two materials of the shared group.
            EXPECT_TRUE(used.count(material_chrome_colour) || used.count(material_no_chrome_colour));
            // Kind 0 is the bodies folder and kind 1 the engines folder, following the order of
            // component_folders.
            if (kind == 0) {
                EXPECT_EQ(used.count(material_glass), 1u);
            } else if (kind == 1) {
                EXPECT_EQ(used.count(material_glow), 1u);
            }

            ASSERT_NE(models[0]->material_group, nullptr);
            // The first base_material_count materials must carry the base materials' names in the
            // same order.
            for (std::size_t i = 0; i < base_material_count; ++i)
                EXPECT_EQ(models[0]->material_group->materials.at(i)->name(), base_materials[i].name);
        }
    }
}

TEST_F(SpeederData, TheDefaultSortsFirstAndEveryBlockNamesItsModelBeforeThePrice)
{
    for (std::size_t kind = 0; kind < 4; ++kind) {
        const NewPilotComponent& standard = new_pilot_components[kind];
        SCOPED_TRACE(standard.folder);
        // The expected components are the standard one plus every shop component in the same
        // folder, three in all.
        std::vector<const NewPilotComponent*> expected{&standard};
        for (const NewPilotComponent& extra : shop_components)
            if (std::string(extra.folder) == standard.folder)
                expected.push_back(&extra);
        ASSERT_EQ(expected.size(), 3u);

        const std::vector<std::string> files = listing(standard.folder, ".vexlor");
        // The folder must hold one file per expected component and no others.
        ASSERT_EQ(files.size(), expected.size());
        std::vector<std::string> models;
        for (const std::string& file : files) {
            const Stream stream(component_folders[kind], file);
            const vlx::Model* first = stream.named<vlx::Model>("a_lod0");
            ASSERT_NE(first, nullptr) << file;
            const std::string& block = first->properties;
            // Seven is the length of model=", so the search for the closing quote starts just past
            // the opening one. For model="X" the quote is at 8, and substr(7, 1) gives X.
            const std::size_t quote = block.find('"', 7);
            // rfind with a start position of 0 tests whether the block starts with the prefix.
            ASSERT_EQ(block.rfind("model=\"", 0), 0u) << block;
            ASSERT_NE(quote, std::string::npos);
            models.push_back(block.substr(7, quote - 7));
            const auto data = std::find_if(expected.begin(), expected.end(),
                                           [&](const NewPilotComponent* c) { return models.back() == c->model; });
            ASSERT_NE(data, expected.end()) << models.back();
            // The whole block must be exactly the model line followed by that component's
            // properties, all with CRLF line ends.
            EXPECT_EQ(block, crlf("model=\"" + models.back() + "\"\n" + (*data)->properties)) << file;
        }
        // Files are listed in byte order, so the standard component's file has to sort first.
        EXPECT_EQ(models.front(), standard.model) << "the first catalogue component is a new pilot's";
        EXPECT_EQ(std::set<std::string>(models.begin(), models.end()),
                  std::set<std::string>({expected[0]->model, expected[1]->model, expected[2]->model}));
    }
}

TEST_F(SpeederData, ShopComponentsChangeOnlyValuesOfTheirDefault)
{
    std::set<std::string> names;
    for (const NewPilotComponent& extra : shop_components) {
        SCOPED_TRACE(extra.model);
        // A shop component's default is the new pilot's component that shares its folder.
        const auto standard =
            std::find_if(new_pilot_components.begin(), new_pilot_components.end(),
                         [&](const NewPilotComponent& c) { return std::string(c.folder) == extra.folder; });
        ASSERT_NE(standard, new_pilot_components.end());
        // Keys must appear in the same order as the default's, but the values must differ
        // somewhere.
        EXPECT_EQ(keys_of(extra.properties), keys_of(standard->properties));
        EXPECT_NE(std::string(extra.properties), standard->properties);
        EXPECT_TRUE(names.insert(extra.model).second) << "twice";
        const std::string model = extra.model;
        EXPECT_TRUE(std::none_of(model.begin(), model.end(),
                                 [](char c) { return std::islower(static_cast<unsigned char>(c)) != 0; }));
        // A row of the price table, whose price the "price" line repeats.
        const auto known = std::find_if(model_price_table.begin(), model_price_table.end(),
                                        [&](const ModelPrice& row) { return model == row.model; });
        ASSERT_NE(known, model_price_table.end()) << "not in the price table";
        // The properties must begin with the price line. int() truncates, so a table price of
        // 1499.9 would be written as price=1499.
        EXPECT_EQ(std::string(extra.properties).rfind("price=" + std::to_string(int(known->price)) + "\n", 0), 0u);
    }
}

// A run over an older data directory: a component file of a name no
// longer written goes (the game would list it), anything else stays.
TEST_F(SpeederData, ARunOverOldDataLeavesNoComponentOfAnOldName)
{
    const test::TempDir old("old");
    const DataWriter writer(old.path());
    writer.make_dir("speeders/engines");
    writer.write_bytes("speeders/engines/pulsar_v.vexlor", "an engine of an earlier catalogue");
    writer.write_bytes("speeders/engines/readme.txt", "not a component");
    // pulsar_v.vexlor is not one of the current names, so the build removes it. readme.txt is not
    // a .vexlor file, so it stays.
    build_speeder_components(writer);

    std::vector<std::string> engines;
    for (const fs::directory_entry& entry : fs::directory_iterator(old / "speeders/engines"))
        engines.push_back(entry.path().filename().string());
    std::sort(engines.begin(), engines.end());
    std::vector<std::string> expected{"readme.txt", "ox_ii.vexlor"};
    // Each shop engine's file name is its model name with spaces changed to underscores and
    // letters lowercased, so "Ab C" becomes ab_c.vexlor.
    for (const NewPilotComponent& extra : shop_components)
        if (std::string(extra.folder) == "speeders/engines") {
            std::string file = extra.model;
            std::replace(file.begin(), file.end(), ' ', '_');
            std::transform(file.begin(), file.end(), file.begin(),
                           [](char c) { return char(std::tolower(static_cast<unsigned char>(c))); });
            expected.push_back(file + ".vexlor");
        }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(engines, expected);
}

TEST_F(SpeederData, SharedFileHoldsWhatEverySpeederCopies)
{
    const Stream shared("Speeders\\Shared\\", "shared.vexlor");

    const std::vector<vlx::MaterialGroup*> groups = shared.all<vlx::MaterialGroup>();
    ASSERT_EQ(groups.size(), 1u);
    const std::vector<vlx::Material*>& materials = groups.front()->materials;
    // The group holds eight materials, and the first two are the skin colours.
    ASSERT_EQ(materials.size(), 8u);
    EXPECT_EQ(materials[0]->name(), "Material:Chrome-color");
    EXPECT_EQ(materials[1]->name(), "Material:No-chrome-color");
    for (const vlx::Material* material : materials) {
        SCOPED_TRACE(material->name());
        EXPECT_NE(material->diffuse_texture, nullptr);
    }
    // The placeholder material is alpha-blended with an opacity strictly between 0.2 and 0.6.
    EXPECT_EQ(materials[material_placeholder]->blend_mode, vlx::Material::kAlphaBlend);
    EXPECT_GT(materials[material_placeholder]->opacity, 0.2f);
    EXPECT_LT(materials[material_placeholder]->opacity, 0.6f);

    // Every image is a plain name that the folder holds.
    for (vlx::GeneralImageParser* image : shared.all<vlx::GeneralImageParser>()) {
        SCOPED_TRACE(image->image_name());
        // A name with no slash or backslash can only resolve in the stream's own folder through
        // the locator. open() throwing means that the file was not found or not read.
        EXPECT_EQ(image->image_name().find_first_of("/\\"), std::string::npos);
        EXPECT_NO_THROW(image->open());
        image->close();
    }

    // Engine trails and halo at the exhaust, behind the speeder; cooler bursts at its sides.
    for (const char* name : {"fast_enginefx", "slow_enginefx"}) {
        const vlx::SnowParticleSystem* trail = shared.named<vlx::SnowParticleSystem>(name);
        ASSERT_NE(trail, nullptr) << name;
        EXPECT_GT(trail->position.z, 150.0f) << name;
        EXPECT_GT(trail->mean_z_velocity, 0.0f) << name << " blows to the rear";
    }
    const std::vector<vlx::Halo*> halos = shared.all<vlx::Halo>();
    ASSERT_EQ(halos.size(), 1u);
    EXPECT_NE(halos.front()->texture, nullptr);
    EXPECT_GT(halos.front()->size, 0.0f);
    std::vector<float> cooler_sides;
    // This compares the first nine characters of the name, so any name that starts with cooler_fx
    // counts. Exactly two such systems must exist, at x = -80 and x = 80.
    for (const vlx::SnowParticleSystem* system : shared.all<vlx::SnowParticleSystem>())
        if (system->name().compare(0, 9, "cooler_fx") == 0)
            cooler_sides.push_back(system->position.x);
    std::sort(cooler_sides.begin(), cooler_sides.end());
    EXPECT_EQ(cooler_sides, (std::vector<float>{-80.0f, 80.0f}));
    EXPECT_EQ(shared.all<vlx::Light>().size(), 1u);

    // The three prototype sounds, each over its clip in the same folder.
    const std::map<std::string, std::string> sounds{
        {"SpeedSound1", "speed_2.wav"}, {"SpeedSound2", "speed_3.wav"}, {"ExplosionSound", "explosion.wav"}};
    for (const auto& [name, file] : sounds) {
        SCOPED_TRACE(name);
        const vlx::SoundObject3D* object = shared.named<vlx::SoundObject3D>(name);
        ASSERT_NE(object, nullptr);
        ASSERT_NE(object->sound(), nullptr);
        // The sound must be produced by a parser that names its clip, and that clip must exist on
        // disk in the shared folder.
        const auto* parser = dynamic_cast<const vlx::GeneralSoundParser*>(object->sound()->producer());
        ASSERT_NE(parser, nullptr);
        EXPECT_EQ(parser->file_name(), file);
        EXPECT_TRUE(test::file_exists(data("speeders/shared/" + file)));
    }
}

// The canopy's image is a DXT5 DDS with its chain down to 1 x 1, read
// through the glass material as the game reads it: every level in the
// stored format (a device with block compression) and level 0 decoded (one
// without), its glass tinted and partly see-through.
TEST_F(SpeederData, CanopyGlassIsADxt5DdsThroughItsMaterial)
{
    EXPECT_TRUE(test::file_exists(data("speeders/shared/glass.dds")));
    EXPECT_FALSE(test::file_exists(data("speeders/shared/glass.tga")));
    const Stream shared("Speeders\\Shared\\", "shared.vexlor");
    const vlx::Material* glass = shared.named<vlx::Material>(base_materials[material_glass].name);
    ASSERT_NE(glass, nullptr);
    auto* texture = dynamic_cast<vlx::SimpleTexture*>(glass->diffuse_texture);
    ASSERT_NE(texture, nullptr);
    auto* image = dynamic_cast<vlx::GeneralImageParser*>(texture->producer);
    ASSERT_NE(image, nullptr);
    image->open();
    // After open(), current_parser() gives the format-specific parser that was chosen, which must
    // be the DDS one.
    auto* dds = dynamic_cast<vlx::DDSImageParser*>(image->current_parser());
    ASSERT_NE(dds, nullptr);
    vlx::ImageInfo info;
    image->get_info(info);
    ASSERT_EQ(info.format, vlx::DXT5);
    ASSERT_EQ(info.width, 32);
    ASSERT_EQ(info.height, 32);
    // A 32 × 32 chain halves down to 1 × 1 in six levels: 32, 16, 8, 4, 2 and 1.
    EXPECT_EQ(dds->level_sizes().size(), 6u);
    // The loop reads sides 32 through 1. Halving 1 gives 0, which ends it.
    for (std::int32_t side = 32; side >= 1; side /= 2) {
        std::vector<std::uint8_t> blocks(vlx::image_bytes(vlx::DXT5, side, side));
        EXPECT_NO_THROW(image->read_level(blocks.data(), {vlx::DXT5, side, side})) << side;
    }
    std::vector<std::uint8_t> argb(32 * 32 * 4);
    // Level 0 is decoded to A8R8G8B8, which is 32 × 32 × 4 bytes.
    image->read_level(argb.data(), {vlx::A8R8G8B8, 32, 32});
    image->close();
    std::set<std::uint8_t> alphas;
    std::size_t bluish = 0;
    for (std::size_t i = 0; i < argb.size(); i += 4) {
        alphas.insert(argb[i + 3]);
        // The bytes of each pixel are read in memory order blue, green, red, alpha. The count
        // therefore holds the pixels whose blue is at least their red.
        bluish += argb[i] >= argb[i + 2] ? 1 : 0;
    }
    EXPECT_EQ(bluish, argb.size() / 4);
    // The set is sorted, so begin() holds the smallest alpha and rbegin() the largest.
    EXPECT_GE(*alphas.begin(), 0x70);
    EXPECT_LE(*alphas.rbegin(), 0xD0);
    EXPECT_GE(alphas.size(), 2u) << "the glint stands out";
}

// Every particle system the speeders show keeps enough particles for its
// rate and lifetime, so that it never runs dry while it emits.
TEST_F(SpeederData, ParticlePoolsHoldEveryLiveParticle)
{
    const Stream shared("Speeders\\Shared\\", "shared.vexlor");
    const Stream explosion("FX\\Explosion\\", "Explosion.vexlor");
    std::vector<vlx::SnowParticleSystem*> systems = shared.all<vlx::SnowParticleSystem>();
    for (vlx::SnowParticleSystem* system : explosion.all<vlx::SnowParticleSystem>())
        systems.push_back(system);
    // The six systems are the shared file's systems together with the explosion's.
    EXPECT_EQ(systems.size(), 6u);
    for (const vlx::SnowParticleSystem* system : systems) {
        SCOPED_TRACE(system->name());
        // A system emitting 40 particles a second that live 1.5 seconds each keeps 60 alive at
        // once, so its capacity must be at least 60.
        EXPECT_GE(float(system->capacity()), system->emission_rate * system->lifetime);
        EXPECT_NE(system->texture, nullptr);
        EXPECT_NE(system->animation, nullptr);
    }
}

TEST_F(SpeederData, ExplosionIsABrightBurstAndSlowerSmoke)
{
    const Stream explosion("FX\\Explosion\\", "Explosion.vexlor");
    const vlx::SnowParticleSystem* burst = explosion.named<vlx::SnowParticleSystem>("Snow01");
    const vlx::SnowParticleSystem* smoke = explosion.named<vlx::SnowParticleSystem>("Snow02");
    ASSERT_TRUE(burst && smoke);
    EXPECT_EQ(burst->blend_mode, 2) << "added to the scene";
    EXPECT_NE(smoke->blend_mode, 2);
    EXPECT_GT(burst->emission_rate, smoke->emission_rate);
    EXPECT_LT(burst->lifetime, smoke->lifetime);
    EXPECT_LE(smoke->lifetime, 2.0f) << "gone when the explosion ends";
    // Brightness is the sum of red, green and blue in the first frame of the system's colour
    // animation.
    auto brightness = [](const vlx::SnowParticleSystem& system) {
        const float* colour = system.animation->frames.front().color;
        return colour[0] + colour[1] + colour[2];
    };
    EXPECT_GT(brightness(*burst), 1.5f * brightness(*smoke));
    for (vlx::GeneralImageParser* image : explosion.all<vlx::GeneralImageParser>()) {
        SCOPED_TRACE(image->image_name());
        EXPECT_NO_THROW(image->open());
        image->close();
    }
}

TEST_F(SpeederData, PilotSitsOnTheSeatInItsSkin)
{
    const Stream pilot("Pilot\\", "pilot.vexlor");
    const std::vector<vlx::Model*> models = pilot.all<vlx::Model>();
    ASSERT_FALSE(models.empty());
    const vlx::Model& figure = *models.back();  // the game takes the last
    ASSERT_NE(figure.material_group, nullptr);
    // The group size is taken from the figure's own group. The check that matters here is that
    // every material index lies within that group.
    expect_drawable(figure, figure.material_group->materials.size());
    const vlx::Material* suit = figure.material_group->materials.at(0);
    ASSERT_NE(suit->diffuse_texture, nullptr) << "the pilot skin goes into the first material";
    for (vlx::GeneralImageParser* image : pilot.all<vlx::GeneralImageParser>()) {
        SCOPED_TRACE(image->image_name());
        EXPECT_NO_THROW(image->open());
        image->close();
    }
    // Seated at (0, 0, 40): the hips there, the head above, within the speeder.
    const vlx::Bounds& b = figure.bounds;
    EXPECT_LT(b.min.z, 40.0f);
    EXPECT_GT(b.max.z, 90.0f);
    EXPECT_LT(b.min.x, 0.0f);
    EXPECT_GT(b.max.x, 0.0f);
    EXPECT_GE(b.min.x, -180.0f);
    EXPECT_LE(b.max.x, 160.0f);
    // The figure is symmetric across y to within 0.01.
    EXPECT_NEAR(b.min.y, -b.max.y, 0.01f);
    EXPECT_LE(b.max.y, 75.0f);
}

TEST_F(SpeederData, SkinsAreDistinctPowerOfTwoImages)
{
    const struct {
        const char* folder;
        const char* game_folder;
        std::size_t at_least;
    } kinds[] = {{"skins/speeders", "Skins\\Speeders\\", 3}, {"skins/pilots", "Skins\\Pilots\\", 2}};
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.folder);
        const std::vector<std::string> files = listing(kind.folder, ".tga");
        EXPECT_GE(files.size(), kind.at_least);
        vlx::FileArchiveLocator locator(kind.game_folder);
        std::vector<std::array<float, 3>> averages;
        for (const std::string& file : files) {
            SCOPED_TRACE(file);
            // The parser is given the file name without its four-character extension, and it finds
            // the file through the locator.
            vlx::GeneralImageParser image(file.substr(0, file.size() - 4), &locator);
            image.open();
            vlx::ImageInfo info;
            image.get_info(info);
            EXPECT_GT(info.width, 0);
            // w & (w - 1) is zero only for powers of two (and zero, which the line above
            // excludes). For 64 it gives 64 & 63 = 0, but for 48 it gives 48 & 47 = 32.
            EXPECT_EQ(info.width & (info.width - 1), 0);
            EXPECT_EQ(info.height & (info.height - 1), 0);
            const vlx::ImageInfo request{vlx::A8R8G8B8, info.width, info.height};
            std::vector<std::uint8_t> pixels(std::size_t(info.width) * std::size_t(info.height) * 4);
            image.read_level(pixels.data(), request);
            image.close();
            std::array<float, 3> sum{};
            for (std::size_t i = 0; i < pixels.size(); i += 4)
                for (int c = 0; c < 3; ++c)
                    sum[std::size_t(c)] += pixels[i + std::size_t(c)] / float(pixels.size() / 4);
            averages.push_back(sum);
        }
        for (std::size_t i = 0; i < averages.size(); ++i)
            for (std::size_t j = i + 1; j < averages.size(); ++j) {
                float distance = 0.0f;
                for (int c = 0; c < 3; ++c)
                    distance += std::fabs(averages[i][std::size_t(c)] - averages[j][std::size_t(c)]);
                // The sum of absolute differences between two images' channel means must exceed 90
                // for every pair.
                EXPECT_GT(distance, 90.0f) << files[i] << " and " << files[j] << " look alike";
            }
    }
}

// A looped clip runs from its last sample into its first as smoothly as
// from any sample into the next, at full level at both ends.
TEST_F(SpeederData, LoopedSoundsHaveNoSeam)
{
    for (const char* file : {"speed_2.wav", "speed_3.wav", "wind.wav", "roll_loop.wav"}) {
        SCOPED_TRACE(file);
        const std::string bytes = test::read_file(data(std::string("speeders/shared/") + file));
        ASSERT_GT(bytes.size(), 44u);
        // In the canonical 44-byte RIFF header the data chunk's tag sits at offset 36 and the
        // samples begin at 44. A file with extra chunks fails this check.
        ASSERT_EQ(bytes.compare(36, 4, "data"), 0);
        // The samples are read as 16-bit values, and an odd trailing byte is dropped.
        std::vector<std::int16_t> samples((bytes.size() - 44) / 2);
        std::memcpy(samples.data(), bytes.data() + 44, samples.size() * 2);
        ASSERT_GT(samples.size(), 2000u);

        int largest_step = 0;
        for (std::size_t i = 1; i < samples.size(); ++i)
            largest_step = std::max(largest_step, std::abs(samples[i] - samples[i - 1]));
        // The wrap from last sample to first may step no further than any step inside the clip. If
        // the largest step is 300, then |first - last| must be at most 300.
        EXPECT_LE(std::abs(samples.front() - samples.back()), largest_step);

        // This is the RMS level of count samples starting at from.
        auto level = [&](std::size_t from, std::size_t count) {
            double sum = 0.0;
            for (std::size_t i = from; i < from + count; ++i)
                sum += double(samples[i]) * samples[i];
            return std::sqrt(sum / double(count));
        };
        const std::size_t edge = 1000;  // about 45 ms
        const double whole = level(0, samples.size());
        // The first and last 1000 samples must each have an RMS level above half that of the whole
        // clip.
        EXPECT_GT(level(0, edge), 0.5 * whole) << "fades in";
        EXPECT_GT(level(samples.size() - edge, edge), 0.5 * whole) << "fades out";
    }
}

// The solids the speeders are built of are closed and face outwards.
TEST_F(SpeederData, MeshSolidsAreClosedAndFaceOutwards)
{
    struct Case {
        const char* name;
        void (*build)(MeshBuilder& mesh);
        float volume;  // cm^3, 0: only positive
    };
    // The block is 20 × 40 × 60 = 48000. The turned box's value treats the three axes as
    // half-extents: 8 × 3√2 × 2√2 × 1 = 96.
    const Case cases[] = {
        {"block", [](MeshBuilder& m) { m.add_block(0, {-10, -20, -30}, {10, 20, 30}); }, 20.0f * 40.0f * 60.0f},
        {"turned box",
         [](MeshBuilder& m) { m.add_box(1, {5, 5, 5}, {3, 3, 0}, {-2, 2, 0}, {0, 0, 1}); },
         8.0f * 3.0f * std::sqrt(2.0f) * 2.0f * std::sqrt(2.0f) * 1.0f},
        {"square loft",
         [](MeshBuilder& m) { m.add_loft({{0, 10, -10, 10}, {50, 10, -10, 10}}, {0, 1, 2, 3, 4, 2.0f}); },
         50.0f * 200.0f},  // a square turned 45 degrees: half the 20 x 20 box
        {"round loft",
         [](MeshBuilder& m) {
             m.add_loft({{0, 4, 0, 8}, {20, 10, -6, 14}, {60, 10, -6, 14}}, {0, 0, 1, 1, 16, 2.0f, 30.0f});
         },
         0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeshBuilder mesh(4);
        c.build(mesh);
        vlx::ObjectDatabase stream;
        std::unique_ptr<vlx::Model> model(mesh.build(stream, c.name, nullptr, nullptr));
        const std::vector<Triangle> solid = triangles(*model);
        // The triangle counts match only if no batch was skipped as a non-generated mesh.
        ASSERT_EQ(solid.size(), mesh.triangle_count());

        // Closed: every edge is walked once each way.
        std::map<std::array<float, 6>, int> edges;
        for (const Triangle& t : solid)
            for (int k = 0; k < 3; ++k) {
                const vlx::Vector3 a = t.corner[k], b = t.corner[(k + 1) % 3];
                auto key = [](const vlx::Vector3& p, const vlx::Vector3& q) {
                    auto r = [](float v) { return std::round(v * 100.0f) / 100.0f; };
                    return std::array<float, 6>{r(p.x), r(p.y), r(p.z), r(q.x), r(q.y), r(q.z)};
                };
                ++edges[key(a, b)];
                --edges[key(b, a)];
            }
        for (const auto& [edge, balance] : edges)
            EXPECT_EQ(balance, 0) << "open edge at " << edge[0] << " " << edge[1] << " " << edge[2];

        const float volume = enclosed_volume(solid);
        // The tolerance is 0.1 % of the expected volume, so the block must come to 48000 ± 48.
        if (c.volume > 0.0f)
            EXPECT_NEAR(volume, c.volume, c.volume * 1e-3f);
        else
            EXPECT_GT(volume, 0.0f);
        EXPECT_GT(model->bounds.radius, 0.0f);
    }
}

}  // namespace
