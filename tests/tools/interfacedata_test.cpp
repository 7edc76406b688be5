// The front end's interface model and images that mkdata writes load back
// through the engine, from the folders the front end reads them from, and
// hold what the front end takes from them: its camera, backdrop, light set,
// preview mount and picture materials; per screen a panel whose anchors and
// picture project, through the camera as the front end projects them, onto
// the layout table's positions at rest and off the screen at both ends of
// the swing; a layout whose widgets fit and keep apart, each on a plate of
// its own that holds it and keeps its light off every text; roll box arrows
// apart at both window sizes; the loading screen's picture where the
// loading indicator draws; the credits anchors rising through the view and
// their lines clear of the credits screen's title and buttons; and every
// image the front end asks for.
#include "streamquery.h"
#include "support/sampledatasuite.h"
#include "support/testsupport.h"
#include "tools/mkdata/fontmetrics.h"
#include "tools/mkdata/interfaceimages.h"
#include "tools/mkdata/interfacelayout.h"
#include "tools/mkdata/interfacepictures.h"
#include "tools/mkdata/sampledata.h"
#include "tools/mkdata/streamwriter.h"

#include "platform/nxqutils.h"
#include "quellario/gui/anchortable.h"
#include "quellario/gui/gui.h"
#include "quellario/gui/guirollbox.h"
#include "quellario/gui/widgetplates.h"
#include "quellario/gui/loadingindicator.h"
#include "quellario/menus/creditsmenu.h"
#include "quellario/menus/credittexts.h"
#include "quellario/menus/racestatistics.h"
#include "vexlor/archivelocator.h"
#include "vexlor/camera.h"
#include "vexlor/controller.h"
#include "vexlor/engine.h"
#include "vexlor/engineclasses.h"
#include "vexlor/font.h"
#include "vexlor/geometry.h"
#include "vexlor/imageparser.h"
#include "vexlor/light.h"
#include "vexlor/material.h"
#include "vexlor/model.h"
#include "vexlor/objectdatabase.h"
#include "vexlor/pixelformat.h"
#include "vexlor/text.h"
#include "vexlor/texture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace layout = interface_layout;

bool begins(const std::string& name, const char* prefix)
{
    return name.compare(0, std::strlen(prefix), prefix) == 0;
}

// The controllers and anchor objects the front end gathers under one
// animation name, in stream order.
struct Animation {
    std::vector<vlx::TMController*> controllers;
    std::vector<vlx::Object3D*> anchors;
};

// The model loaded as the front end loads it, its objects routed by the
// front end's naming rules, its camera's matrices computed.
class InterfaceModel {
public:
    InterfaceModel() : _locator("Interface\\"), _textures("Interface\\Textures\\")
    {
        std::unique_ptr<vlx::Archive> archive = _locator.find("interface.vexlor");
        if (!archive)
            throw std::runtime_error("no Interface\\interface.vexlor");
        _objects.load_content(*archive, nullptr);
        for (vlx::GeneralImageParser* parser : all<vlx::GeneralImageParser>())
            parser->set_locator(&_textures);
        for (vlx::Object3D* node : all<vlx::Object3D>())
            if (node->parent == nullptr)
                node->update_transforms();
        for (vlx::TMController* controller : all<vlx::TMController>()) {
            const std::string name = controller->object() != nullptr ? controller->object()->name() : std::string();
            if (name.size() > 2 && name[2] == '-')
                animations[name.substr(0, 2)].controllers.push_back(controller);
            else if (begins(name, "CREDITS-"))
                animations["CREDITS"].controllers.push_back(controller);
        }
        for (vlx::Object3D* node : all<vlx::Object3D>()) {
            if (node->class_id() != vlx::Object3D::kClassId)
                continue;
            const std::string& name = node->name();
            if (name.size() >= 5 && name.compare(2, 3, "-X-") == 0)
                animations[name.substr(0, 2)].anchors.push_back(node);
            else if (begins(name, "CREDITS-X-"))
                animations["CREDITS"].anchors.push_back(node);
        }
        const std::vector<vlx::Camera*> cameras = all<vlx::Camera>();
        camera = cameras.size() == 1 ? cameras.front() : nullptr;
        if (camera != nullptr) {
            camera->update_transforms();
            camera->update_view();
            camera->update_projection();
            camera->update_frustum();
        }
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

    vlx::FileArchiveLocator& textures() { return _textures; }

    std::map<std::string, Animation> animations;
    vlx::Camera* camera = nullptr;

private:
    vlx::FileArchiveLocator _locator;
    vlx::FileArchiveLocator _textures;
    vlx::ObjectDatabase _objects;
};

struct GuiPoint {
    float x, y;
    bool in_front;   // clip w above 0
};

// A world point in GUI units: through the camera's view (three components)
// and projection, divided by w, y scaled by -0.75.
GuiPoint project(const vlx::Camera& camera, const vlx::Vector3& p)
{
    const vlx::Matrix4& v = camera.view;
    const vlx::Matrix4& q = camera.projection;
    const float vx = p.x * v(0, 0) + p.y * v(1, 0) + p.z * v(2, 0) + v(3, 0);
    const float vy = p.x * v(0, 1) + p.y * v(1, 1) + p.z * v(2, 1) + v(3, 1);
    const float vz = p.x * v(0, 2) + p.y * v(1, 2) + p.z * v(2, 2) + v(3, 2);
    float cx = vx * q(0, 0) + vy * q(1, 0) + vz * q(2, 0) + q(3, 0);
    float cy = vx * q(0, 1) + vy * q(1, 1) + vz * q(2, 1) + q(3, 1);
    const float cw = vx * q(0, 3) + vy * q(1, 3) + vz * q(2, 3) + q(3, 3);
    if (cw != 0.0f) {
        cx /= cw;
        cy /= cw;
    }
    return {cx, -0.75f * cy, cw > 0.0f};
}

// An anchor as the front end's anchor update projects it: its parent's (or
// its own) subtree brought up to date, then its world translation.
GuiPoint project_anchor(const vlx::Camera& camera, vlx::Object3D& anchor)
{
    (anchor.parent != nullptr ? anchor.parent : &anchor)->update_transforms();
    return project(camera, anchor.world_matrix.row(3));
}

// The GUI area the shop keeps free for its preview speeder, round its mount;
// the speeder stands on the mount, so the area reaches further up than down.
layout::Area preview_box()
{
    return {layout::preview_x - 0.18f, layout::preview_y - 0.14f, layout::preview_x + 0.18f, layout::preview_y + 0.06f};
}

// Poses an animation's controllers at time t as an animation step does.
void pose(const Animation& animation, double t)
{
    const vlx::FrameTime frame{t, 0.0, true};
    for (vlx::TMController* controller : animation.controllers) {
        controller->update(frame);
        controller->object()->update_transforms();
    }
}

bool off_screen(const GuiPoint& p)
{
    return std::fabs(p.x) > 1.0f || std::fabs(p.y) > 0.75f;
}

// The vertices of a model's first batch in world space; none without one.
std::vector<vlx::Vector3> world_vertices(const vlx::Model& model)
{
    std::vector<vlx::Vector3> out;
    if (model.batches.empty() || model.batches[0].streams.empty())
        return out;
    const auto* producer = dynamic_cast<const vlx::NormalManagingGP*>(model.batches[0].streams[0]);
    if (producer == nullptr || producer->geometry == nullptr)
        return out;
    const vlx::Matrix4& w = model.world_matrix;
    for (std::int32_t i = 0; i < producer->geometry->vertex_count(); ++i) {
        float p[3];
        std::memcpy(p, producer->geometry->channel_data(0) + 12 * std::size_t(i), sizeof p);
        out.push_back(w.row(0) * p[0] + w.row(1) * p[1] + w.row(2) * p[2] + w.row(3));
    }
    return out;
}

// The widget plates riding on a panel: its child models "XX-PLATE-<NAME>".
std::vector<vlx::Model*> panel_plates(const InterfaceModel& model, const vlx::Model& panel)
{
    std::vector<vlx::Model*> plates;
    for (vlx::Model* plate : model.all<vlx::Model>())
        if (plate->parent == &panel && WidgetPlates::is_plate_name(plate->name()))
            plates.push_back(plate);
    return plates;
}

// The A8R8G8B8 pixels of an image, rows from the top.
std::vector<std::uint8_t> read_pixels(vlx::GeneralImageParser& image, vlx::ImageInfo& info)
{
    image.open();
    image.get_info(info);
    std::vector<std::uint8_t> pixels(vlx::image_bytes(info.format, info.width, info.height));
    image.read_level(pixels.data(), info);
    image.close();
    return pixels;
}

// The images the front end loads from its texture folder by name.
const char* const gui_images[] = {"crosshair", "Arrow-Up-Big", "Arrow-Down-Big", "left_arrow",
                                  "right_arrow", "inner_box",    "outer_box"};
const char* const pictures[] = {
    "trackpicture_city",  "trackpicture_arctic", "trackpicture_arena",      "trackpicture_jungle",
    "trackpicture_sewers", "trackpicture_canyon", "trackpicture_underwater", "endpic_gold",
    "endpic_silver",      "endpic_bronze",       "endpic_loose",            "endpic_gamecomplete",
    "endpic_daredevil",   "endpic_shame",        "endpic_crash",            "winner"};

class InterfaceData : public test::SampleDataSuite {
protected:
    static void SetUpTestSuite()
    {
        // The interface's data is written here, by the data tool's own code.
        set_up_sample_data("interfacedata_tests", false);
        if (HasFatalFailure())
            return;
        const DataWriter writer(dirs->data());
        build_fonts(writer);
        build_interface(writer);
        // The stream names the first picture of each kind; all of them are
        // painted only where a test reads them (ImagesLoadByTheirNames).
        writer.write_bytes(std::string("interface/textures/") + first_track_picture + ".tga", track_picture_tga(0));
        writer.write_bytes(std::string("interface/textures/") + first_end_picture + ".tga", end_picture_tga(0));
        model = new InterfaceModel();
    }

