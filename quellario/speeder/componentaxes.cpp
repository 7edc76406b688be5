/*
 * Builds the fixed axis turn, applies it to a node about the world origin, and gives a stream's
 * parentless lights their placed transforms.
 */
#include "quellario/speeder/componentaxes.h"

#include "vexlor/light.h"
#include "vexlor/matrix4.h"
#include "vexlor/object3d.h"
#include "vexlor/objectdatabase.h"

vlx::Matrix4 axis_change()
{
    vlx::Matrix4 turn;
    turn.set_rotation(0.0f, -1.57f, -1.57f);
    return turn;
}

void turn_about_origin(vlx::Object3D& node, const vlx::Matrix4& turn)
{
    const vlx::Vector3 position = vlx::transform_point(node.position, turn);
    vlx::Matrix4 placed = turn;
    placed.set_translation(position);
    node.local_matrix = node.local_matrix * placed;
    node.position = position;
    node.mark_dirty();
}

void place_stream_lights(const vlx::ObjectDatabase& objects)
{
    // Matches the exact Light class id first, so subclasses are skipped; parented lights are left
    // to their hierarchy.
    for (vlx::PersistentObject* object : objects.objects())
        if (object->class_id() == vlx::Light::kClassId)
            if (auto* light = dynamic_cast<vlx::Light*>(object); light != nullptr && light->parent == nullptr)
                light->update_transforms();
}
