// The head-up display data that mkdata writes loads back through the engine,
// from the folders the game reads it from, and holds what the display, its
// radar and the nose cone take from it: a model for every icon rule with a
// first batch an icon can redraw, a layout inside the display's 640 x 480
// space, a swaying controller, the radar images, the nose cone's parent,
// wedge and camera, and an I icon box on the first track.
#include "streamquery.h"
#include "support/sampledatadir.h"
#include "support/sampledatasuite.h"
#include "support/testsupport.h"

#include "platform/nxqutils.h"
#include "vexlor/archivelocator.h"
#include "vexlor/camera.h"
#include "vexlor/controller.h"
#include "vexlor/engine.h"
#include "vexlor/engineclasses.h"
#include "vexlor/geometry.h"
#include "vexlor/imageparser.h"
#include "vexlor/material.h"
#include "vexlor/model.h"
#include "vexlor/objectdatabase.h"
#include "vexlor/pixelformat.h"
#include "vexlor/texture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// One stream opened as the game opens it: through a locator over the game's
// folder name, its image references reading from images_folder.
class Stream {
public:
    Stream(const std::string& folder, const std::string& file, const std::string& images_folder)
        : _locator(folder), _images(images_folder)
    {
        std::unique_ptr<vlx::Archive> archive = _locator.find(file);
        if (!archive)
            throw std::runtime_error("no " + folder + file);
        _objects.load_content(*archive, nullptr);
        for (vlx::GeneralImageParser* parser : all<vlx::GeneralImageParser>())
            parser->set_locator(&_images);
        for (vlx::Object3D* node : all<vlx::Object3D>())
            if (node->parent == nullptr)
                node->update_transforms();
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
    vlx::FileArchiveLocator _locator;
    vlx::FileArchiveLocator _images;
    vlx::ObjectDatabase _objects;
};

bool begins(const std::string& name, const char* prefix)
{
    return name.compare(0, std::strlen(prefix), prefix) == 0;
}

// The display's icon rules, tried in its order: the member index of the icon
// that takes a model of this name, or -1.
int icon_of(const std::string& name)
{
    struct Rule {
        const char* text;
        bool whole;
        int icon;
    };
    static const Rule rules[] = {
        {"center", true, 0},    {"accbar", true, 1},    {"bobar", true, 1},     {"coolthing", true, 3},
        {"coolthing", false, 2}, {"Grid", false, 4},    {"drake", true, 16},    {"rpm", true, 7},
        {"gear", true, 8},      {"acc", true, 9},       {"booster", true, 10},  {"heat", true, 11},
        {"heater", true, 12},   {"glow", true, 13},     {"detach", true, 14},   {"pointer", true, 15},
        {"rotator1", true, 5},  {"rotator2", true, 6},  {"iobstk", false, 17},  {"iobstx", false, 18},
        {"iobsti", false, 19},  {"ibooster", false, 20}, {"icooler", false, 21},
    };
    for (const Rule& rule : rules)
        if (rule.whole ? name == rule.text : begins(name, rule.text))
            return rule.icon;
    return -1;
}

// The models the data promises, by the icon each must reach.
const std::map<std::string, int> promised_models{
    {"center", 0},     {"accbar", 1},     {"coolthing_ring", 2}, {"coolthing", 3},   {"Grid01", 4},
    {"rotator1", 5},   {"rotator2", 6},   {"rpm", 7},            {"gear", 8},        {"acc", 9},
    {"booster", 10},   {"heat", 11},      {"heater", 12},        {"glow", 13},       {"detach", 14},
    {"pointer", 15},   {"drake", 16},     {"iobstk01", 17},      {"iobstx01", 18},   {"iobsti01", 19},
    {"ibooster01", 20}, {"icooler01", 21},
};

// Models an instance turns about its pivot (dials, rotators, the pointer and
// the swaying emblem): they must stay inside at any angle.
const char* const turning_models[] = {"rpm", "gear", "pointer", "rotator1", "rotator2", "drake"};
const char* const marker_models[] = {"iobstk01", "iobstx01", "iobsti01", "ibooster01", "icooler01"};

// Where the numeric texts stand, in the display's units (x right, z up):
// speed and Mach number, race and lap times, lap number and position.
struct Area {
    const char* text;
    float x0, z0, x1, z1;
};
const Area text_areas[] = {
    {"speed and Mach", -80.0f, -172.0f, 80.0f, -115.0f},
    {"times",          -90.0f, -66.0f, 90.0f, -42.0f},
    {"lap",            -215.0f, -80.0f, -125.0f, -40.0f},
    {"position",       125.0f, -80.0f, 215.0f, -40.0f},
};

struct Vertex {
    vlx::Vector3 position;
    float u, v;
};

// The first batch's stored vertices, or none when it has no such geometry.
std::vector<Vertex> stored_vertices(const vlx::Model& model)
{
    const auto* producer = dynamic_cast<const vlx::NormalManagingGP*>(model.batches.at(0).streams.at(0));
    std::vector<Vertex> out;
    if (producer == nullptr || producer->geometry == nullptr)
        return out;
    const vlx::Geometry& g = *producer->geometry;
    for (std::int32_t i = 0; i < g.vertex_count(); ++i) {
        float p[3], t[2];
        std::memcpy(p, g.channel_data(0) + 12 * std::size_t(i), sizeof p);
        std::memcpy(t, g.channel_data(1) + 8 * std::size_t(i), sizeof t);
        out.push_back({{p[0], p[1], p[2]}, t[0], t[1]});
    }
    return out;
}

vlx::Material* first_material(const vlx::Model& model)
{
    if (model.material_group == nullptr || model.material_indices.empty())
        return nullptr;
    const std::int32_t index = model.material_indices[0];
    if (index < 0 || std::size_t(index) >= model.material_group->materials.size())
        return nullptr;
    return model.material_group->materials[std::size_t(index)];
}

// The diffuse image reference of the model's first batch.
vlx::GeneralImageParser* diffuse_image(const vlx::Model& model)
{
    const vlx::Material* material = first_material(model);
    const auto* texture =
        material != nullptr ? dynamic_cast<const vlx::SimpleTexture*>(material->diffuse_texture) : nullptr;
    return texture != nullptr ? dynamic_cast<vlx::GeneralImageParser*>(texture->producer) : nullptr;
}

// The A8R8G8B8 pixels of an image reference, rows from the top.
std::vector<std::uint8_t> read_pixels(vlx::GeneralImageParser& image, vlx::ImageInfo& info)
{
    image.open();
    image.get_info(info);
    std::vector<std::uint8_t> pixels(vlx::image_bytes(info.format, info.width, info.height));
    image.read_level(pixels.data(), info);
    image.close();
    return pixels;
}

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class HudData : public test::SampleDataSuite {
protected:
    static void SetUpTestSuite()
    {
        set_up_sample_data("huddata_tests");
        if (HasFatalFailure())
            return;
        hud = new Stream("HUD\\", "Hud.vexlor", "HUD\\Textures\\");
    }

    static void TearDownTestSuite()
    {
        delete hud;
        tear_down_sample_data();
    }

    static Stream* hud;
};

Stream* HudData::hud = nullptr;

TEST_F(HudData, EveryIconRuleMeetsExactlyOnePromisedModel)
{
    std::map<std::string, int> seen;
    int unmatched = 0;
    for (const vlx::Model* model : hud->all<vlx::Model>()) {
        ++seen[model->name()];
        const int icon = icon_of(model->name());
        auto promised = promised_models.find(model->name());
        if (promised != promised_models.end())
            EXPECT_EQ(icon, promised->second) << model->name();
        else
            EXPECT_EQ(icon, -1) << model->name() << " meets a rule it was not promised for";
        unmatched += icon == -1;
    }
    for (const auto& [name, icon] : promised_models)
        EXPECT_EQ(seen[name], 1) << name;
    EXPECT_EQ(unmatched, 1) << "one model meets no rule";
}

TEST_F(HudData, FirstBatchesAreWhatAnIconRedraws)
{
    for (const vlx::Model* model : hud->all<vlx::Model>()) {
        SCOPED_TRACE(model->name());
        ASSERT_GE(model->batch_count(), 1u);
        const vlx::RenderAtom& batch = model->batches[0];
        ASSERT_FALSE(batch.streams.empty());
        const auto* producer = dynamic_cast<const vlx::NormalManagingGP*>(batch.streams[0]);
        ASSERT_NE(producer, nullptr);
        ASSERT_NE(producer->geometry, nullptr);
        const std::vector<vlx::VertexChannel>& channels = producer->geometry->channels();
        ASSERT_EQ(channels.size(), 2u);
        EXPECT_TRUE(channels[0] == (vlx::VertexChannel{vlx::ElementType::FLOAT3, vlx::ChannelUsage::POSITION}));
        EXPECT_TRUE(channels[1] == (vlx::VertexChannel{vlx::ElementType::FLOAT2, vlx::ChannelUsage::TEXCOORD0}));

        // The icon draws every index of the producer over the whole geometry.
        ASSERT_NE(dynamic_cast<const vlx::TopologyIP*>(batch.indices), nullptr);
        std::int32_t type = 0, count = 0;
        batch.indices->describe(type, count);
        EXPECT_EQ(type, vlx::IndexProducer::TRIANGLE_LIST);
        ASSERT_GT(count, 0);
        EXPECT_EQ(count % 3, 0);
        std::vector<std::uint16_t> indices(static_cast<std::size_t>(count));
        batch.indices->produce(indices.data(), 0, count);
        EXPECT_LT(*std::max_element(indices.begin(), indices.end()), producer->geometry->vertex_count());

        const vlx::Material* material = first_material(*model);
        ASSERT_NE(material, nullptr);
        ASSERT_NE(dynamic_cast<const vlx::SimpleTexture*>(material->diffuse_texture), nullptr);
        vlx::GeneralImageParser* image = diffuse_image(*model);
        ASSERT_NE(image, nullptr);
        vlx::ImageInfo info;
        ASSERT_NO_THROW(read_pixels(*image, info)) << image->image_name();
        EXPECT_EQ(info.format, vlx::A8R8G8B8);
    }
}

TEST_F(HudData, TheClusterStaysInsideTheScreenAndClearOfTheTexts)
{
    auto listed = [](const char* const* begin, const char* const* end, const std::string& name) {
        return std::find_if(begin, end, [&](const char* n) { return name == n; }) != end;
    };
    for (const vlx::Model* model : hud->all<vlx::Model>()) {
        SCOPED_TRACE(model->name());
        const std::vector<Vertex> vertices = stored_vertices(*model);
        ASSERT_FALSE(vertices.empty());
        const vlx::Vector3 pivot = model->world_matrix.row(3);
        if (listed(std::begin(marker_models), std::end(marker_models), model->name())) {
            // The markers place and scale them: centred on the origin.
            EXPECT_EQ(vlx::length(pivot), 0.0f);
            for (const Vertex& v : vertices)
                EXPECT_LE(vlx::length(v.position), 64.0f);
            continue;
        }
        // The screen rectangle the model can cover: its vertices, or the
        // circle they sweep when it turns about its pivot.
        float x0 = 1e9f, z0 = 1e9f, x1 = -1e9f, z1 = -1e9f;
        const bool turns = listed(std::begin(turning_models), std::end(turning_models), model->name());
        float reach = 0.0f;
        for (const Vertex& v : vertices) {
            EXPECT_LE(std::fabs(v.position.y), 100.0f) << "stays within the display's depth";
            reach = std::max(reach, vlx::length(v.position));
            const vlx::Vector3 p = pivot + v.position;
            x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), z0 = std::min(z0, p.z), z1 = std::max(z1, p.z);
        }
        if (turns)
            x0 = pivot.x - reach, x1 = pivot.x + reach, z0 = pivot.z - reach, z1 = pivot.z + reach;
        EXPECT_GE(x0, -320.0f);
        EXPECT_LE(x1, 320.0f);
        EXPECT_GE(z0, -240.0f);
        EXPECT_LE(z1, 240.0f);
        if (icon_of(model->name()) == -1)
            continue;   // never drawn
        for (const Area& area : text_areas)
            EXPECT_TRUE(x1 <= area.x0 || x0 >= area.x1 || z1 <= area.z0 || z0 >= area.z1) << area.text;
    }
}

