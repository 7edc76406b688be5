/*
 * Turns a TrackPlan and one detail level into a whole object stream: materials and lights, the
 * curve, a tube model and occasional pylon per segment, the models of each special object, and on
 * race tracks the portals, grid dummies and cameras, then the zones. TrackStream does all of it in
 * its constructor in a fixed order: materials and lights come first because every model is built
 * against _group and _lights, and zones come last because they read the per-zone model lists and
 * boxes every earlier step fills. Models given zone -1 are still written but listed in no zone.
 */
#include "tools/mkdata/trackstream.h"

#include "tools/mkdata/meshbuilder.h"
#include "tools/mkdata/streamparts.h"
#include "tools/mkdata/streamwriter.h"
#include "tools/mkdata/trackimages.h"
#include "tools/mkdata/trackmeshes.h"
#include "tools/mkdata/trackplan.h"

#include "vexlor/bezier.h"
#include "vexlor/camera.h"
#include "vexlor/imageparser.h"
#include "vexlor/keyedcontrollers.h"
#include "vexlor/light.h"
#include "vexlor/material.h"
#include "vexlor/model.h"
#include "vexlor/objectdatabase.h"
#include "vexlor/scene.h"
#include "vexlor/texture.h"
#include "vexlor/vector.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

// World frame: +y up, centimetres; every node hangs free (the track puts
// them under its own root). Models are built around their own origin and
// placed by their node, so their bounds stay small and their rows unscaled.

namespace {

// add_materials builds its rows in this order, so each value and its position in the material
// group's list agree; track_material_count sizes both the rows and every MeshBuilder.
enum TrackMaterial : int {
    material_tube,
    material_scenery,
    material_booster_ramp,
    material_cooler_ramp,
    material_obstacle,
    material_portal,
    material_marker,   // the hidden volumes and markers
    track_material_count
};

constexpr float zone_margin = 1500.0f;     // around what a zone must hold
constexpr float side_offset = 300.0f;      // centre of a side object from the curve
constexpr float riding_line = 340.0f;      // where the speeders ride, from the curve
constexpr float grid_tube_value = 880.0f;  // the value the game gives the curve's tube
constexpr float flyby_rate = 0.3f;         // curve parameter per second
constexpr float flyby_key_seconds = 0.5f;
constexpr float spin_seconds = 3.0f;       // one turn of a spinning mine
using vlx::pi;

// Starts inverted so the first add sets both corners.
struct Box {
    vlx::Vector3 min{1e30f, 1e30f, 1e30f};
    vlx::Vector3 max{-1e30f, -1e30f, -1e30f};

