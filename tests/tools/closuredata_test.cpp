// The end-of-race overlay that mkdata writes loads back through the engine,
// from the folder the game reads it from, and holds what the overlay takes
// from it: one camera, one sign for each of the sixteen names, drawable and
// inside the camera's view, and the countdown's controllers, which keep each
// countdown sign in view in its own second only.
#include "streamquery.h"
#include "support/sampledatasuite.h"
#include "support/testsupport.h"
#include "tools/mkdata/sampledata.h"

#include "platform/nxqutils.h"
#include "vexlor/archivelocator.h"
#include "vexlor/camera.h"
#include "vexlor/controller.h"
#include "vexlor/engine.h"
#include "vexlor/engineclasses.h"
#include "vexlor/frametime.h"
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
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Exactly these sixteen model names are expected; the naming test fails on any other name and on
// any of these appearing more than once.
const std::array<const char*, 16> sign_names{{
    "One", "Two", "Three", "Go", "Race_Over", "1st", "2nd", "3rd", "4th", "5th", "6th", "7th", "8th",
    "Position", "YOUCRASHED", "WAITING",
}};

// The countdown signs' seconds on the overlay's local time.
struct Window {
    // The model name of the countdown sign this window belongs to.
    const char* name;
    // Inclusive bounds in seconds: the sign must be in view for t with from <= t <= to, and out of
    // view outside them.
    float from, to;
};
// Back-to-back windows of one second each, except Go's 1.2 seconds; for example Two must be in
// view at 2.0 but not at 1.45 or 2.55.
const Window countdown[] = {{"Three", 0.5f, 1.5f}, {"Two", 1.5f, 2.5f}, {"One", 2.5f, 3.5f}, {"Go", 3.5f, 4.7f}};

// tan(30 degrees), half of the 60-degree field that in_view applies across x; at depth 100 a point
// is in view up to |x| = 57.7.
constexpr float tan_half_fov = 0.57735027f;   // 60 degrees across
// in_view divides the horizontal half-extent by this to get the vertical one: at depth 100, |y|
// may reach 100 * 0.577 / 1.333, about 43.3.
constexpr float aspect = 4.0f / 3.0f;

// All tests share one database, loaded once per suite; at() moves signs by running controllers, so
// test order can change what a later test reads from world matrices.
class ClosureData : public test::SampleDataSuite {
protected:
    static void SetUpTestSuite()
    {
        // The closure's data is written here, by the data tool's own code.
        set_up_sample_data("closuredata_tests", false);
        // A failed sample-data setup stops here, leaving both pointers null, which the teardown's
        // deletes accept.
        if (HasFatalFailure())
            return;
        build_closure(DataWriter(dirs->data()));
        // The archive and the images it names are looked up through this locator, so it must exist
        // before loading and before the parsers are given it.
        locator = new vlx::FileArchiveLocator("FX\\Closure\\");
        objects = new vlx::ObjectDatabase();
        std::unique_ptr<vlx::Archive> archive = locator->find("Closure.vexlor");
        // An assertion here only returns from this function; the objects already created stay, and
        // each test then fails on its own lookups.
        ASSERT_TRUE(archive);
        objects->load_content(*archive, nullptr);
        // Image parsers get the locator after loading so that they can open their image files
        // later, when the image test reads them.
        for (vlx::GeneralImageParser* parser : test::all_of<vlx::GeneralImageParser>(*objects))
            parser->set_locator(locator);
        // Transforms are computed starting from the parentless nodes before any test reads a world
        // matrix.
        for (vlx::Object3D* node : test::all_of<vlx::Object3D>(*objects))
            if (node->parent == nullptr)
                node->update_transforms();
    }

    static void TearDownTestSuite()
    {
        // The database goes first because its image parsers hold the locator pointer; the sample
        // data is removed last, once nothing refers to its files.
        delete objects;
        delete locator;
        tear_down_sample_data();
    }

    // The sign's position after the controllers ran at local time t.
    static vlx::Vector3 at(const vlx::Model& sign, float t)
    {
        // Only the time is set; every TMController in the database is updated with it, not just
        // the one driving this sign.
        vlx::FrameTime frame;
        frame.time = t;
        for (vlx::TMController* controller : test::all_of<vlx::TMController>(*objects))
            controller->update(frame);
        // The sign comes from the shared database as const, but its transform has to be recomputed
        // in place.
        vlx::Model& node = const_cast<vlx::Model&>(sign);
        // Marking the node dirty makes update_transforms recompute the world matrix from the state
        // the controller has just set.
        node.mark_dirty();
        node.update_transforms();
        // Row 3 is read as the sign's translation, the position that in_view checks.
        return node.world_matrix.row(3);
    }