    static void TearDownTestSuite()
    {
        delete model;
        tear_down_sample_data();
    }

    static InterfaceModel* model;
};

InterfaceModel* InterfaceData::model = nullptr;

TEST_F(InterfaceData, HoldsWhatTheFrontEndTakesByName)
{
    ASSERT_NE(model->camera, nullptr) << "exactly one camera";

    const vlx::Model* backdrop = model->named<vlx::Model>("Cylinder01");
    ASSERT_NE(backdrop, nullptr);
    EXPECT_NE(backdrop->light_set, nullptr) << "a model without a light set is not drawn";

    vlx::Object3D* mount = model->named<vlx::Object3D>("DUMMYBOX");
    ASSERT_NE(mount, nullptr);
    EXPECT_EQ(mount->class_id(), vlx::Object3D::kClassId) << "a plain node";
    const GuiPoint seen = project(*model->camera, mount->world_matrix.row(3));
    EXPECT_TRUE(seen.in_front);
    EXPECT_NEAR(seen.x, layout::preview_x, 1e-3f);
    EXPECT_NEAR(seen.y, layout::preview_y, 1e-3f);

    const vlx::LightSet* lights = model->named<vlx::LightSet>("LightSet:All Lights");
    ASSERT_NE(lights, nullptr);
    ASSERT_FALSE(lights->lights.empty());
    for (const vlx::Light* light : lights->lights)
        EXPECT_NE(light, nullptr);

    // Both picture materials show a picture in their first two texture
    // slots, and the picture plates of the screens that show it wear it.
    struct PictureMaterial {
        const char* name;
        layout::Picture picture;
    };
    for (const PictureMaterial& kind : {PictureMaterial{"Material:Material #40", layout::Picture::track},
                                        PictureMaterial{"Material:STAT_IMG", layout::Picture::end}}) {
        const char* const name = kind.name;
        SCOPED_TRACE(name);
        const vlx::Material* material = model->named<vlx::Material>(name);
        ASSERT_NE(material, nullptr);
        for (vlx::Texture* slot : {material->diffuse_texture, material->self_illumination_texture}) {
            const auto* texture = dynamic_cast<const vlx::SimpleTexture*>(slot);
            ASSERT_NE(texture, nullptr);
            auto* image = dynamic_cast<vlx::GeneralImageParser*>(texture->producer);
            ASSERT_NE(image, nullptr);
            EXPECT_NE(std::find(std::begin(pictures), std::end(pictures), image->image_name()), std::end(pictures));
        }
        std::set<std::string> wearers, expected;
        for (const vlx::Model* m : model->all<vlx::Model>())
            for (std::size_t b = 0; b < m->batch_count(); ++b)
                if (m->material_group != nullptr && m->material_indices[b] >= 0 &&
                    std::size_t(m->material_indices[b]) < m->material_group->materials.size() &&
                    m->material_group->materials[std::size_t(m->material_indices[b])] == material)
                    wearers.insert(m->name());
        for (const layout::PicturePlace& place : layout::picture_places)
            if (place.picture == kind.picture)
                expected.insert(std::string(place.screen) + "-PICTURE");
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(wearers, expected);
    }

    // Every model can be drawn, and every image reference of the stream loads.
    for (const vlx::Model* m : model->all<vlx::Model>())
        EXPECT_NE(m->light_set, nullptr) << m->name();
    for (vlx::GeneralImageParser* image : model->all<vlx::GeneralImageParser>()) {
        vlx::ImageInfo info;
        EXPECT_NO_THROW(read_pixels(*image, info)) << image->image_name();
    }
}

// The preview speeder hangs under the mount in the game's speeder frame
// (+x right, +y up, +z to the rear, the nose at z = -180, the exhaust at
// 160, 75 either side, the pilot's head at about 120). The mount must stand
// it upright in this +z-up scene, turn its near side and nose to the
// camera, keep the whole of it in its gap, and let the scene's light fall
// on what the camera sees.
TEST_F(InterfaceData, PreviewMountShowsTheSpeederUprightLitAndInItsGap)
{
    vlx::Object3D* mount = model->named<vlx::Object3D>("DUMMYBOX");
    ASSERT_NE(mount, nullptr);
    const vlx::Matrix4& m = mount->world_matrix;
    const auto turned = [&](const vlx::Vector3& v) { return vlx::transform_direction(v, m); };

    const vlx::Vector3 up = turned({0.0f, 1.0f, 0.0f});
    EXPECT_GT(up.z, 0.99f) << "upright";
    const vlx::Vector3 nose = turned({0.0f, 0.0f, -1.0f});
    const vlx::Vector3 side = turned({1.0f, 0.0f, 0.0f});
    EXPECT_LT(nose.y, -0.2f) << "the nose turned towards the camera";
    EXPECT_GT(std::abs(nose.x), 0.7f) << "mostly side on";
    EXPECT_LT(side.y, 0.0f) << "the near side is the one the nose turns to";

    const layout::Area box = preview_box();
    for (float x : {-75.0f, 75.0f})
        for (float y : {-20.0f, 120.0f})
            for (float z : {-180.0f, 160.0f}) {
                const GuiPoint seen = project(*model->camera, vlx::transform_point({x, y, z}, m));
                SCOPED_TRACE(testing::Message() << "corner " << x << " " << y << " " << z);
                EXPECT_TRUE(seen.in_front);
                EXPECT_GE(seen.x, box.x0);
                EXPECT_LE(seen.x, box.x1);
                EXPECT_GE(seen.y, box.y0);
                EXPECT_LE(seen.y, box.y1);
            }

    // Every light reaches the near side and the top from where it stands.
    const vlx::LightSet* lights = model->named<vlx::LightSet>("LightSet:All Lights");
    ASSERT_NE(lights, nullptr);
    for (const vlx::Light* light : lights->lights) {
        ASSERT_NE(light, nullptr);
        const vlx::Vector3 towards = light->world_matrix.translation() - m.translation();
        EXPECT_GT(vlx::dot(towards, side), 0.0f) << light->name();
        EXPECT_GT(vlx::dot(towards, up), 0.0f) << light->name();
        EXPECT_GT(light->range, vlx::length(towards)) << light->name();
    }
}

// The front end clears only depth: every ray of the view must meet the
// backdrop's side within its height and the far plane.
TEST_F(InterfaceData, BackdropFillsTheView)
{
    const vlx::Camera& camera = *model->camera;
    const vlx::Model* backdrop = model->named<vlx::Model>("Cylinder01");
    ASSERT_NE(backdrop, nullptr);
    const std::vector<vlx::Vector3> vertices = world_vertices(*backdrop);
    ASSERT_FALSE(vertices.empty());
    const vlx::Vector3 eye = camera.world_matrix.row(3);
    float radius = 1e30f, top = -1e30f, bottom = 1e30f;
    for (const vlx::Vector3& v : vertices) {
        radius = std::min(radius, std::hypot(v.x - eye.x, v.y - eye.y));
        top = std::max(top, v.z);
        bottom = std::min(bottom, v.z);
    }
    const float sx = camera.projection(0, 0), sy = camera.projection(1, 1);
    for (float gx : {-1.0f, 0.0f, 1.0f})
        for (float gy : {-0.75f, 0.0f, 0.75f}) {
            // The view-space direction of that GUI point, into world space.
            const vlx::Vector3 local{gx / sx, -gy / (0.75f * sy), -1.0f};
            const vlx::Matrix4& w = camera.world_matrix;
            const vlx::Vector3 d = w.row(0) * local.x + w.row(1) * local.y + w.row(2) * local.z;
            const float across = std::hypot(d.x, d.y);
            ASSERT_GT(across, 0.0f);
            // The flat sides come nearer between their corners; the corners
            // are the farthest, so the highest and lowest a ray can meet.
            const vlx::Vector3 hit = eye + d * (radius / across);
            EXPECT_LT(hit.z, top) << gx << ", " << gy;
            EXPECT_GT(hit.z, bottom) << gx << ", " << gy;
            EXPECT_LT(vlx::length(hit - eye), camera.far_plane) << gx << ", " << gy;
        }
}

// Every row of the layout table: its anchor is a child of its screen's
// panel, named for the anchor table, moved by the screen's one controller,
// at its table position at rest and off the screen at both ends; the
// panel's plates leave the view whole at both ends, and were stored so.
TEST_F(InterfaceData, AnchorsRestOnTheLayoutAndSwingOutOfView)
{
    const vlx::Camera& camera = *model->camera;
    std::set<std::string> placed;
    for (const char* screen : layout::screens) {
        SCOPED_TRACE(screen);
        const Animation& animation = model->animations[screen];
        ASSERT_EQ(animation.controllers.size(), 1u) << "one controller moves the panel";
        auto* panel = dynamic_cast<vlx::Model*>(animation.controllers[0]->object());
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->name(), std::string(screen) + "-PANEL");
        EXPECT_DOUBLE_EQ(animation.controllers[0]->end_time(), layout::panel_seconds);

        // The plates that swing with the panel: its own, its widgets' and its picture's.
        std::vector<vlx::Model*> plates = panel_plates(*model, *panel);
        plates.push_back(panel);
        const layout::PicturePlace* picture = nullptr;
        for (const layout::PicturePlace& place : layout::picture_places)
            if (std::string(place.screen) == screen)
                picture = &place;
        if (picture != nullptr) {
            auto* plate = model->named<vlx::Model>(std::string(screen) + "-PICTURE");
            ASSERT_NE(plate, nullptr);
            EXPECT_EQ(plate->parent, panel);
            plates.push_back(plate);
        }
        for (const vlx::Model* plate : plates)
            for (const vlx::Vector3& v : world_vertices(*plate))
                EXPECT_GT(project(camera, v).x, 1.0f) << plate->name() << " stored out of view";

        struct Moment {
            double time;
            float side;   // 0: at rest; +1 / -1: right / left of the view
        };
        for (const Moment moment : {Moment{0.0, 1.0f}, Moment{layout::panel_rest_seconds, 0.0f},
                                    Moment{layout::panel_seconds, -1.0f}}) {
            SCOPED_TRACE(moment.time);
            pose(animation, moment.time);
            for (const layout::AnchorPlace& place : layout::anchor_places) {
                if (std::string(place.screen) != screen)
                    continue;
                SCOPED_TRACE(place.anchor);
                vlx::Object3D* anchor =
                    model->named<vlx::Object3D>(std::string(screen) + "-X-" + place.anchor);
                ASSERT_NE(anchor, nullptr);
                EXPECT_EQ(anchor->parent, panel);
                EXPECT_NE(std::find(animation.anchors.begin(), animation.anchors.end(), anchor),
                          animation.anchors.end());
                EXPECT_GE(AnchorTable::find(place.anchor), 0) << "an anchor-table name";
                const GuiPoint at = project_anchor(camera, *anchor);
                EXPECT_TRUE(at.in_front);
                if (moment.side == 0.0f) {
                    EXPECT_NEAR(at.x, place.x, 1e-3f);
                    EXPECT_NEAR(at.y, place.y, 1e-3f);
                    placed.insert(anchor->name());
                } else {
                    EXPECT_TRUE(off_screen(at)) << at.x << ", " << at.y;
                }
            }
            if (moment.side != 0.0f) {
                for (const vlx::Model* plate : plates)
                    for (const vlx::Vector3& v : world_vertices(*plate)) {
                        const GuiPoint at = project(camera, v);
                        EXPECT_TRUE(at.in_front);
                        EXPECT_GT(at.x * moment.side, 1.0f) << plate->name() << " left in view";
                    }
            } else if (picture != nullptr) {
                // At rest the picture covers its rectangle, corner on corner.
                float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
                for (const vlx::Vector3& v : world_vertices(*plates.back())) {
                    const GuiPoint at = project(camera, v);
                    x0 = std::min(x0, at.x), y0 = std::min(y0, at.y);
                    x1 = std::max(x1, at.x), y1 = std::max(y1, at.y);
                }
                EXPECT_NEAR(x0, picture->x0, 1e-3f);
                EXPECT_NEAR(y0, picture->y0, 1e-3f);
                EXPECT_NEAR(x1, picture->x1, 1e-3f);
                EXPECT_NEAR(y1, picture->y1, 1e-3f);
            }
        }
        // Every anchor of the screen is a row of the table.
        for (const vlx::Object3D* anchor : animation.anchors)
            EXPECT_EQ(placed.count(anchor->name()), 1u) << anchor->name() << " has no row";
    }
}