    // Grows the box to hold a cube of half side pad round p, axis by axis.
    void add(const vlx::Vector3& p, float pad)
    {
        min = {std::min(min.x, p.x - pad), std::min(min.y, p.y - pad), std::min(min.z, p.z - pad)};
        max = {std::max(max.x, p.x + pad), std::max(max.y, p.y + pad), std::max(max.z, p.z + pad)};
    }
};

// The start-grid slot transform the game computes for slot n (rows 0 to 2
// the racer's axes, row 3 its place), from the same walk along the curve.
vlx::Matrix4 grid_slot(const vlx::BezierPath& path, int n)
{
    // Slot n stands 100 + 500 n cm of walked length past the start: slot 0 at 100, slot 7 at 3600.
    const float target = 100.0f + 500.0f * float(n);
    vlx::Vector3 p = path.position(0.0f);
    float walked = 0.0f, u = 0.0f;
    // Walks the curve in parameter steps of 0.001, summing straight distances between samples,
    // until target is reached; u ends one step past the last sample taken.
    while (walked < target) {
        const vlx::Vector3 next = path.position(u);
        walked += vlx::length(next - p);
        p = next;
        u += 0.001f;
    }
    const vlx::Vector3 t = vlx::normalized(path.tangent(u));
    // Where the tangent nearly lies along z, crossing it with z would give a near-zero, unstable
    // side vector, so x is used instead.
    const vlx::Vector3 reference = std::fabs(t.z) >= 0.9f ? vlx::Vector3{1, 0, 0} : vlx::Vector3{0, 0, 1};
    const vlx::Vector3 side = vlx::normalized(vlx::cross(t, reference));
    const vlx::Vector3 up = vlx::cross(side, t);
    // Each further slot turns the racer's axes round the tangent by another 2 x 0.62831855
    // radians.
    const float a = float(n) * 2.0f * 0.62831855f;
    vlx::Matrix4 m = vlx::Matrix4::identity();
    // For n = 0 the angle is 0, so row 0 is up and row 1 is minus side; rows 0 and 1 stay unit and
    // square to each other for every angle.
    m.set_row(0, std::sin(a) * side + std::cos(a) * up);
    m.set_row(1, std::sin(a) * up - std::cos(a) * side);
    // The racer's z axis points back along the curve.
    m.set_row(2, -t);
    // Moves the slot a quarter of grid_tube_value, 220 cm, off the curve against row 1.
    m.set_row(3, p - (grid_tube_value * 0.25f) * m.row(1));
    return m;
}

class TrackStream {
public:
    // _parts and _boxes get one entry per zone up front, since every later step indexes them
    // through zone_of.
    TrackStream(const TrackPlan& plan, const TrackLevel& level)
        : _plan(plan), _level(level), _parts(std::size_t(plan.zones)), _boxes(std::size_t(plan.zones))
    {
        add_materials();
        add_lights();
        auto* curve = new vlx::BezierGroup();
        curve->set_name("TrackCurve");
        curve->paths.push_back(plan.course.path());
        _stream.append(curve);
        add_tube_and_scenery();
        add_specials();
        // Tracks without race_extras, which TrackPlan gives index 0, get no portals, grid dummies
        // or cameras.
        if (plan.race_extras) {
            add_portals();
            add_grid_dummies();
            add_intro_cameras();
            for (const Flyby& flyby : plan.flybys)
                add_flyby(flyby);
        }
        // Last, once every zoned model is in _parts and every camera has grown _boxes.
        add_zones();
    }

    const vlx::ObjectDatabase& stream() const { return _stream; }

private:
    void add_materials()
    {
        auto texture = [&](const char* image) { return add_texture(_stream, image); };
        vlx::Texture* tube = texture(tube_image);
        vlx::Texture* rock = texture(scenery_image);
        vlx::Texture* ramp = texture(ramp_image);
        vlx::Texture* metal = texture(obstacle_image);
        vlx::Texture* ripple = texture(ripple_image);
        vlx::Texture* view = texture(portal_image);

        struct Row {
            const char* name;
            std::int32_t blend;
            float colour[4];
            vlx::Texture* diffuse;
        };
        // Row k becomes material k of the group; the portal and marker rows carry no diffuse
        // texture.
        const Row rows[track_material_count] = {
            {"Material:Tube", vlx::Material::kAlphaBlend, {1.0f, 1.0f, 1.0f, 1.0f}, tube},
            {"Material:Scenery", vlx::Material::kOpaque, {0.8f, 0.8f, 0.8f, 1.0f}, rock},
            {"Material:BoosterRamp", vlx::Material::kAdditive, {1.0f, 0.55f, 0.1f, 1.0f}, ramp},
            {"Material:CoolerRamp", vlx::Material::kAdditive, {0.2f, 0.6f, 1.0f, 1.0f}, ramp},
            {"Material:Obstacle", vlx::Material::kOpaque, {1.0f, 1.0f, 1.0f, 1.0f}, metal},
            {"Material:Portal", vlx::Material::kOpaque, {1.0f, 1.0f, 1.0f, 1.0f}, nullptr},
            {"Material:Marker", vlx::Material::kOpaque, {0.5f, 0.5f, 0.5f, 1.0f}, nullptr},
        };
        _group = new vlx::MaterialGroup();
        // Each material is appended to the stream on its own and also listed in _group.
        for (const Row& row : rows) {
            auto* material = new vlx::Material();
            material->set_name(row.name);
            material->blend_mode = row.blend;
            std::copy(std::begin(row.colour), std::end(row.colour), material->color1);
            material->diffuse_texture = row.diffuse;
            _stream.append(material);
            _group->materials.push_back(material);
        }
        // The portal shows the view beyond the checkpoint through a ripple;
        // the track puts its render target in place of the stand-in view.
        vlx::Material* portal = _group->materials[material_portal];
        portal->distortion_texture = ripple;
        portal->self_illumination_texture = view;
        portal->flags = vlx::Material::kTwoSided;
        // Appended only after the portal material's extra textures and two-sided flag are set.
        _stream.append(_group);
    }