    // Whether a point lies in the camera's view (the camera at the origin
    // looking down -z).
    static bool in_view(const vlx::Vector3& p)
    {
        // Depth is -z because the view looks down -z; the 10 and 10000 limits are the camera's
        // near and far planes. For example (50, 30, -100) has depth 100, and 50 <= 57.7 and 30 <=
        // 43.3, so it is in view.
        const float depth = -p.z;
        return depth > 10.0f && depth < 10000.0f && std::fabs(p.x) <= depth * tan_half_fov &&
               std::fabs(p.y) <= depth * tan_half_fov / aspect;
    }

    // Created in SetUpTestSuite and deleted in TearDownTestSuite; the tests only read through
    // them.
    static vlx::FileArchiveLocator* locator;
    static vlx::ObjectDatabase* objects;
};

vlx::FileArchiveLocator* ClosureData::locator = nullptr;
vlx::ObjectDatabase* ClosureData::objects = nullptr;

TEST_F(ClosureData, OneCameraAtTheOriginLookingDownMinusZ)
{
    const std::vector<vlx::Camera*> cameras = test::all_of<vlx::Camera>(*objects);
    ASSERT_EQ(cameras.size(), 1u);
    const vlx::Camera& camera = *cameras[0];
    // 1.0471976 radians is 60 degrees, the field that tan_half_fov assumes.
    EXPECT_NEAR(camera.fov, 1.0471976f, 1e-6f);
    EXPECT_EQ(camera.near_plane, 10.0f);
    EXPECT_EQ(camera.far_plane, 10000.0f);
    // Zero length means the translation is exactly the origin that in_view measures from.
    EXPECT_EQ(vlx::length(camera.world_matrix.row(3)), 0.0f);
    // Row 2 must be exactly +z, which is what in_view's "looking down -z" relies on.
    EXPECT_EQ(vlx::length(camera.world_matrix.row(2) - vlx::Vector3{0.0f, 0.0f, 1.0f}), 0.0f);
}

TEST_F(ClosureData, EveryNameHasOneDrawableSignShowingItsImage)
{
    // Counting by name makes duplicates show as counts above one, and any unexpected name as an
    // extra map entry.
    std::map<std::string, int> seen;
    for (const vlx::Model* model : test::all_of<vlx::Model>(*objects))
        ++seen[model->name()];
    EXPECT_EQ(seen.size(), sign_names.size()) << "no model of another name";
    for (const char* name : sign_names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(seen[name], 1);
        const vlx::Model* sign = test::named_in<vlx::Model>(*objects, name);
        ASSERT_NE(sign, nullptr);
        EXPECT_NE(sign->light_set, nullptr) << "a model without a light set is never drawn";
        ASSERT_EQ(sign->batch_count(), 1u);
        const auto* producer = dynamic_cast<const vlx::NormalManagingGP*>(sign->batches[0].streams.at(0));
        ASSERT_NE(producer, nullptr);
        ASSERT_NE(producer->geometry, nullptr);
        const vlx::Geometry& geometry = *producer->geometry;
        const std::vector<vlx::VertexChannel> channels = geometry.channels();
        ASSERT_EQ(channels.size(), 3u);
        // Channel 1 must hold diffuse colours, because the loop below reads four bytes per vertex
        // from channel_data(1).
        EXPECT_TRUE(channels[1] == (vlx::VertexChannel{vlx::ElementType::COLOR, vlx::ChannelUsage::DIFFUSE}));
        for (std::int32_t i = 0; i < geometry.vertex_count(); ++i) {
            std::uint32_t colour = 0;
            // Four bytes per vertex at offset 4 * i, copied out rather than read through a cast
            // pointer.
            std::memcpy(&colour, geometry.channel_data(1) + 4 * std::size_t(i), sizeof colour);
            EXPECT_EQ(colour, 0xFFFFFFFFu) << "white: the image shows as it is";
        }

        // Alpha blended, its image as its own light.
        ASSERT_NE(sign->material_group, nullptr);
        const vlx::Material* material =
            sign->material_group->materials.at(std::size_t(sign->material_indices.at(0)));
        ASSERT_NE(material, nullptr);
        EXPECT_EQ(material->blend_mode, vlx::Material::kAlphaBlend);
        EXPECT_NE(material->diffuse_texture, nullptr);
        EXPECT_EQ(material->self_illumination_texture, material->diffuse_texture);

        // The image holds the word: some covered pixels, a clear border.
        const auto* texture = dynamic_cast<const vlx::SimpleTexture*>(material->diffuse_texture);
        ASSERT_NE(texture, nullptr);
        auto* image = dynamic_cast<vlx::GeneralImageParser*>(texture->producer);
        ASSERT_NE(image, nullptr);
        vlx::ImageInfo info;
        image->open();
        image->get_info(info);
        // The buffer is sized from whatever format the image reports; the format is only checked
        // after the read.
        std::vector<std::uint8_t> pixels(vlx::image_bytes(info.format, info.width, info.height));
        image->read_level(pixels.data(), info);
        image->close();
        ASSERT_EQ(info.format, vlx::A8R8G8B8);
        std::size_t covered = 0;
        for (std::int32_t y = 0; y < info.height; ++y)
            for (std::int32_t x = 0; x < info.width; ++x) {
                // Byte 3 of each four-byte A8R8G8B8 pixel is taken as alpha.
                const std::uint8_t alpha = pixels[4 * std::size_t(y * info.width + x) + 3];
                covered += alpha > 128;
                if (x == 0 || y == 0 || x == info.width - 1 || y == info.height - 1) {
                    // Every pixel of the one-pixel border must be fully transparent.
                    ASSERT_EQ(alpha, 0) << x << "," << y;
                }
            }
        // More than a twentieth of the pixels must be mostly opaque; a 256x64 image needs more
        // than 819 of them.
        EXPECT_GT(covered, std::size_t(info.width * info.height) / 20);
    }
}