// What the screens place at fixed GUI positions, as their layout tables
// give them, with the widest text each shows. None of these lists holds
// more items than rows, so none shows its arrows.
using layout::AnchorPlace;
using layout::Widget;
const AnchorPlace fixed_widgets[] = {
    {"PR", "roster", -0.98f, -0.2f, "JOHN DOE", 0.06f, layout::align_left, layout::hangs_below, 10, Widget::list},
    {"PR", "stat names", -0.18f, -0.2f, "TOP SPEED", 0.06f, layout::align_left, layout::hangs_below, 10, Widget::list},
    {"PR", "stat values", 0.98f, -0.2f, "2147483647$", 0.06f, layout::align_right, layout::hangs_below, 10,
     Widget::list},
    {"NP", "name box", -0.75f, -0.25f, "JOHN DOE", 0.075f, layout::align_left, layout::hangs_below, 1, Widget::text},
    {"ER", "message", 0.0f, 0.0f, "ARE YOU SURE YOU WANT TO DO THIS?", 0.055f, layout::align_centre,
     layout::centred_on, 4, Widget::list},
    {"SP", "captions", 0.17f, -0.2f, "HEAT GENERATION", 0.045f, layout::align_left, layout::hangs_below, 14,
     Widget::list},
    {"HS", "name header", -0.98f, -0.1f, "NAME", 0.075f, layout::align_left, layout::hangs_below, 1, Widget::text},
    {"HS", "track header", 0.45f, -0.1f, "TRACK", 0.075f, layout::align_right, layout::hangs_below, 1, Widget::text},
    {"HS", "value header", 0.98f, -0.1f, "SPEED", 0.075f, layout::align_right, layout::hangs_below, 1, Widget::text},
    {"HS", "names", -0.98f, 0.0f, "JOHN DOE", 0.055f, layout::align_left, layout::hangs_below, 10, Widget::list},
    {"HS", "tracks", 0.45f, 0.0f, "SHARP REEF", 0.055f, layout::align_right, layout::hangs_below, 10, Widget::list},
    {"HS", "values", 0.98f, 0.0f, "60:00:00", 0.055f, layout::align_right, layout::hangs_below, 10, Widget::list},
};

struct Box {
    std::string what;
    layout::Area area;
    bool fixed;   // placed by a screen's own table: only inside the GUI area
};

bool overlap(const layout::Area& a, const layout::Area& b)
{
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

// A screen's widgets measured with the font the screens draw: its rows, the
// widgets it places relative to them (the credits' PAUSE button, the quit
// screen's centred question, and the offset widgets of the layout table:
// the address prompt, the pause screen's tries label, the shop's SELECT,
// the results' values list, the network results' captions and columns) and
// at fixed positions (the shop's bars among them), and the picture its panel
// carries. The shop's preview
// speeder counts as a box round its mount.
class ScreenBoxes {
public:
    explicit ScreenBoxes(vlx::FileArchiveLocator& textures) : _source("font-a", &textures), _font(_source), _text(_font)
    {
    }

    layout::Area measure(const AnchorPlace& place)
    {
        _text.set_text(place.text);
        _text.size_x = _text.size_y = place.text_size;
        const vlx::Text::Extent e = _text.extent();
        return layout::widget_area(place, e.width, e.height);
    }

    std::vector<Box> of(const std::string& screen)
    {
        std::vector<Box> boxes;
        for (const AnchorPlace& place : layout::anchor_places)
            if (place.screen == screen)
                boxes.push_back({place.anchor, measure(place), false});
        const auto relative = [&](const char* anchor, const char* what, float dx, float dy, float size, int horizontal,
                                  int rows, Widget widget) {
            const AnchorPlace* base = layout::find(screen, anchor);
            AnchorPlace place{screen.c_str(), what, base->x + dx, base->y + dy, what, size, horizontal,
                              rows > 1 ? layout::hangs_below : layout::stands_above, rows, widget};
            boxes.push_back({what, measure(place), false});
        };
        if (screen == "CD") {
            // PAUSE and PLAY take turns there; PAUSE is the wider.
            relative("BACK", "PAUSE", layout::credits_pause_offset, 0.0f, 0.075f, layout::align_left, 1, Widget::text);
        } else if (screen == "QT") {
            // a list of three rows centred on the screen's centre
            const AnchorPlace question{"QT", "question", 0.0f, 0.0f, "DO YOU REALLY WANT TO QUIT?", 0.075f,
                                       layout::align_centre, layout::centred_on, 3, Widget::list};
            boxes.push_back({"question", measure(question), false});
        } else if (screen == "SP") {
            // the fourteen bars: from x 0.2, up to 0.6 long, rows -0.15 to 0.42
            boxes.push_back({"bars", {0.2f, -0.15f, 0.8f, 0.42f}, true});
            boxes.push_back({"preview speeder", preview_box(), false});
        }
        for (const layout::OffsetPlace& offset : layout::offset_places)
            if (offset.widget.screen == screen)
                boxes.push_back({offset.widget.anchor, measure(layout::offset_place(offset)), false});
        for (const AnchorPlace& place : fixed_widgets)
            if (place.screen == screen) {
                layout::Area area = measure(place);
                if (place.widget == Widget::list)
                    area.x1 -= 0.01f + 0.8f * place.text_size;   // no arrows
                boxes.push_back({place.anchor, area, true});
            }
        for (const layout::PicturePlace& picture : layout::picture_places)
            if (picture.screen == screen)
                boxes.push_back({"picture", {picture.x0, picture.y0, picture.x1, picture.y1}, false});
        return boxes;
    }

private:
    vlx::GeneralImageParser _source;
    vlx::ImageFont _font;
    vlx::Text _text;
};

// Every screen's widgets, at the widest texts they show: inside the safe
// area (what a screen's own table fixes, inside the GUI area) and no two
// overlapping. The picture screens show one picture of 4:3, but for the
// loading screen, whose picture has the loading indicator's shape.
TEST_F(InterfaceData, WidgetsOfAScreenFitAndKeepApart)
{
    ScreenBoxes measure(model->textures());
    for (const char* screen : layout::screens) {
        SCOPED_TRACE(screen);
        const std::vector<Box> boxes = measure.of(screen);
        ASSERT_FALSE(boxes.empty());
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            const Box& a = boxes[i];
            const float x_limit = a.fixed ? 1.0f : 0.95f, y_limit = a.fixed ? 0.75f : 0.70f;
            EXPECT_GE(a.area.x0, -x_limit) << a.what;
            EXPECT_LE(a.area.x1, x_limit) << a.what;
            EXPECT_GE(a.area.y0, -y_limit) << a.what;
            EXPECT_LE(a.area.y1, y_limit) << a.what;
            // (what a screen's own table fixes, such as the shop's bars in
            // the blank rows of its captions, is that table's arrangement)
            for (std::size_t j = i + 1; j < boxes.size(); ++j)
                if (!a.fixed || !boxes[j].fixed) {
                    EXPECT_FALSE(overlap(a.area, boxes[j].area)) << a.what << " overlaps " << boxes[j].what;
                }
        }
    }
    for (const layout::PicturePlace& picture : layout::picture_places)
        if (picture.screen != std::string("LS")) {
            EXPECT_NEAR((picture.x1 - picture.x0) / (picture.y1 - picture.y0), 4.0f / 3.0f, 0.02f) << picture.screen;
        }
}