    void add_lights()
    {
        auto light = [&](const char* name, const vlx::Vector3& position, float brightness) {
            auto* l = new vlx::Light();
            l->set_name(name);
            l->position = position;
            // A range of 1e7 cm, far beyond the longest lap in track_rows (350000 cm).
            l->range = 1.0e7f;
            for (int c = 0; c < 3; ++c)
                l->color[c] = brightness;
            _stream.append(l);
            return l;
        };
        _lights = new vlx::LightSet();
        _lights->set_name("LightSet:All Lights");
        // A white sun and a 0.4 grey fill; _lights is passed to every later mesh.build.
        _lights->lights = {light("Light:Sun", {40000.0f, 120000.0f, -30000.0f}, 1.0f),
                           light("Light:Fill", {-60000.0f, 20000.0f, 50000.0f}, 0.4f)};
        _stream.append(_lights);
    }

    // Builds mesh as a model placed by frame (rows 0 to 2 its axes, row 3
    // its place), appends it and, for zone >= 0, lists it in that zone's part.
    vlx::Model* stream_add_model(const MeshBuilder& mesh, const std::string& name, const vlx::Matrix4& frame, int zone)
    {
        // Relies on _group and _lights, so add_materials and add_lights must have run.
        vlx::Model* model = mesh.build(_stream, name, _group, _lights);
        vlx::Matrix4 local = frame;
        // The axes go to local_matrix with the translation cleared and the place to position, so
        // frame rows 0 to 2 must be unit for the model to stay unscaled.
        local.set_row(3, {0.0f, 0.0f, 0.0f});
        model->local_matrix = local;
        model->position = frame.row(3);
        _stream.append(model);
        // Zone -1 is used for hidden volumes, markers and icon boxes: written to the stream but
        // listed in no zone.
        if (zone >= 0)
            _parts[std::size_t(zone)].push_back(model);
        return model;
    }

    // Identity axes, for models whose vertices were already made relative to position.
    static vlx::Matrix4 placed(const vlx::Vector3& position)
    {
        vlx::Matrix4 m = vlx::Matrix4::identity();
        m.set_row(3, position);
        return m;
    }

    void add_tube_and_scenery()
    {
        const TrackCourse& course = _plan.course;
        // The ground sits 2500 cm below the lowest of the path's points, which the pylons reach
        // down to.
        float ground = 1e30f;
        for (const vlx::Vector3& p : course.path().points)
            ground = std::min(ground, p.y);
        ground -= 2500.0f;

        for (int i = 0; i < course.segments(); ++i) {
            // A segment goes to the zone of its middle, so it lies in exactly one part even where
            // it straddles a zone border.
            const float middle = float(i) + 0.5f;
            const int zone = _plan.zone_of(middle);
            // Nine samples per segment, padded by tube radius plus zone_margin (440 + 1500 = 1940
            // cm), grow that zone's box.
            for (int j = 0; j <= 8; ++j)
                _boxes[std::size_t(zone)].add(course.position(float(i) + float(j) / 8.0f), kTubeRadius + zone_margin);

            // The tube's vertices are relative to the segment's middle and placed back there by an
            // identity frame.
            const vlx::Vector3 origin = course.position(middle);
            MeshBuilder tube(track_material_count);
            add_tube(tube, material_tube, course, float(i), float(i + 1), _level.rings_per_segment,
                     _level.tube_sides, origin);
            stream_add_model(tube, numbered("segment_track_", i), placed(origin), zone);

            // Only every scenery_step-th segment, from segment 0, carries a pylon.
            if (i % _level.scenery_step != 0)
                continue;
            // A pylon from the ground up to the underside of the tube.
            const vlx::Vector3 top = origin - vlx::Vector3{0.0f, kTubeRadius + 20.0f, 0.0f};
            MeshBuilder pylon(track_material_count);
            // top lies above the ground, so ground - top.y is negative and the 180 cm post hangs
            // from local y 0 at the tube's underside down to the ground.
            pylon.add_block(material_scenery, {-90.0f, ground - top.y, -90.0f}, {90.0f, 0.0f, 90.0f});
            // A 500 by 60 cm cap on top of the post, right under the tube.
            pylon.add_block(material_scenery, {-250.0f, -60.0f, -250.0f}, {250.0f, 0.0f, 250.0f});
            stream_add_model(pylon, numbered("scenery_pylon_", i), placed(top), zone);
        }
    }