// Resting signs lie wholly inside the view: the end signs in their places
// around the middle, where the countdown shows.
TEST_F(ClosureData, SignsRestInViewAroundTheMiddle)
{
    // Holds each model's position field, not its world matrix, so earlier controller runs do not
    // affect it.
    std::map<std::string, vlx::Vector3> centre;
    for (const char* name : sign_names) {
        SCOPED_TRACE(name);
        const vlx::Model* sign = test::named_in<vlx::Model>(*objects, name);
        ASSERT_NE(sign, nullptr);
        centre[name] = sign->position;
        // Only the box's min and max corners are checked, each offset by the sign's position.
        for (const vlx::Vector3& corner : {sign->bounds.min, sign->bounds.max})
            EXPECT_TRUE(in_view(sign->position + corner)) << corner.x << " " << corner.y;
    }
    for (const Window& w : countdown) {
        EXPECT_EQ(centre[w.name].x, 0.0f) << w.name;
        EXPECT_EQ(centre[w.name].y, 0.0f) << w.name;
    }
    // The end signs' layout: Race_Over above the middle, YOUCRASHED below it, WAITING lower still,
    // and Position to the left of every ordinal.
    EXPECT_GT(centre["Race_Over"].y, 0.0f);
    EXPECT_LT(centre["YOUCRASHED"].y, 0.0f);
    EXPECT_LT(centre["WAITING"].y, centre["YOUCRASHED"].y);
    for (const char* ordinal : {"1st", "2nd", "3rd", "4th", "5th", "6th", "7th", "8th"})
        EXPECT_LT(centre["Position"].x, centre[ordinal].x) << ordinal;
}

TEST_F(ClosureData, EachCountdownSignIsInViewInItsSecondOnly)
{
    const std::vector<vlx::TMController*> controllers = test::all_of<vlx::TMController>(*objects);
    // Four controllers, one per countdown sign; the count below then confirms that each sign has
    // its own.
    ASSERT_EQ(controllers.size(), 4u);
    for (const Window& w : countdown) {
        SCOPED_TRACE(w.name);
        const vlx::Model* sign = test::named_in<vlx::Model>(*objects, w.name);
        ASSERT_NE(sign, nullptr);
        const auto moved = std::count_if(controllers.begin(), controllers.end(),
                                         [&](const vlx::TMController* c) { return c->object() == sign; });
        EXPECT_EQ(moved, 1);
        // Times well before and after the window, 0.05 s outside each edge, 0.01 s inside it and
        // the middle; for Three that is 0.45 out, 0.51 in, 1.0 in, 1.49 in and 1.55 out.
        for (float t : {-20.0f, 0.0f, w.from - 0.05f, w.from + 0.01f, 0.5f * (w.from + w.to), w.to - 0.01f,
                        w.to + 0.05f, 10.0f, 100.0f}) {
            // None of the sampled times fall exactly on from or to, so the inclusive bounds decide
            // no case.
            const bool inside = t >= w.from && t <= w.to;
            EXPECT_EQ(in_view(at(*sign, t)), inside) << "at " << t;
        }
    }
}

}  // namespace