// A quad of a screen's panel at rest, in GUI units, and the columns of the
// panel image it shows from its left edge to its right.
struct PanelQuad {
    layout::Area area;
    float u0, u1;
    const vlx::Model* plate;   // the model the quad belongs to

    // The part the image's light stripe shows on, half a texel of filtering
    // counted; empty (x1 == x0) when none.
    layout::Area lit() const
    {
        const float end = (float(panel_stripe_texels) + 0.5f) / float(panel_image_side);
        float x1 = area.x0;
        if (u0 < end)
            x1 = u1 <= end ? area.x1 : area.x0 + (end - u0) / (u1 - u0) * (area.x1 - area.x0);
        return {area.x0, area.y0, x1, area.y1};
    }
};

// The quads of a screen's panel and its widget plates, posed at rest, in
// stream order, each with the model it belongs to.
std::vector<PanelQuad> panel_quads(const InterfaceModel& model, const Animation& animation)
{
    pose(animation, layout::panel_rest_seconds);
    std::vector<PanelQuad> quads;
    auto* panel = dynamic_cast<vlx::Model*>(animation.controllers.at(0)->object());
    if (panel == nullptr)
        return quads;
    std::vector<vlx::Model*> models{panel};
    for (vlx::Model* plate : panel_plates(model, *panel))
        models.push_back(plate);
    for (const vlx::Model* plate : models) {
        if (plate->batches.empty() || plate->batches[0].streams.empty())
            continue;
        const auto* producer = dynamic_cast<const vlx::NormalManagingGP*>(plate->batches[0].streams[0]);
        if (producer == nullptr || producer->geometry == nullptr)
            continue;
        const std::vector<vlx::Vector3> corners = world_vertices(*plate);
        for (std::size_t q = 0; q + 4 <= corners.size(); q += 4) {
            PanelQuad quad{{1e30f, 1e30f, -1e30f, -1e30f}, 0.0f, 0.0f, plate};
            float left_u = 0.0f, right_u = 0.0f;
            for (std::size_t k = q; k < q + 4; ++k) {
                const GuiPoint at = project(*model.camera, corners[k]);
                float uv[2];
                std::memcpy(uv, producer->geometry->channel_data(2) + 8 * k, sizeof uv);
                if (at.x < quad.area.x0)
                    left_u = uv[0];
                if (at.x > quad.area.x1)
                    right_u = uv[0];
                quad.area = {std::min(quad.area.x0, at.x), std::min(quad.area.y0, at.y),
                             std::max(quad.area.x1, at.x), std::max(quad.area.y1, at.y)};
            }
            quad.u0 = left_u;
            quad.u1 = right_u;
            quads.push_back(quad);
        }
    }
    return quads;
}

bool inside(const layout::Area& inner, const layout::Area& outer, float margin)
{
    return inner.x0 >= outer.x0 + margin && inner.x1 <= outer.x1 - margin && inner.y0 >= outer.y0 + margin &&
           inner.y1 <= outer.y1 - margin;
}

bool is_empty(const layout::Area& a)
{
    return a.x1 <= a.x0 || a.y1 <= a.y0;
}

// What the panels show behind the texts, as a player sees it: every widget
// of the layout table on a plate whose unlit part holds it with a margin, so
// that no box edge cuts its text; the plates' light stripes on no text of
// their screen (the lobby's track chooser once lit "TRACK"); and each
// screen's title on a plate of its own, touching no other (the pilot
// selection's tabs once stood on its title's plate).
TEST_F(InterfaceData, PlatesHoldTheirTextsAndKeepTheirLightOffEveryText)
{
    constexpr float margin = 0.01f;
    ScreenBoxes measure(model->textures());
    for (const char* screen : layout::screens) {
        SCOPED_TRACE(screen);
        const std::vector<PanelQuad> quads = panel_quads(*model, model->animations[screen]);
        ASSERT_FALSE(quads.empty());
        std::vector<AnchorPlace> rows;
        for (const AnchorPlace& place : layout::anchor_places)
            if (place.screen == std::string(screen))
                rows.push_back(place);
        for (const layout::OffsetPlace& offset : layout::offset_places)
            if (offset.widget.screen == std::string(screen))
                rows.push_back(layout::offset_place(offset));

        // Each widget on a plate, clear of its edges and of its light.
        std::vector<std::size_t> title_quads;
        for (const AnchorPlace& row : rows) {
            SCOPED_TRACE(row.anchor);
            const layout::Area text = measure.measure(row);
            bool held = false;
            for (std::size_t q = 0; q < quads.size(); ++q) {
                const layout::Area lit = quads[q].lit();
                layout::Area unlit = quads[q].area;
                unlit.x0 = lit.x1;
                held = held || inside(text, unlit, margin);
                if (row.anchor == std::string("LABEL") && overlap(quads[q].area, text))
                    title_quads.push_back(q);
            }
            EXPECT_TRUE(held) << "no plate holds " << row.text << " at " << text.x0 << ", " << text.y0 << " to "
                              << text.x1 << ", " << text.y1;
        }

        // No stripe on any text the screen shows, its own plate's or another's.
        for (const Box& box : measure.of(screen)) {
            if (box.what == "picture" || box.what == "preview speeder")
                continue;
            for (const PanelQuad& quad : quads) {
                const layout::Area lit = quad.lit();
                EXPECT_FALSE(!is_empty(lit) && overlap(lit, box.area))
                    << "a plate's light at x " << lit.x0 << " to " << lit.x1 << ", y " << lit.y0 << " to " << lit.y1
                    << " crosses " << box.what;
            }
        }

        // The title's plate touches no other.
        ASSERT_FALSE(title_quads.empty()) << "no plate behind the title";
        for (std::size_t q = 0; q < quads.size(); ++q) {
            if (std::find(title_quads.begin(), title_quads.end(), q) != title_quads.end())
                continue;
            for (const std::size_t t : title_quads)
                EXPECT_FALSE(overlap(quads[t].area, quads[q].area))
                    << "the title's plate meets the plate at " << quads[q].area.x0 << ", " << quads[q].area.y0;
        }
    }
}

// The buttons whose text changes while their screen shows, with every text
// they take; the layout table's row holds the widest.
struct ChangingButton {
    const char* screen;
    const char* anchor;
    std::vector<const char*> texts;
};

const ChangingButton changing_buttons[] = {
    {"ST", "OK", {"OK", "EXIT", "CONTINUE"}},   // single race and championship results
    {"NR", "SAVEBUTTON", {"SAVE", "SAVED"}},
    {"WF", "OK", {"OK", "READY"}},
};

// A button answers a click over its text's extent, measured afresh from its
// anchor (its bottom-left corner): for every text a button shows, that area
// lies on its plate, clear of the plate's edges and of its light, so that a
// click the button answers is one on its plate and no text runs out of its
// box (the results' OK once read "CONTINUE" on a plate sized for "EXIT").
TEST_F(InterfaceData, EveryButtonTextAndItsHitAreaLieOnItsPlate)
{
    constexpr float margin = 0.01f;
    ScreenBoxes measure(model->textures());
    std::vector<std::pair<AnchorPlace, std::string>> cases;
    for (const AnchorPlace& place : layout::anchor_places)
        if (place.widget == Widget::text && place.anchor != std::string("LABEL"))
            cases.emplace_back(place, place.text);
    for (const ChangingButton& button : changing_buttons) {
        const AnchorPlace* place = layout::find(button.screen, button.anchor);
        ASSERT_TRUE(place) << button.screen << " " << button.anchor;
        for (const char* text : button.texts)
            cases.emplace_back(*place, text);
    }
    for (auto& [place, text] : cases) {
        SCOPED_TRACE(std::string(place.screen) + " " + place.anchor + " \"" + text + "\"");
        place.text = text.c_str();
        const layout::Area hit = measure.measure(place);
        bool held = false;
        for (const PanelQuad& quad : panel_quads(*model, model->animations[place.screen])) {
            layout::Area unlit = quad.area;
            unlit.x0 = quad.lit().x1;
            held = held || inside(hit, unlit, margin);
        }
        EXPECT_TRUE(held) << "no plate holds x " << hit.x0 << " to " << hit.x1 << ", y " << hit.y0 << " to "
                          << hit.y1;
    }
}

