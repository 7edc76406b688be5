#include "tools/mkdata/sampledata.h"
#include "tools/mkdata/streamwriter.h"

#include "vexlor/animationdata.h"
#include "vexlor/bezier.h"
#include "vexlor/camera.h"
#include "vexlor/controller.h"
#include "vexlor/keyedcontrollers.h"
#include "vexlor/object3d.h"
#include "vexlor/objectdatabase.h"
#include "vexlor/quaternion.h"
#include "vexlor/vector.h"

#include <cmath>

// "samples/scene.vexlor": a small scene for tests and the viewer. A root with
// a closed oval race track, a camera aimed at the track, and a speeder with a
// nose node that laps the track once every lap_seconds, turning with it; a
// marker node keeps looking at the speeder. World units are centimetres, +z is
// up. The animation and its controllers come first in the stream, so that
// loading it resolves references forward as well as backward.

namespace {

using vlx::pi;
constexpr float track_radius_x = 6000.0f;
constexpr float track_radius_y = 3000.0f;
constexpr int track_segments = 8;
constexpr float lap_seconds = 8.0f;

vlx::Vector3 oval_point(float angle)
{
    return {track_radius_x * std::cos(angle), track_radius_y * std::sin(angle), 0.0f};
}

// Derivative of oval_point with respect to the angle.
vlx::Vector3 oval_direction(float angle)
{
    return {-track_radius_x * std::sin(angle), track_radius_y * std::cos(angle), 0.0f};
}

vlx::Vector3 scaled(const vlx::Vector3& v, float s)
{
    return {v.x * s, v.y * s, v.z * s};
}

vlx::Vector3 added(const vlx::Vector3& a, const vlx::Vector3& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

// The oval as cubic Bezier segments: the control points lie along the
// tangents at the usual circle-approximating distance.
vlx::BezierGroup* make_track()
{
    auto* track = new vlx::BezierGroup();
    track->set_name("track");
    const float step = 2.0f * pi / track_segments;
    const float handle = 4.0f / 3.0f * std::tan(step / 4.0f);
    vlx::BezierPath path;
    for (int k = 0; k < track_segments; ++k) {
        const float a0 = k * step;
        const float a1 = (k + 1) * step;
        path.points.push_back(oval_point(a0));
        path.points.push_back(added(oval_point(a0), scaled(oval_direction(a0), handle)));
        path.points.push_back(added(oval_point(a1), scaled(oval_direction(a1), -handle)));
    }
    path.points.push_back(path.points.front());  // closed: the last point is the first
    path.measure();
    track->paths.push_back(path);
    return track;
}

vlx::BezierPosController* make_lap_positions()
{
    auto* positions = new vlx::BezierPosController();
    const float angular_speed = 2.0f * pi / lap_seconds;
    for (int k = 0; k <= track_segments; ++k) {
        const float time = lap_seconds * k / track_segments;
        const float angle = angular_speed * time;
        const vlx::Vector3 velocity = scaled(oval_direction(angle), angular_speed);
        positions->track().insert_key(time, vlx::BezierVectorKey{oval_point(angle), velocity, velocity});
    }
    positions->track().set_loop(true);
    positions->track().set_range(0.0f, lap_seconds);
    return positions;
}

// The speeder's heading follows the direction of travel (a quarter turn
// ahead of the angle round the oval's centre).
vlx::QuatLinearRotController* make_lap_headings()
{
    auto* headings = new vlx::QuatLinearRotController();
    for (int k = 0; k <= track_segments; ++k) {
        const float time = lap_seconds * k / track_segments;
        const float heading = 2.0f * pi * k / track_segments + pi / 2.0f;
        headings->track().insert_key(time, vlx::QuatKey{vlx::Quaternion::from_axis_angle({0.0f, 0.0f, 1.0f}, heading)});
    }
    headings->track().set_loop(true);
    headings->track().set_range(0.0f, lap_seconds);
    return headings;
}

vlx::Object3D* make_node(const char* name, vlx::Object3D* parent, const vlx::Vector3& position)
{
    auto* node = new vlx::Object3D();
    node->set_name(name);
    node->position = position;
    vlx::Object3D::set_parent(node, parent);
    return node;
}

}  // namespace

void build_sample_scene(const DataWriter& writer)
{
    auto* root = new vlx::Object3D();
    root->set_name("root");
    vlx::BezierGroup* track = make_track();
    vlx::Object3D::set_parent(track, root);

    auto* camera = new vlx::Camera();
    camera->set_name("camera");
    camera->near_plane = 50.0f;
    camera->far_plane = 40000.0f;
    vlx::Object3D::set_parent(camera, root);
    vlx::aim_object(*camera, {0.0f, -18000.0f, 9000.0f}, {0.0f, 0.0f, 0.0f}, 0.0f);

    vlx::Object3D* speeder = make_node("speeder", root, oval_point(0.0f));
    make_node("speeder_nose", speeder, {0.0f, 250.0f, 40.0f});
    vlx::Object3D* marker = make_node("marker", root, {0.0f, 0.0f, 1500.0f});

    auto* speeder_motion = new vlx::TMController();
    vlx::BezierPosController* positions = make_lap_positions();
    vlx::QuatLinearRotController* headings = make_lap_headings();
    speeder_motion->set_position_controller(positions);
    speeder_motion->set_rotation_controller(headings);
    speeder_motion->set_object(speeder);

    auto* marker_aim = new vlx::LookAtRotController();
    marker_aim->set_eye(marker);
    marker_aim->set_target(speeder);
    auto* marker_motion = new vlx::TMController();
    marker_motion->set_rotation_controller(marker_aim);
    marker_motion->set_object(marker);

    auto* lap = new vlx::AnimationData();
    lap->set_name("lap");
    lap->add_object(speeder);
    lap->add_object(marker);
    lap->add_controller(speeder_motion);
    lap->add_controller(marker_motion);

    vlx::ObjectDatabase scene;
    for (vlx::PersistentObject* object : std::initializer_list<vlx::PersistentObject*>{
             lap, speeder_motion, marker_motion, positions, headings, marker_aim, root, track, camera, speeder,
             speeder->children.front(), marker})
        scene.append(object);
    writer.make_dir("samples");
    write_object_stream(writer, "samples/scene.vexlor", scene);
}