    // The hidden volume a racer flies through, its visible ring twin and its
    // icon box, all placed on the curve.
    void add_power_up(bool booster, int n, const vlx::Matrix4& frame, int zone)
    {
        MeshBuilder volume(track_material_count), twin(track_material_count);
        // The hidden volume's outer radius is 400, inside the 440 cm tube; it goes in no zone.
        add_ring(volume, material_marker, 400.0f, 20.0f, 16);
        // The visible twin is slightly larger (outer 432) in the booster or cooler colour, and the
        // only one of the three listed in the zone.
        add_ring(twin, booster ? material_booster_ramp : material_cooler_ramp, 432.0f, 16.0f, 24);
        stream_add_model(volume, numbered(booster ? "Booster" : "Cooler", n), frame, -1);
        stream_add_model(twin, numbered(booster ? "BObstacle-LightRamp" : "CObstacle-LightRamp", n), frame, zone);
        stream_add_model(icon_box(), numbered(booster ? "BIcon_Box" : "CIcon_Box", n), frame, -1);
    }

    // The hidden collision volume at the side of the tube, the "Obstacle"
    // model the racers see there and its icon box.
    void add_obstacle(bool ball, int n, int icon, vlx::Matrix4 frame, const vlx::Vector3& outward, int zone)
    {
        // frame is a copy, so moving it out from the curve affects only this obstacle: 300 cm for
        // a ball of radius 120, whose far edge is then 420 cm out, 260 cm for the box.
        frame.set_row(3, frame.row(3) + outward * (ball ? side_offset : 260.0f));
        MeshBuilder volume(track_material_count), twin(track_material_count);
        if (ball) {
            add_ball(volume, material_marker, 120.0f, 10);
            add_ball(twin, material_obstacle, 120.0f, 12);
        } else {
            volume.add_block(material_marker, {-100.0f, -100.0f, -100.0f}, {100.0f, 100.0f, 100.0f});
            twin.add_block(material_obstacle, {-100.0f, -100.0f, -100.0f}, {100.0f, 100.0f, 100.0f});
        }
        stream_add_model(volume, numbered(ball ? "SphericalObstacle" : "BoxObstacle", n), frame, -1);
        vlx::Model* seen = stream_add_model(twin, numbered(ball ? "ObstacleMine" : "ObstacleBlock", n), frame, zone);
        // icon is the shared obstacle count, not n, so Icon_Box numbers run across both obstacle
        // kinds.
        stream_add_model(icon_box(), numbered("Icon_Box", icon), frame, -1);
        // Only the visible mine spins; its hidden volume keeps the unrotated frame.
        if (ball)
            add_spin(*seen, frame);
    }

    // Turns a mine about its own up axis, a turn every spin_seconds, for as
    // long as the race runs. Only its rotation is keyed: the collision
    // volume is another model and stays where it is.
    void add_spin(vlx::Model& model, vlx::Matrix4 frame)
    {
        // Translation cleared so the keys hold orientation only, leaving the model's position as
        // stream_add_model set it.
        frame.set_row(3, {0.0f, 0.0f, 0.0f});
        auto* spin = new vlx::QuatLinearRotController();
        // A third of a turn per key: each step well within the shorter arc.
        for (int k = 0; k <= 3; ++k) {
            vlx::Matrix4 turn;
            turn.set_rotation(0.0f, 2.0f * pi * float(k) / 3.0f, 0.0f);
            spin->track().insert_key(spin_seconds * float(k) / 3.0f,
                                     vlx::QuatKey{vlx::Quaternion::from_matrix(turn * frame)});
        }
        spin->track().set_range(0.0f, spin_seconds);
        spin->track().set_loop(true);
        // The TM controller binds the rotation track to the mine; both controllers are appended to
        // the stream.
        auto* motion = new vlx::TMController();
        motion->set_rotation_controller(spin);
        motion->set_object(&model);
        _stream.append(spin);
        _stream.append(motion);
    }