// A bar's offset runs from 0 (empty) to 0.5 (full): its v spans 0.5 from the
// empty (bottom) end to the full (top) end, over an image lit only below its
// middle row, so an offset o lights the lowest 2o of the bar.
TEST_F(HudData, BarsFillAsTheirOffsetGrowsToAHalf)
{
    for (const char* name : {"acc", "booster", "heat"}) {
        SCOPED_TRACE(name);
        const vlx::Model* bar = hud->named<vlx::Model>(name);
        ASSERT_NE(bar, nullptr);
        for (const Vertex& v : stored_vertices(*bar)) {
            const float height = v.position.z;
            EXPECT_TRUE((v.v == 0.5f && height < 0.0f) || (v.v == 0.0f && height > 0.0f)) << v.v << " at " << height;
        }
        vlx::ImageInfo info;
        const std::vector<std::uint8_t> pixels = read_pixels(*diffuse_image(*bar), info);
        const auto alpha = [&](int row) {
            return pixels[(std::size_t(row) * std::size_t(info.width) + std::size_t(info.width / 2)) * 4 + 3];
        };
        for (int row = 0; row < info.height; ++row)
            EXPECT_EQ(alpha(row), row < info.height / 2 ? 0 : 255) << "row " << row;
    }
}

TEST_F(HudData, OneControllerSwaysTheEmblemAboutItsPivot)
{
    const std::vector<vlx::TMController*> controllers = hud->all<vlx::TMController>();
    ASSERT_EQ(controllers.size(), 1u);
    vlx::TMController& sway = *controllers.front();
    auto* model = dynamic_cast<vlx::Model*>(sway.object());
    ASSERT_NE(model, nullptr);
    EXPECT_NE(icon_of(model->name()), -1);
    const vlx::Vector3 rest = model->position;

    std::vector<vlx::Matrix4> turns;
    for (double time : {0.0, 0.5, 1.0, 2.0}) {
        sway.update(vlx::FrameTime{time, 0.0, false});
        EXPECT_EQ(vlx::length(model->position - rest), 0.0f) << time;
        turns.push_back(model->local_matrix);
    }
    const auto angle = [](const vlx::Matrix4& m) { return std::atan2(m.row(2).x, m.row(0).x); };
    EXPECT_LT(angle(turns[0]), -0.1f);   // one way at the start,
    EXPECT_GT(angle(turns[2]), 0.1f);    // the other half way,
    EXPECT_NEAR(angle(turns[3]), angle(turns[0]), 1e-5f);   // and back
    for (const vlx::Matrix4& m : turns)
        EXPECT_NEAR(m.row(1).y, 1.0f, 1e-6f) << "turns in the screen plane";
}

