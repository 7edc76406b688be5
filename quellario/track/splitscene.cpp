/*
 * Draws a zoned scene. collect_zone_objects gathers the zones' distinct objects once;
 * offscene_update then refreshes them and the always-drawn objects each frame. render finds the
 * zone holding the camera and lets the Renderer visitor apply the clip plane to that zone's
 * renderables.
 */
#include "quellario/track/splitscene.h"

#include "vexlor/bounds.h"
#include "vexlor/camera.h"
#include "vexlor/matrix4.h"
#include "vexlor/renderingenvironment.h"
#include "vexlor/scene.h"

#include <set>

// Runs the per-frame update of every renderable node it visits.
class SplitScene::Updater : public vlx::HierarchyVisitor {
public:
    bool visit(vlx::Object3D* node) override
    {
        if (auto* renderable = dynamic_cast<vlx::RenderableObject3D*>(node))
            renderable->offscene_update();
        // It returns false whether or not the node is renderable.
        return false;
    }
};

// Draws every visible renderable node on the side of the clip plane that the
// mode selects. Invisible nodes are skipped; the walk still enters their
// children.
class SplitScene::Renderer : public vlx::HierarchyVisitor {
public:
    Renderer(vlx::RenderDevice& device, float camera_side, const vlx::Vector3& plane_point,
             const vlx::Vector3& plane_normal, std::int32_t mode)
        : _device(device), _camera_side(camera_side), _plane_point(plane_point), _plane_normal(plane_normal), _mode(mode)
    {
    }

    bool visit(vlx::Object3D* node) override
    {
        auto* renderable = dynamic_cast<vlx::RenderableObject3D*>(node);
        if (renderable == nullptr || !renderable->visible)
            return false;
        // Multiplying by the camera's own signed distance makes the camera's side positive.
        // Example: camera_side 3 and an object at dot 2 give 6, the camera side; an object at dot
        // -1 gives -3, the far side. An object on the plane counts as the camera side. A camera on
        // the plane (0) puts every object at 0.
        const float side = _camera_side * vlx::dot(node->world_matrix.translation() - _plane_point, _plane_normal);
        bool draw;
        // Any mode other than clip_none and clip_camera_side acts as clip_far_side.
        if (_mode == clip_none)
            draw = true;
        else if (_mode == clip_camera_side)
            draw = side >= 0.0f;
        else
            draw = side < 0.0f;
        if (draw)
            renderable->render(_device);
        return false;
    }

private:
    vlx::RenderDevice& _device;
    float _camera_side;
    vlx::Vector3 _plane_point;
    vlx::Vector3 _plane_normal;
    std::int32_t _mode;
};

void SplitScene::collect_zone_objects()
{
    // An object listed by several zones is kept once.
    std::set<vlx::Object3D*> distinct;
    for (const vlx::ScenePartition* zone : _partitions) {
        if (zone == nullptr)
            continue;
        for (vlx::RenderableObject3D* entry : zone->renderables)
            if (entry != nullptr)
                distinct.insert(entry);
    }
    _zone_objects.clear();
    _zone_objects.reserve(distinct.size());
    _zone_objects.insert(_zone_objects.end(), distinct.begin(), distinct.end());
}

void SplitScene::offscene_update()
{
    Updater updater;
    for (vlx::Object3D* object : _zone_objects) {
        // Transforms are brought up to date before the visitor runs the subtree's updates.
        object->update_transforms();
        object->accept(updater);
    }
    for (vlx::RenderableObject3D* object : _always_drawn) {
        object->update_transforms();
        object->offscene_update();
    }
}

void SplitScene::render(vlx::RenderDevice& device)
{
    const vlx::Camera* camera = vlx::RenderingEnvironment::instance().camera;

    vlx::ScenePartition* found = nullptr;
    vlx::Vector3 eye;
    if (camera != nullptr) {
        eye = camera->world_matrix.translation();
        for (vlx::ScenePartition* zone : _partitions) {
            if (zone == nullptr)
                continue;
            // A stale zone must be refreshed before its world matrix is read.
            if (zone->is_stale())
                zone->update_transforms();
            vlx::Matrix4 inverse = zone->world_matrix;
            // The eye is moved into the zone's local space, treating the zone matrix as
            // orthonormal.
            inverse.invert_orthonormal();
            if (zone->bounds().contains(vlx::transform_point(eye, inverse))) {
                found = zone;
                break;
            }
        }
    }

    // Drawn even when no camera or zone is found.
    for (vlx::RenderableObject3D* object : _always_drawn)
        object->render(device);

    // Set before the early return, so a frame outside every zone records null.
    _current_zone = found;
    if (found == nullptr)
        return;

    const float camera_side = vlx::dot(eye - _plane_point, _plane_normal);
    Renderer renderer(device, camera_side, _plane_point, _plane_normal, _clip_mode);
    // Only the found zone's own renderables list is walked, not _zone_objects.
    vlx::accept_all(found->renderables, renderer);
}