    // A box across the tube, its origin at its centre on the curve.
    void add_tube_box(const std::string& name, float half_length, const vlx::Matrix4& frame)
    {
        MeshBuilder box(track_material_count);
        // Spans the full tube diameter, 880 cm, across y and z and 2 x half_length along frame row
        // 0, the curve.
        box.add_block(material_marker, {-half_length, -kTubeRadius, -kTubeRadius},
                      {half_length, kTubeRadius, kTubeRadius});
        stream_add_model(box, name, frame, -1);
    }

    static MeshBuilder icon_box()
    {
        MeshBuilder icon(track_material_count);
        // An 80 cm cube on the marker material, listed in no zone by every caller.
        icon.add_block(material_marker, {-40.0f, -40.0f, -40.0f}, {40.0f, 40.0f, 40.0f});
        return icon;
    }

    void add_specials()
    {
        // ++count[kind] starts each kind at 1, so the first booster is Booster01 and the next
        // Booster02.
        std::map<SpecialKind, int> count;   // numbers each kind from 01
        int obstacles = 0;                   // spherical and box obstacles share the "Icon_Box" numbers
        for (const Special& special : _plan.specials) {
            const int n = ++count[special.kind];
            const int zone = _plan.zone_of(special.u);
            vlx::Matrix4 frame = _plan.course.frame(special.u);
            // around = 0 points along frame row 1, pi/2 along row 2, and pi, as for suck boxes,
            // along minus row 1.
            const vlx::Vector3 outward =
                std::cos(special.around) * frame.row(1) + std::sin(special.around) * frame.row(2);
            switch (special.kind) {
            case SpecialKind::booster:
            case SpecialKind::cooler:
                add_power_up(special.kind == SpecialKind::booster, n, frame, zone);
                break;
            case SpecialKind::spherical_obstacle:
            case SpecialKind::box_obstacle:
                add_obstacle(special.kind == SpecialKind::spherical_obstacle, n, ++obstacles, frame, outward, zone);
                break;
            case SpecialKind::despeed:
                add_tube_box(numbered("BoxDeSpeed", n), 250.0f, frame);
                stream_add_model(icon_box(), numbered("XIcon_Box", n), frame, -1);
                break;
            case SpecialKind::money_zone:
                // Not numbered: place_specials gives each track one money zone.
                add_tube_box("BoxMoneyZoneA", 300.0f, frame);
                // The first track shows every family of HUD marker, the I box's too.
                if (_plan.index == 0)
                    stream_add_model(icon_box(), numbered("IIcon_Box", 1), frame, -1);
                break;
            case SpecialKind::suck_box: {
                // 340 cm out along outward, which for the suck box's around of pi is below the
                // curve.
                frame.set_row(3, frame.row(3) + outward * riding_line);
                MeshBuilder box(track_material_count);
                box.add_block(material_marker, {-150.0f, -150.0f, -150.0f}, {150.0f, 150.0f, 150.0f});
                stream_add_model(box, numbered("SuckBox", n), frame, -1);
                break;
            }
            case SpecialKind::mega_booster:
            case SpecialKind::mega_cooler:
            case SpecialKind::flip_score: {
                // Indexed by kind minus mega_booster, so mega_booster, mega_cooler and flip_score
                // must stay consecutive and in this order in SpecialKind.
                static const char* const names[] = {"MegaBooster", "MegaCooler", "FlipScore"};
                // 250 cm out, so the 100 cm ball's far edge is 350 cm from the curve.
                frame.set_row(3, frame.row(3) + outward * 250.0f);
                MeshBuilder ball(track_material_count);
                add_ball(ball, special.kind == SpecialKind::mega_cooler ? material_cooler_ramp : material_booster_ramp,
                         100.0f, 10);
                stream_add_model(ball, numbered(names[int(special.kind) - int(SpecialKind::mega_booster)], n), frame, zone);
                break;
            }
            }
        }
    }

