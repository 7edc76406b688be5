/*
 * Each visitor acts only on nodes whose dynamic type matches through dynamic_cast and leaves all
 * other nodes untouched.
 */
#include "quellario/hud/hudvisitors.h"

#include "vexlor/model.h"

bool LightSetVisitor::visit(vlx::Object3D* node)
{
    if (auto* model = dynamic_cast<vlx::Model*>(node))
        model->light_set = _lights;
    return false;
}

bool RenderVisitor::visit(vlx::Object3D* node)
{
    if (auto* renderable = dynamic_cast<vlx::RenderableObject3D*>(node))
        renderable->render(_device);
    return false;
}