// The network results' headers stand over their columns: PLAYER starts
// where the names start, each figure header ends where its figures end. A
// right-aligned list box ends its items 0.4 rows left of its place (the
// room its arrows take), a right-aligned label its text at its place.
TEST_F(InterfaceData, NetworkResultsHeadersEndWhereTheirColumnsEnd)
{
    const auto row = [](const char* name) -> AnchorPlace {
        if (const AnchorPlace* place = layout::find("MR", name))
            return *place;
        for (const layout::OffsetPlace& offset : layout::offset_places)
            if (offset.widget.screen == std::string("MR") && offset.widget.anchor == std::string(name))
                return layout::offset_place(offset);
        ADD_FAILURE() << "no row " << name;
        return {};
    };
    const auto text_edge = [](const AnchorPlace& place) {
        if (place.horizontal != layout::align_right)
            return place.x;
        return place.widget == Widget::list ? place.x - 0.4f * place.text_size : place.x;
    };
    const std::pair<const char*, const char*> columns[] = {{"PLAYER caption", "ROSTER"},
                                                           {"TRACK TIME caption", "track times"},
                                                           {"LAP TIME caption", "lap times"},
                                                           {"TOP SPEED caption", "STATS"}};
    for (const auto& [header_name, column_name] : columns) {
        SCOPED_TRACE(header_name);
        const AnchorPlace header = row(header_name), column = row(column_name);
        EXPECT_EQ(header.horizontal, column.horizontal);
        EXPECT_NEAR(text_edge(header), text_edge(column), 1e-4f);
        EXPECT_LT(header.y, column.y);
    }
}

// The arrangement the multiplayer screens promise their players, on the
// measured widgets: what reads top to bottom and left to right stays so.
// The lobby's slot rows make one column, 0.06 apart; the set-up captions
// stand right of it and left of their choosers, on the choosers' lines; the
// chat rows come below the slots, the chat box and SEND below them, OK and
// BACK below all. The network results read names, race time, lap time, top
// speed from left to right, each under its caption.
TEST_F(InterfaceData, MultiplayerScreensKeepTheirOrder)
{
    enum Relation { above, left_of, same_line };
    struct Order {
        const char* screen;
        const char* first;
        Relation relation;
        const char* second;
    };
    const Order orders[] = {
        {"MP", "LABEL", above, "HOST"},
        {"MP", "HOST", above, "JOIN"},
        {"MP", "JOIN", above, "BACK"},
        {"JO", "LABEL", above, "prompt"},
        {"JO", "prompt", above, "IPADDRESS"},
        {"JO", "IPADDRESS", above, "CONNECT"},
        {"JO", "CONNECT", above, "BACK"},
        {"CG", "LABEL", above, "MSG"},
        {"CG", "MSG", above, "BACK"},
        {"WF", "LABEL", above, "SLOT1"},
        {"WF", "LABEL", above, "TRKLABEL"},
        {"WF", "SLOT1", left_of, "TRKLABEL"},
        {"WF", "SLOT4", left_of, "LAPSLABEL"},
        {"WF", "SLOT6", left_of, "DIFFLABEL"},
        {"WF", "TRKLABEL", left_of, "TRKBUTTON"},
        {"WF", "LAPSLABEL", left_of, "LAPSBUTTON"},
        {"WF", "DIFFLABEL", left_of, "DIFFBUTTON"},
        {"WF", "TRKLABEL", same_line, "TRKBUTTON"},
        {"WF", "LAPSLABEL", same_line, "LAPSBUTTON"},
        {"WF", "DIFFLABEL", same_line, "DIFFBUTTON"},
        {"WF", "TRKBUTTON", above, "LAPSBUTTON"},
        {"WF", "LAPSBUTTON", above, "DIFFBUTTON"},
        {"WF", "SLOT8", above, "MSG"},
        {"WF", "DIFFBUTTON", above, "MSG"},
        {"WF", "MSG", above, "EDIT_BOX"},
        {"WF", "MSG", above, "SEND"},
        {"WF", "EDIT_BOX", left_of, "SEND"},
        {"WF", "EDIT_BOX", same_line, "SEND"},
        {"WF", "EDIT_BOX", above, "BACK"},
        {"WF", "SEND", above, "OK"},
        {"WF", "BACK", left_of, "OK"},
        {"WF", "BACK", same_line, "OK"},
        {"MR", "LABEL", above, "PLAYER caption"},
        {"MR", "PLAYER caption", above, "ROSTER"},
        {"MR", "TRACK TIME caption", above, "track times"},
        {"MR", "LAP TIME caption", above, "lap times"},
        {"MR", "TOP SPEED caption", above, "STATS"},
        {"MR", "ROSTER", left_of, "track times"},
        {"MR", "PLAYER caption", left_of, "TRACK TIME caption"},
        {"MR", "track times", left_of, "lap times"},
        {"MR", "lap times", left_of, "STATS"},
        {"MR", "TRACK TIME caption", same_line, "TOP SPEED caption"},
        {"MR", "ROSTER", above, "BACK"},
        {"MR", "STATS", above, "BACK"},
    };
    ScreenBoxes measure(model->textures());
    std::map<std::string, std::vector<Box>> screens;
    const auto box = [&](const char* screen, const char* what) -> const Box* {
        auto found = screens.find(screen);
        if (found == screens.end())
            found = screens.emplace(screen, measure.of(screen)).first;
        for (const Box& b : found->second)
            if (b.what == what)
                return &b;
        return nullptr;
    };
    for (const Order& order : orders) {
        SCOPED_TRACE(testing::Message() << order.screen << " " << order.first << " / " << order.second);
        const Box* first = box(order.screen, order.first);
        const Box* second = box(order.screen, order.second);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        const layout::Area& a = first->area;
        const layout::Area& b = second->area;
        switch (order.relation) {
        case above: EXPECT_LE(a.y1, b.y0); break;
        case left_of: EXPECT_LE(a.x1, b.x0); break;
        case same_line: EXPECT_NEAR(a.y1, b.y1, 1e-4f); break;
        }
    }

    // The slot rows: one column, a row every 0.06, alike.
    const AnchorPlace* first_slot = layout::find("WF", "SLOT1");
    ASSERT_NE(first_slot, nullptr);
    for (int k = 1; k <= 8; ++k) {
        const std::string name = "SLOT" + std::to_string(k);
        SCOPED_TRACE(name);
        const AnchorPlace* slot = layout::find("WF", name);
        ASSERT_NE(slot, nullptr);
        EXPECT_EQ(slot->x, first_slot->x);
        EXPECT_NEAR(slot->y - first_slot->y, 0.06f * float(k - 1), 1e-5f);
        EXPECT_EQ(slot->widget, Widget::roll);
        EXPECT_EQ(slot->text_size, first_slot->text_size);
        EXPECT_STREQ(slot->text, first_slot->text);
    }
}

// What a screen draws, laid out as the front end lays it out, each text as
// wide as the font metrics the data tool sizes the plates with: the rows and
// offset widgets of the layout table, the widgets a screen places from an
// anchor in its own code, those it fixes in its own table, and its
// pictures. A roll box's widest item and its arrows (buttons) are separate
// parts; a list counts whole, the room of its arrows included.
struct Drawn {
    std::string what;
    layout::Area area;
    bool text;       // a text, as against arrows or a picture
    bool anchored;   // follows an anchor of the panel, so it stands on a plate
    float x, y;      // its place: where the screen puts the widget
};

// Widgets the screens place at an offset from an anchor in their own code;
// a row of the same name among the layout table's offset widgets stands for
// the same widget. The statistics values come separately: their place is
// the results screens' own (race_statistics::values_position).
struct CodePlaced {
    const char* anchor;
    float dx, dy;
    AnchorPlace widget;   // screen, name and widget as at an anchor (x, y unused)
};

const CodePlaced code_placed[] = {
    {"BACK", layout::credits_pause_offset, 0.0f, {"CD", "PAUSE", 0, 0, "PAUSE", 0.075f}},
    {"RESTART", 0.0f, -0.24f, {"PS", "tries", 0, 0, "TRIES LEFT: 3", 0.05f}},
    {"BUY", -0.1f, 0.0f, {"SP", "SELECT", 0, 0, "SELECT", 0.075f, layout::align_right}},
};

void add_drawn(std::vector<Drawn>& parts, const AnchorPlace& place, bool anchored)
{
    const float width = interface_font_width(place.text, place.text_size);
    layout::Area area = layout::widget_area(place, width, place.text_size);
    if (place.widget == Widget::roll) {
        // (the arrows reach a tenth of a row beyond the row, above and below)
        const layout::Area arrows{area.x1 - 0.5f * place.text_size, area.y0 - 0.1f * place.text_size, area.x1,
                                  area.y1 + 0.1f * place.text_size};
        parts.push_back({std::string(place.anchor) + " arrows", arrows, false, anchored, place.x, place.y});
        area.x1 = area.x0 + width;
    } else if (!anchored && place.widget == Widget::list) {
        area.x1 -= 0.01f + 0.8f * place.text_size;   // holds no more items than rows: no arrows
    }
    parts.push_back({place.anchor, area, true, anchored, place.x, place.y});
}