    void add_portals()
    {
        for (std::size_t c = 0; c < _plan.checkpoints.size(); ++c) {
            const float u = _plan.checkpoints[c];
            MeshBuilder disc(track_material_count);
            // The disc's radius equals the tube's, so it fills the cross-section; lying in y-z, it
            // stands across the curve in the checkpoint's frame.
            add_disc(disc, material_portal, kTubeRadius, 24);
            // Checkpoint parameters are whole numbers, so each portal sits on a joint between two
            // tube models.
            stream_add_model(disc, numbered("CPP", int(c) + 1), _plan.course.frame(u), _plan.zone_of(u));
        }
    }

    void add_grid_dummies()
    {
        // Slots 0 to 7, grid_slot's 100 to 3600 cm; the name carries the slot unpadded, unlike
        // numbered.
        for (int slot = 0; slot < 8; ++slot) {
            MeshBuilder dummy(track_material_count);
            // Longest along local z, which grid_slot points back along the curve.
            dummy.add_block(material_marker, {-60.0f, -20.0f, -120.0f}, {60.0f, 20.0f, 120.0f});
            stream_add_model(dummy, "Speederdummy" + std::to_string(slot), grid_slot(_plan.course.path(), slot), -1);
        }
    }

    vlx::Camera* new_camera(const std::string& name)
    {
        auto* camera = new vlx::Camera();
        camera->set_name(name);
        camera->near_plane = 20.0f;
        camera->far_plane = 200000.0f;
        return camera;
    }

    // Grows the zone of parameter u to hold a camera at p.
    void cover_camera(float u, const vlx::Vector3& p) { _boxes[std::size_t(_plan.zone_of(u))].add(p, zone_margin); }

    void add_intro_cameras()
    {
        const TrackCourse& course = _plan.course;
        for (std::size_t i = 0; i < _plan.intro_cameras.size(); ++i) {
            const float u = _plan.intro_cameras[i];
            const vlx::Matrix4 frame = course.frame(u);
            // Cameras alternate sides: of the plan's three, the first and third stand on +row 2
            // and the second on -row 2.
            const float side = i % 2 == 0 ? 1.0f : -1.0f;
            // 900 cm along row 1 and 1800 cm sideways, outside the 440 cm tube.
            const vlx::Vector3 eye = frame.row(3) + frame.row(1) * 900.0f + frame.row(2) * (1800.0f * side);
            vlx::Camera* camera = new_camera(numbered("Introcam", int(i) + 1));
            // Each looks at the curve 0.3 segments ahead of where it stands.
            vlx::aim_object(*camera, eye, course.position(u + 0.3f), 0.0f);
            _stream.append(camera);
            // Outside the tube, so the zone of u is grown to hold the camera.
            cover_camera(u, eye);
        }
    }

