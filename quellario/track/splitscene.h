#pragma once
// A scene divided into zones: objects drawn every frame, and zones (scene
// partitions with bounds and object lists) of which only the first that holds
// the camera is drawn. A clip plane can further limit the zone's objects to
// one side, for the view through a checkpoint portal. The track keeps two (the
// tube and the scenery); the front end's background uses one. One view at a
// time.
//
// The scene owns nothing: the owner fills the zones, the always-drawn list,
// the plane and the mode directly, keeps what they point to alive, and reads
// _current_zone. Main thread only (a background scene under its owner's lock).

#include "vexlor/object3d.h"
#include "vexlor/vector.h"

#include <cstdint>
#include <vector>

namespace vlx {
class RenderDevice;
class ScenePartition;
}  // namespace vlx

class SplitScene : public vlx::Renderable {
public:
    // Values of _clip_mode: which zone objects the plane lets through.
    static constexpr std::int32_t clip_camera_side = 0;
    static constexpr std::int32_t clip_far_side = 1;
    static constexpr std::int32_t clip_none = 2;

    // Visible, no zones, no objects, plane and mode zero.
    SplitScene() = default;
    SplitScene(const SplitScene&) = delete;
    SplitScene& operator=(const SplitScene&) = delete;

    // Rebuilds _zone_objects: every distinct object of the zones held now,
    // in ascending address order (null entries left out).
    void collect_zone_objects();

    // Per frame, before render: every zone object's transforms and the
    // offscene_update of each visible-subtree renderable below it, then each
    // always-drawn object's transforms and its own offscene_update.
    void offscene_update() override;

    // Draws the always-drawn objects, then the renderables of the first zone
    // whose bounds hold the environment camera's position that lie on the
    // side of the clip plane the mode selects. Sets _current_zone (null when
    // no zone holds the camera, or without a camera). Throws
    // vlx::AssertionException without a RenderingEnvironment. Allocates nothing.
    void render(vlx::RenderDevice& device) override;

    vlx::ScenePartition* _current_zone = nullptr;             // zone of the last render
    std::vector<vlx::ScenePartition*> _partitions;            // in test order; not owned
    std::vector<vlx::RenderableObject3D*> _always_drawn;      // not owned
    vlx::Vector3 _plane_point;                                // world space
    vlx::Vector3 _plane_normal;                               // world space, any length
    std::int32_t _clip_mode = clip_camera_side;
    std::vector<vlx::Object3D*> _zone_objects;                // from collect_zone_objects

private:
    class Updater;
    class Renderer;
};
