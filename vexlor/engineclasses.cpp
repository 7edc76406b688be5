#include "vexlor/engineclasses.h"

#include "vexlor/animationdata.h"
#include "vexlor/bezier.h"
#include "vexlor/camera.h"
#include "vexlor/controller.h"
#include "vexlor/keyedcontrollers.h"
#include "vexlor/object3d.h"
#include "vexlor/objectfactory.h"

#include <array>
#include <cstdint>

namespace vlx {

namespace {

struct ClassRegistration {
    std::uint32_t class_id;
    ObjectFactory::Creator creator;
};

// In registration order. The rendering model's and the sound layer's classes
// take their places in this table as they join the engine.
constexpr std::array<ClassRegistration, 10> engine_classes{{
    {Object3D::kClassId,                 create_object<Object3D>},
    {Camera::kClassId,                   create_object<Camera>},
    {BezierGroup::kClassId,              create_object<BezierGroup>},
    {TMController::kClassId,             create_object<TMController>},
    {BezierPosController::kClassId,      create_object<BezierPosController>},
    {EulerBezierRotController::kClassId, create_object<EulerBezierRotController>},
    {QuatLinearRotController::kClassId,  create_object<QuatLinearRotController>},
    {QuatBezRotController::kClassId,     create_object<QuatBezRotController>},
    {LookAtRotController::kClassId,      create_object<LookAtRotController>},
    {AnimationData::kClassId,            create_object<AnimationData>},
}};

}  // namespace

void register_engine_classes()
{
    ObjectFactory& factory = ObjectFactory::instance();
    for (const ClassRegistration& registration : engine_classes)
        factory.register_class(registration.class_id, registration.creator);
}

}  // namespace vlx