    // The fly-by's camera and target move along the course; the camera keeps
    // looking at the target.
    void add_flyby(const Flyby& flyby)
    {
        const TrackCourse& course = _plan.course;
        auto eye = [&](float t) {
            // The parameter moves 0.3 per second: an 8 s fly-by covers 2.4 segments.
            const vlx::Matrix4 frame = course.frame(flyby.u0 + flyby_rate * t);
            return frame.row(3) + frame.row(1) * 1200.0f + frame.row(2) * (2000.0f * flyby.side);
        };
        // The target leads the eye by 0.6 in parameter.
        auto target = [&](float t) { return course.position(flyby.u0 + flyby_rate * t + 0.6f); };
        auto keyed = [&](auto at) {
            auto* positions = new vlx::BezierPosController();
            // Keys every 0.5 s from 0 to seconds; the 1e-3 slack keeps the last key at seconds
            // despite rounding in t, so a 4 s fly-by gets 9 keys.
            for (float t = 0.0f; t <= flyby.seconds + 1e-3f; t += flyby_key_seconds) {
                // Central difference over 0.02 s, so times 50 gives cm per second; equal in and
                // out tangents keep the motion smooth through each key.
                const vlx::Vector3 velocity = (at(t + 0.01f) - at(t - 0.01f)) * 50.0f;
                positions->track().insert_key(t, vlx::BezierVectorKey{at(t), velocity, velocity});
            }
            positions->track().set_range(0.0f, flyby.seconds);
            return positions;
        };

        vlx::Camera* camera = new_camera(flyby.name);
        camera->position = eye(0.0f);
        // A plain object that the look-at controller keeps the camera facing.
        auto* aim = new vlx::Object3D();
        aim->set_name(flyby.name + ".Target");
        aim->position = target(0.0f);

        vlx::BezierPosController* camera_path = keyed(eye);
        auto* look = new vlx::LookAtRotController();
        look->set_eye(camera);
        look->set_target(aim);
        auto* camera_motion = new vlx::TMController();
        camera_motion->set_position_controller(camera_path);
        camera_motion->set_rotation_controller(look);
        camera_motion->set_object(camera);
        vlx::BezierPosController* target_path = keyed(target);
        auto* target_motion = new vlx::TMController();
        target_motion->set_position_controller(target_path);
        target_motion->set_object(aim);

        for (vlx::PersistentObject* object : std::initializer_list<vlx::PersistentObject*>{
                 camera, aim, camera_path, look, camera_motion, target_path, target_motion})
            _stream.append(object);

        // Every place the camera passes, as the controller plays it.
        for (float t = 0.0f; t <= flyby.seconds; t += 0.05f) {
            vlx::FrameTime frame;
            frame.time = t;
            // Plays the position track every 0.05 s and grows the zone of the eye's parameter at
            // that moment, so the zone boxes also hold the path between keys; zone_of wraps
            // parameters past the lap end.
            camera_path->update(frame);
            cover_camera(flyby.u0 + flyby_rate * t, camera_path->position());
        }
    }

    // Each zone lists its own part and its neighbours', so crossing into the
    // next zone never shows a gap ahead.
    void add_zones()
    {
        const int zones = _plan.zones;
        for (int z = 0; z < zones; ++z) {
            auto* zone = new vlx::ScenePartition();
            zone->set_name(numbered("Zone", z + 1));
            const Box& box = _boxes[std::size_t(z)];
            // Bounds are relative to the zone's position at the box centre; the radius is the
            // half-diagonal, the length of the max corner.
            const vlx::Vector3 centre = (box.min + box.max) * 0.5f;
            zone->position = centre;
            vlx::Bounds bounds;
            bounds.min = box.min - centre;
            bounds.max = box.max - centre;
            bounds.radius = vlx::length(bounds.max);
            bounds.flags = vlx::Bounds::box_test;
            zone->set_bounds(bounds);
            // Parts z - 1, z and z + 1, wrapping round the lap; zones is at least 4, so the three
            // are distinct.
            for (int d : {-1, 0, 1}) {
                // Adding zones before the modulo keeps the index non-negative when z is 0 and d is
                // -1.
                const auto& part = _parts[std::size_t((z + d + zones) % zones)];
                zone->renderables.insert(zone->renderables.end(), part.begin(), part.end());
            }
            _stream.append(zone);
        }
    }

    // Held by reference, so plan and level must outlive the TrackStream.
    const TrackPlan& _plan;
    const TrackLevel& _level;
    vlx::ObjectDatabase _stream;
    // Null until add_materials and add_lights run; stream_add_model needs both set.
    vlx::MaterialGroup* _group = nullptr;
    vlx::LightSet* _lights = nullptr;
    // Filled by stream_add_model for zone >= 0; read only by add_zones.
    std::vector<std::vector<vlx::RenderableObject3D*>> _parts;   // per zone: what lies in it
    // Grown by add_tube_and_scenery and cover_camera; read only by add_zones.
    std::vector<Box> _boxes;                                     // per zone, world space
};

}  // namespace

void write_track_stream(const DataWriter& writer, const std::string& name, const TrackPlan& plan,
                        const TrackLevel& level)
{
    // The constructor builds the whole stream; it is then written under name.
    const TrackStream track(plan, level);
    write_object_stream(writer, name, track.stream());
}