// Every HUD image is a 32-bit TGA with its colour premultiplied by alpha;
// the radar reads four of them by name.
TEST_F(HudData, ImagesArePremultiplied32BitTargas)
{
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(dirs->data() + "/hud/textures"))
        if (entry.path().extension() == ".tga")
            names.push_back(entry.path().stem().string());
    for (const char* radar : {"radar_blimp", "radar_line", "radar_goal", "radar_checkpoint"})
        EXPECT_NE(std::find(names.begin(), names.end(), radar), names.end()) << radar;
    for (const vlx::Model* model : hud->all<vlx::Model>())
        EXPECT_NE(std::find(names.begin(), names.end(), diffuse_image(*model)->image_name()), names.end());

    vlx::FileArchiveLocator textures("HUD\\Textures\\");
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string file = read_file(dirs->data() + "/hud/textures/" + name + ".tga");
        ASSERT_GT(file.size(), 18u);
        EXPECT_EQ(file[2], 2) << "uncompressed true colour";
        EXPECT_EQ(std::uint8_t(file[16]), 32u) << "bits per pixel";
        vlx::GeneralImageParser image(name, &textures);
        vlx::ImageInfo info;
        const std::vector<std::uint8_t> pixels = read_pixels(image, info);
        ASSERT_EQ(info.format, vlx::A8R8G8B8);
        bool lit = false;
        for (std::size_t p = 0; p < pixels.size(); p += 4) {
            ASSERT_LE(std::max({pixels[p], pixels[p + 1], pixels[p + 2]}), pixels[p + 3]) << "pixel " << p / 4;
            lit = lit || pixels[p + 3] != 0;
        }
        EXPECT_TRUE(lit);
    }
}