std::vector<Drawn> drawn_on(const std::string& screen)
{
    std::vector<Drawn> parts;
    std::set<std::string> names;
    const auto add = [&](const AnchorPlace& place, bool anchored) {
        if (names.insert(place.anchor).second)
            add_drawn(parts, place, anchored);
    };
    for (const AnchorPlace& place : layout::anchor_places)
        if (place.screen == screen)
            add(place, true);
    for (const CodePlaced& placed : code_placed)
        if (placed.widget.screen == screen) {
            const AnchorPlace* base = layout::find(screen, placed.anchor);
            AnchorPlace place = placed.widget;
            place.x = base->x + placed.dx;
            place.y = base->y + placed.dy;
            add(place, true);
        }
    if (screen == "ST") {
        const AnchorPlace* stats = layout::find("ST", "STATS");
        AnchorTable::position(AnchorTable::STATS) = {stats->x, stats->y};
        // The list's first row stays empty: the values show from the second.
        const GUIPoint at = race_statistics::values_position();
        const float row = race_statistics::text_size;
        add(layout::list_row("ST", "values", at.x, at.y + row, "00:00:00", row, layout::align_right,
                             layout::hangs_below, 19),
            true);
        parts.back().y = at.y;   // the list's own place, a row above
    }
    for (const layout::OffsetPlace& offset : layout::offset_places)
        if (offset.widget.screen == screen)
            add(layout::offset_place(offset), true);
    if (screen == "QT")
        add({"QT", "question", 0.0f, 0.0f, "DO YOU REALLY WANT TO QUIT?", 0.075f, layout::align_centre,
             layout::centred_on, 3, Widget::list},
            false);
    for (const AnchorPlace& place : fixed_widgets)
        if (place.screen == screen)
            add(place, false);
    if (screen == "SP") {
        parts.push_back({"bars", {0.2f, -0.15f, 0.8f, 0.42f}, false, false, 0.0f, 0.0f});
        parts.push_back({"preview speeder", preview_box(), false, false, 0.0f, 0.0f});
    }
    for (const layout::PicturePlace& picture : layout::picture_places)
        if (picture.screen == screen)
            parts.push_back({"picture", {picture.x0, picture.y0, picture.x1, picture.y1}, false, true, 0.0f, 0.0f});
    return parts;
}

// Side by side on one line, two parts keep at least this much apart, so
// that no text seems to run into the next one or into its arrows.
constexpr float line_clearance = 0.02f;

// Nothing a screen draws overlaps anything else it draws, nor comes nearer
// than line_clearance beside it on its line; every text that follows an
// anchor stands on a plate, clear of its edges and of its light (the shop's
// SELECT once stood on the bare backdrop beside BUY's plate, and the high
// scores' CHAMPIONSHIP ran into its arrows). What a screen's own table
// fixes keeps clear of the rest; among itself it is that table's
// arrangement.
//
// A screen hides some of its texts (the pause screen's tries outside a
// championship, the shop's BUY for a part owned), and a plate shows only
// while its text does: so each text stands on a plate of its own, the
// model "XX-PLATE-<name>", whose origin is the text's place, where the front
// end finds the text that the plate follows; no two texts stand so near
// that the front end could not tell them apart.
// (Every screen's plates were once one mesh, and the pause screen showed an
// empty plate above RESUME where the tries label was hidden.)
TEST_F(InterfaceData, WhatAScreenDrawsKeepsClearAndEachTextStandsOnAPlate)
{
    constexpr float margin = 0.01f;
    for (const char* screen : layout::screens) {
        SCOPED_TRACE(screen);
        const std::vector<Drawn> parts = drawn_on(screen);
        for (std::size_t i = 0; i < parts.size(); ++i)
            for (std::size_t j = i + 1; j < parts.size(); ++j) {
                const Drawn& a = parts[i];
                const Drawn& b = parts[j];
                if (!a.anchored && !b.anchored && a.what != "picture" && b.what != "picture")
                    continue;
                const bool same_line = a.area.y0 < b.area.y1 && b.area.y0 < a.area.y1;
                const float gap = std::max(b.area.x0 - a.area.x1, a.area.x0 - b.area.x1);
                EXPECT_FALSE(same_line && gap < line_clearance)
                    << a.what << " (x " << a.area.x0 << " to " << a.area.x1 << ") and " << b.what << " (x "
                    << b.area.x0 << " to " << b.area.x1 << ") are " << gap << " apart on one line";
            }

        const std::vector<PanelQuad> quads = panel_quads(*model, model->animations[screen]);
        for (const Drawn& part : parts) {
            if (!part.text || !part.anchored)
                continue;
            bool held = false;
            for (const PanelQuad& quad : quads) {
                layout::Area unlit = quad.area;
                unlit.x0 = quad.lit().x1;
                held = held || inside(part.area, unlit, margin);
            }
            EXPECT_TRUE(held) << "no plate holds " << part.what << " at x " << part.area.x0 << " to "
                              << part.area.x1 << ", y " << part.area.y0 << " to " << part.area.y1;

            const std::string own = std::string(screen) + "-PLATE-" + part.what;
            bool own_holds = false;
            for (const PanelQuad& quad : quads)
                own_holds = own_holds || (quad.plate->name() == own && inside(part.area, quad.area, 0.0f));
            if (const vlx::Model* plate = model->named<vlx::Model>(own)) {
                const GuiPoint origin = project(*model->camera, plate->world_matrix.row(3));
                EXPECT_NEAR(origin.x, part.x, 1e-3f) << own << "'s origin is not " << part.what << "'s place";
                EXPECT_NEAR(origin.y, part.y, 1e-3f) << own << "'s origin is not " << part.what << "'s place";
            }
            for (const Drawn& other : parts)
                if (&other != &part && other.text && other.anchored) {
                    EXPECT_GT(std::hypot(other.x - part.x, other.y - part.y), 2.0f * WidgetPlates::reach)
                        << part.what << " and " << other.what << " stand too near for the front end to tell "
                        << "their plates apart";
                }
            EXPECT_TRUE(own_holds) << "no plate of its own (" << own << ") holds " << part.what;
        }
    }
}

// The results screens' statistics: each value (one row below its name in
// the lists) reads on its name's line, where the names list hangs from
// STATS and the values list from the place the screens give it.
TEST_F(InterfaceData, EveryStatisticsValueStandsOnItsNamesLine)
{
    const AnchorPlace* stats = layout::find("ST", "STATS");
    ASSERT_NE(stats, nullptr);
    AnchorTable::position(AnchorTable::STATS) = {stats->x, stats->y};
    const GUIPoint names = race_statistics::names_position();
    const GUIPoint values = race_statistics::values_position();
    EXPECT_GT(values.x, names.x);
    const float row = race_statistics::text_size;
    for (const std::uint32_t name_row : {race_statistics::track_time_row, race_statistics::best_lap_row,
                                         race_statistics::average_speed_row, race_statistics::top_speed_row,
                                         race_statistics::mach_row}) {
        const float name_top = names.y + float(name_row) * row;
        const float value_top = values.y + float(name_row + 1) * row;
        EXPECT_NEAR(value_top, name_top, 1e-4f) << "the value of names row " << name_row << " stands "
                                                << (value_top - name_top) / row << " rows below it";
    }
}

// The four corner buttons (SHOP, HIGHSCORE, OPTIONS, QUIT) look alike on
// every screen that carries them: one text size throughout.
TEST_F(InterfaceData, CornerButtonsAreOneSizeOnEveryScreen)
{
    const AnchorPlace* reference = layout::find("GT", "SHOP");
    ASSERT_NE(reference, nullptr);
    int screens = 0;
    for (const char* screen : layout::screens) {
        bool carries = false;
        for (const char* corner : {"SHOP", "HIGHSCORE", "OPTIONS", "QUIT"})
            if (const AnchorPlace* place = layout::find(screen, corner)) {
                carries = true;
                EXPECT_EQ(place->text_size, reference->text_size) << screen << " " << corner;
            }
        screens += carries;
    }
    EXPECT_GE(screens, 6);
}

// The rows of an arrow image that show anything, top and bottom (from the
// image's top, in fractions of its height).
struct CoveredRows {
    float top, bottom;
};

CoveredRows covered_rows(vlx::FileArchiveLocator& textures, const char* name)
{
    vlx::GeneralImageParser image(name, &textures);
    vlx::ImageInfo info;
    const std::vector<std::uint8_t> pixels = read_pixels(image, info);
    int first = info.height, last = -1;
    for (int row = 0; row < info.height; ++row)
        for (int column = 0; column < info.width; ++column)
            if (pixels[(std::size_t(row) * std::size_t(info.width) + std::size_t(column)) * 4 + 3] != 0) {
                first = std::min(first, row);
                last = std::max(last, row);
            }
    return {float(first) / float(info.height), float(last + 1) / float(info.height)};
}

