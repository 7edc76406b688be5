#pragma once
// Walks of a model hierarchy the nose cone makes: one hands every model a
// light set, the other draws every renderable node. Both visit the whole
// tree (visit answers false). Main thread only.

#include "vexlor/object3d.h"

namespace vlx {
class LightSet;
class RenderDevice;
}  // namespace vlx

class LightSetVisitor : public vlx::HierarchyVisitor {
public:
    explicit LightSetVisitor(vlx::LightSet* lights) : _lights(lights) {}
    bool visit(vlx::Object3D* node) override;

private:
    vlx::LightSet* _lights;   // not owned
};

class RenderVisitor : public vlx::HierarchyVisitor {
public:
    explicit RenderVisitor(vlx::RenderDevice& device) : _device(device) {}
    bool visit(vlx::Object3D* node) override;

private:
    vlx::RenderDevice& _device;
};