TEST_F(HudData, NoseConeHangsAheadAndShowsLowInTheMiddle)
{
    const Stream cone("Speeders\\Shared\\", "nosecone.vexlor", "Speeders\\Shared\\");
    vlx::Object3D* parent = cone.named<vlx::Object3D>("NOSE_CONE_PARENT");
    ASSERT_NE(parent, nullptr);
    EXPECT_LT(parent->position.z, 0.0f) << "ahead of the speeder's origin";
    const std::vector<vlx::Camera*> cameras = cone.all<vlx::Camera>();
    ASSERT_EQ(cameras.size(), 1u);
    vlx::Camera& eye = *cameras.front();
    EXPECT_EQ(eye.parent, parent);
    EXPECT_GT(eye.world_matrix.row(3).y, parent->world_matrix.row(3).y) << "above the cone";
    EXPECT_NEAR(eye.world_matrix.row(2).z, 1.0f, 1e-6f) << "looks along -z";

    std::vector<vlx::Model*> wedges;
    for (vlx::Object3D* child : parent->children)
        if (auto* model = dynamic_cast<vlx::Model*>(child))
            wedges.push_back(model);
    ASSERT_EQ(wedges.size(), 1u);
    const vlx::Model& wedge = *wedges.front();
    vlx::GeneralImageParser* image = diffuse_image(wedge);
    ASSERT_NE(image, nullptr);
    vlx::ImageInfo info;
    EXPECT_NO_THROW(read_pixels(*image, info)) << "its image lies in the shared folder";

    eye.update_view();
    eye.update_projection();
    for (const Vertex& v : stored_vertices(wedge)) {
        EXPECT_LE(v.position.y, 0.0f) << "under the parent";
        const vlx::Vector3 p = v.position + parent->world_matrix.row(3);
        float x = 0.0f, y = 0.0f;
        eye.project(p, &x, &y);
        EXPECT_LT(std::fabs(x), 0.5f) << "in the middle";
        EXPECT_GT(y, 0.05f) << "below the centre";
        EXPECT_LT(y, 0.75f) << "on the screen";
    }
}

TEST_F(HudData, SkyTownShowsEveryMarkerFamily)
{
    const Stream track("Tracks\\SKY_TOWN\\", "SKY_TOWN-medium.vexlor", "Tracks\\SKY_TOWN\\Media\\");
    std::map<std::string, int> families;
    for (const vlx::Model* model : track.all<vlx::Model>())
        for (const char* family : {"IIcon_Box", "XIcon_Box", "BIcon_Box", "CIcon_Box", "Icon_Box"})
            if (begins(model->name(), family)) {
                ++families[family];
                break;
            }
    for (const char* family : {"Icon_Box", "XIcon_Box", "IIcon_Box", "BIcon_Box", "CIcon_Box"})
        EXPECT_GE(families[family], 1) << family;
    EXPECT_EQ(families["IIcon_Box"], 1);
}

}  // namespace