// A roll box's two arrows, one above the other beside its item, keep a gap
// a player sees at the smallest window (640 x 480) and at 1024 x 768: at
// least min_gap pixels between the up arrow's lowest shown row and the down
// arrow's highest, measured from the arrows' sprites as the roll box places
// them and from their images, for every text size a screen gives a roll
// box. (Their images' own margins alone once left about two pixels at
// 640 x 480, which the sprites' blended edges closed.)
TEST_F(InterfaceData, RollBoxArrowsStandApartAtEveryWindowSize)
{
    constexpr float min_gap = 3.0f;   // pixels
    const CoveredRows up_rows = covered_rows(model->textures(), "Arrow-Up-Big");
    const CoveredRows down_rows = covered_rows(model->textures(), "Arrow-Down-Big");
    ASSERT_LT(up_rows.top, up_rows.bottom);
    ASSERT_LT(down_rows.top, down_rows.bottom);
    std::set<float> sizes;
    for (const AnchorPlace& place : layout::anchor_places)
        if (place.widget == Widget::roll)
            sizes.insert(place.text_size);
    ASSERT_FALSE(sizes.empty());
    GUI gui;
    GUIDirector director(&gui);
    for (const float size : sizes) {
        GUIRollBox roll(&director, gui_blank_font(), size, GUIPoint{0.0f, 0.0f}, layout::align_left);
        roll.add_item("A");
        roll.add_item("B");
        roll.update_layout();
        // A sprite counts y upwards from its centre; the image's top row
        // at its top edge.
        const vlx::Sprite& up = roll.up_arrow().sprite();
        const vlx::Sprite& down = roll.down_arrow().sprite();
        const float up_top = -up.y - up.half_height, down_top = -down.y - down.half_height;
        const float up_shown_end = up_top + up_rows.bottom * 2.0f * up.half_height;
        const float down_shown_start = down_top + down_rows.top * 2.0f * down.half_height;
        for (const int window_height : {480, 768}) {
            const float gap = (down_shown_start - up_shown_end) / 1.5f * float(window_height);
            EXPECT_GE(gap, min_gap) << "text size " << size << " at a window " << window_height
                                    << " pixels high: the arrows stand " << gap << " pixels apart";
        }
    }
}

// Every character a screen of the table shows, and every one a player can
// type into an edit box (the address, a chat line, a pilot name: capitals,
// digits, the three Latin-1 capitals, space and / - ? ! . :), and the caret,
// has a glyph in the font the screens draw.
TEST_F(InterfaceData, FontHasEveryGlyphTheScreensShow)
{
    vlx::GeneralImageParser source("font-a", &model->textures());
    const vlx::ImageFont font(source);
    std::set<unsigned char> shown;
    const auto add = [&](const char* text) {
        for (const char* c = text; *c != '\0'; ++c)
            shown.insert(static_cast<unsigned char>(*c));
    };
    for (const AnchorPlace& place : layout::anchor_places)
        add(place.text);
    for (const layout::OffsetPlace& offset : layout::offset_places)
        add(offset.widget.text);
    add("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 /-?!.:|\xC4\xC5\xD6");
    for (const unsigned char c : shown) {
        const vlx::GlyphBox glyph = font.glyph_box(static_cast<char>(c));
        EXPECT_LT(glyph.left, glyph.right) << "no glyph for character " << int(c) << " '" << char(c) << "'";
        EXPECT_NE(glyph.top, glyph.bottom) << "no glyph for character " << int(c);
    }
}

// The window walks find a screen's texts by their first characters above
// each anchor (x to x + 1.6 text sizes, the text's height above y) and see
// that no other screen's text shows where none of the screen's own stands.
// So on each screen the walks check (main, options, credits, quit), every
// other screen's spot either shares room with one of the screen's own spots
// or shows none of its texts.
TEST_F(InterfaceData, OtherScreensSpotsStayClearOfTheWalkedScreens)
{
    const auto spot = [](const AnchorPlace& place) {
        return layout::Area{place.x, place.y - place.text_size, place.x + 1.6f * place.text_size, place.y};
    };
    ScreenBoxes measure(model->textures());
    for (const std::string shown : {"GT", "OP", "CD", "QT"}) {
        SCOPED_TRACE(shown);
        const std::vector<Box> texts = measure.of(shown);
        for (const AnchorPlace& other : layout::anchor_places) {
            if (other.screen == shown)
                continue;
            const layout::Area probe = spot(other);
            const bool shared = std::any_of(std::begin(layout::anchor_places), std::end(layout::anchor_places),
                                            [&](const AnchorPlace& own) {
                                                return own.screen == shown && overlap(spot(own), probe);
                                            });
            if (shared)
                continue;
            for (const Box& text : texts)
                EXPECT_FALSE(overlap(text.area, probe)) << other.screen << " " << other.anchor << " on " << text.what;
        }
    }
}

// The credits anchors 0 to 37 ride up through the view over the credits'
// time: below it at the start, above it at the end, the closing text's last
// line at rest in the fully shown band.
TEST_F(InterfaceData, CreditsRiseThroughTheView)
{
    const vlx::Camera& camera = *model->camera;
    const Animation& credits = model->animations["CREDITS"];
    ASSERT_FALSE(credits.controllers.empty());
    float end = 0.0f;
    for (const vlx::TMController* controller : credits.controllers)
        end = std::max(end, controller->end_time());
    EXPECT_FLOAT_EQ(end, float(layout::credits_seconds));

    std::vector<vlx::Object3D*> anchors(layout::credits_anchor_count, nullptr);
    for (vlx::Object3D* anchor : credits.anchors) {
        const int n = std::stoi(anchor->name().substr(10));
        ASSERT_GE(n, 0) << anchor->name();
        ASSERT_LT(n, layout::credits_anchor_count) << anchor->name();
        EXPECT_EQ(anchors[std::size_t(n)], nullptr) << "two anchors numbered " << n;
        anchors[std::size_t(n)] = anchor;
    }
    for (int n = 0; n < layout::credits_anchor_count; ++n)
        ASSERT_NE(anchors[std::size_t(n)], nullptr) << "no CREDITS-X-" << n;

    std::vector<float> last(anchors.size(), 1e30f);
    for (int step = 0; step <= 40; ++step) {
        const double t = layout::credits_seconds * step / 40.0;
        SCOPED_TRACE(t);
        pose(credits, t);
        for (std::size_t n = 0; n < anchors.size(); ++n) {
            const GuiPoint at = project_anchor(camera, *anchors[n]);
            EXPECT_TRUE(at.in_front);
            EXPECT_LE(std::fabs(at.x), 0.95f) << n;
            EXPECT_LT(at.y, last[n]) << n << " does not rise";
            last[n] = at.y;
            if (step == 0) {
                EXPECT_GT(at.y, 0.75f) << n << " starts in view";
            }
            if (step == 40 && n != 37) {
                EXPECT_LT(at.y, -0.75f) << n << " ends in view";
            }
        }
    }
    const float last_line = last[37] + float(layout::closing_line_count - 1) * layout::closing_line_spacing;
    EXPECT_NEAR(last_line, layout::closing_rest_y, 1e-3f);
    EXPECT_GT(last_line, -0.38f);
    EXPECT_LT(last_line, 0.50f);
}

// The loading screen's picture lies exactly where the loading indicator
// draws the same picture with its progress pie (the indicator's viewport,
// as fractions of the window with y from the top), so that the pie fills
// over the screen's own picture instead of a second copy cutting into it.
TEST_F(InterfaceData, LoadingPictureIsTheLoadingIndicatorsRectangle)
{
    using Indicator = LoadingIndicatorManager;
    const layout::Area indicator{-1.0f + 2.0f * Indicator::viewport_x, -0.75f + 1.5f * Indicator::viewport_y,
                                 -1.0f + 2.0f * (Indicator::viewport_x + Indicator::viewport_width),
                                 -0.75f + 1.5f * (Indicator::viewport_y + Indicator::viewport_height)};
    pose(model->animations["LS"], layout::panel_rest_seconds);
    auto* plate = model->named<vlx::Model>("LS-PICTURE");
    ASSERT_NE(plate, nullptr);
    plate->update_transforms();
    layout::Area shown{1e30f, 1e30f, -1e30f, -1e30f};
    for (const vlx::Vector3& v : world_vertices(*plate)) {
        const GuiPoint at = project(*model->camera, v);
        shown = {std::min(shown.x0, at.x), std::min(shown.y0, at.y), std::max(shown.x1, at.x),
                 std::max(shown.y1, at.y)};
    }
    const float tolerance = 1e-3f;
    EXPECT_NEAR(shown.x0, indicator.x0, tolerance);
    EXPECT_NEAR(shown.y0, indicator.y0, tolerance);
    EXPECT_NEAR(shown.x1, indicator.x1, tolerance);
    EXPECT_NEAR(shown.y1, indicator.y1, tolerance);
}

// A credit line as the credits screen lays it out: every label hangs below
// its place; the person entries (even numbers up to 34) at text size 0.05,
// every other one right-aligned, the free texts (odd numbers up to 35) at
// 0.035, the captions (36) at 0.05; the closing text (37) one centred line
// at 0.035 per text line, 0.035 apart, on x 0 whatever its anchor's x,
// fading with its height.
struct CreditLineBox {
    int number;
    std::string text;
    layout::Area extent;   // at the place (0, 0)
    float dy;              // below the anchor
    bool fades;

    // Its area with its anchor at (x, y).
    layout::Area at(float x, float y) const
    {
        const float left = number == credit_closing ? 0.0f : x;
        return {extent.x0 + left, extent.y0 + y + dy, extent.x1 + left, extent.y1 + y + dy};
    }
};

std::vector<CreditLineBox> credit_line_boxes(ScreenBoxes& measure)
{
    std::vector<CreditLineBox> lines;
    const auto add = [&](int number, const std::string& text, float size, int horizontal, float dy, bool fades) {
        const AnchorPlace place{"CD", "credit", 0.0f, 0.0f, text.c_str(), size, horizontal, layout::hangs_below};
        lines.push_back({number, text, measure.measure(place), dy, fades});
    };
    for (int n = 0; n < credit_closing; ++n) {
        const std::string text(credit_text(n));
        if (text.empty())
            continue;
        const bool free_text = n <= credit_last_free_text && n % 2 == 1;
        const bool right = n <= credit_last_person && n % 4 == 0;
        add(n, text, free_text ? 0.035f : 0.05f, right ? layout::align_right : layout::align_left, 0.0f, false);
    }
    const std::string_view closing = credit_text(credit_closing);
    int row = 0;
    for (std::size_t begin = 0, end = closing.find('\n'); end != std::string_view::npos;
         begin = end + 1, end = closing.find('\n', begin), ++row)
        if (end > begin)
            add(credit_closing, std::string(closing.substr(begin, end - begin)), 0.035f, layout::align_centre,
                layout::closing_line_spacing * float(row), true);
    return lines;
}

// The credit lines roll up through the credits screen, its title at the top
// and its BACK and PAUSE buttons at the bottom: posed from the model's
// credits animation at every moment (each step moves the roll less than
// 0.01), no line that shows (a closing-text line only while its fade leaves
// it any strength) overlaps the title or a button. While the screen comes
// in (the leaving screen's half, then its own) the buttons swing through
// the view, so the roll shows nothing then.
TEST_F(InterfaceData, CreditLinesKeepOffTheCreditsTitleAndButtons)
{
    const vlx::Camera& camera = *model->camera;
    const Animation& credits = model->animations["CREDITS"];
    std::map<int, vlx::Object3D*> anchors;
    for (vlx::Object3D* anchor : credits.anchors)
        anchors[std::stoi(anchor->name().substr(10))] = anchor;
    ASSERT_EQ(anchors.size(), std::size_t(layout::credits_anchor_count));

    ScreenBoxes measure(model->textures());
    const std::vector<CreditLineBox> lines = credit_line_boxes(measure);
    std::vector<Box> fixed;
    for (const Box& box : measure.of("CD"))
        if (box.what == "LABEL" || box.what == "BACK" || box.what == "PAUSE")
            fixed.push_back(box);
    ASSERT_EQ(fixed.size(), 3u);

    // The roll moves as one, so its lines keep apart and inside the view's
    // width whenever they keep so at one moment.
    pose(credits, 0.0);
    std::vector<layout::Area> roll;
    for (const CreditLineBox& line : lines) {
        const GuiPoint anchor = project_anchor(camera, *anchors.at(line.number));
        roll.push_back(line.at(anchor.x, anchor.y));
        EXPECT_GE(roll.back().x0, -0.95f) << line.text;
        EXPECT_LE(roll.back().x1, 0.95f) << line.text;
        for (std::size_t k = 0; k + 1 < roll.size(); ++k)
            EXPECT_FALSE(overlap(roll[k], roll.back())) << lines[k].text << " / " << line.text;
    }

    constexpr int steps = 4000;
    std::set<std::string> reported;
    float roll_y = project_anchor(camera, *anchors.at(0)).y;
    for (int step = 0; step <= steps; ++step) {
        const double t = layout::credits_seconds * step / steps;
        pose(credits, t);
        const float y = project_anchor(camera, *anchors.at(0)).y;
        ASSERT_LT(std::fabs(y - roll_y), 0.01f) << "a step of the roll at " << t << " s";
        roll_y = y;
        const bool coming_in = t < layout::panel_seconds;
        for (const CreditLineBox& line : lines) {
            const GuiPoint anchor = project_anchor(camera, *anchors.at(line.number));
            const layout::Area area = line.at(anchor.x, anchor.y);
            if (line.fades && CreditLine::fade(anchor.y + line.dy) <= 0.0f)
                continue;
            if (area.y1 <= -0.75f || area.y0 >= 0.75f)
                continue;
            const std::string what = "\"" + line.text.substr(0, line.text.find('\n')) + "\"";
            if (coming_in) {
                if (reported.insert(what + " coming in").second)
                    ADD_FAILURE() << what << " shows at " << t << " s, while the screen comes in";
                continue;
            }
            for (const Box& box : fixed)
                if (overlap(area, box.area) && reported.insert(what + box.what).second)
                    ADD_FAILURE() << what << " (x " << area.x0 << " to " << area.x1 << ") crosses " << box.what
                                  << " (x " << box.area.x0 << " to " << box.area.x1 << ", y " << box.area.y0
                                  << " to " << box.area.y1 << ") at " << t << " s";
        }
    }
}

// Every image the front end loads by name is a 32-bit image in its texture
// folder: the GUI's with their colour premultiplied by alpha and something
// drawn; the pictures opaque, each of many colours and each its own.
TEST_F(InterfaceData, ImagesLoadByTheirNames)
{
    // Painted by a builder of their own, the slowest of the front end's
    // images: only this test asks for them.
    build_interface_pictures(DataWriter(dirs->data()));
    for (const char* name : gui_images) {
        SCOPED_TRACE(name);
        vlx::GeneralImageParser image(name, &model->textures());
        vlx::ImageInfo info;
        const std::vector<std::uint8_t> pixels = read_pixels(image, info);
        ASSERT_EQ(info.format, vlx::A8R8G8B8);
        int opaque = 0, clear = 0;
        for (std::size_t p = 0; p < pixels.size(); p += 4) {
            ASSERT_LE(std::max({pixels[p], pixels[p + 1], pixels[p + 2]}), pixels[p + 3]) << "pixel " << p / 4;
            opaque += pixels[p + 3] == 255;
            clear += pixels[p + 3] == 0;
        }
        EXPECT_GT(opaque, 0);
        if (std::string(name) != "inner_box") {
            EXPECT_GT(clear, 0);
        }
    }
    // The pointer: white at its hot spot's arms, dark rim, clear corners.
    vlx::GeneralImageParser crosshair("crosshair", &model->textures());
    vlx::ImageInfo info;
    const std::vector<std::uint8_t> cross = read_pixels(crosshair, info);
    const auto pixel = [&](int x, int y) { return &cross[(std::size_t(y) * std::size_t(info.width) + std::size_t(x)) * 4]; };
    EXPECT_EQ(pixel(0, 0)[3], 0);
    EXPECT_EQ(pixel(info.width / 2, info.height / 8)[2], 255) << "a white arm above the centre";
    bool rim = false;
    for (std::size_t p = 0; p < cross.size(); p += 4)
        rim = rim || (cross[p + 3] == 255 && cross[p + 2] == 0);
    EXPECT_TRUE(rim);

    // The pictures: opaque, 256 across, each a picture rather than a flat
    // plate (many colours, none covering most of it), and no two alike.
    std::vector<std::vector<std::uint8_t>> seen;
    for (const char* name : pictures) {
        SCOPED_TRACE(name);
        vlx::GeneralImageParser image(name, &model->textures());
        const std::vector<std::uint8_t> pixels = read_pixels(image, info);
        ASSERT_EQ(info.format, vlx::A8R8G8B8);
        EXPECT_EQ(info.width, 256);
        EXPECT_EQ(info.height, 256);
        std::map<std::uint32_t, int> counts;
        bool opaque = true;
        for (std::size_t p = 0; p < pixels.size(); p += 4) {
            std::uint32_t value = 0;
            std::memcpy(&value, &pixels[p], 4);
            ++counts[value];
            opaque = opaque && pixels[p + 3] == 0xFF;
        }
        EXPECT_TRUE(opaque);
        EXPECT_GT(counts.size(), 256u) << "colours";
        int most = 0;
        for (const auto& count : counts)
            most = std::max(most, count.second);
        EXPECT_LT(most, int(pixels.size() / 4 / 3)) << "one colour covers a third of it";
        for (std::size_t k = 0; k < seen.size(); ++k) {
            if (seen[k].size() != pixels.size())
                continue;
            int differing = 0;
            for (std::size_t p = 0; p < pixels.size(); p += 4)
                differing += std::memcmp(&pixels[p], &seen[k][p], 3) != 0;
            EXPECT_GT(differing, int(pixels.size() / 4 / 4)) << "too like " << pictures[k];
        }
        seen.push_back(pixels);
    }
    for (const char* font : {"font-a", "font-b"}) {
        vlx::GeneralImageParser image(font, &model->textures());
        EXPECT_NO_THROW(read_pixels(image, info)) << font;
    }
}

// The stream keeps nothing the engine's classes drop: loaded and saved
// again, it is the same bytes (as the object-stream fuzzer demands of its seeds).
TEST_F(InterfaceData, StreamSavesBackToItsOwnBytes)
{
    const std::string written = test::read_file(dirs->data() + "/interface/interface.vexlor");
    vlx::FileArchiveLocator folder("Interface\\");
    std::unique_ptr<vlx::Archive> archive = folder.find("interface.vexlor");
    ASSERT_NE(archive, nullptr);
    vlx::ObjectDatabase objects;
    objects.load_content(*archive, nullptr);
    const test::TempDir again("again");
    write_object_stream(DataWriter(again.path()), "interface.vexlor", objects);
    EXPECT_EQ(test::read_file(again / "interface.vexlor"), written);
}

TEST_F(InterfaceData, EveryBuildWritesTheSameBytes)
{
    const test::TempDir again("again");
    build_interface(DataWriter(again.path()));
    std::size_t files = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(again.path())) {
        if (!entry.is_regular_file())
            continue;
        const std::string relative = fs::relative(entry.path(), again.path()).string();
        EXPECT_EQ(test::read_file(entry.path().string()), test::read_file(dirs->data() + "/" + relative))
            << relative;
        ++files;
    }
    // The model and its images; the painted pictures are the whole data
    // set's to compare (Mkdata.SameBytesEveryRun).
    EXPECT_GT(files, 8u);
}

}  // namespace
