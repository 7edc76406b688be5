/*
 * Registers the engine's persistent classes with the ObjectFactory by walking one constexpr table
 * of class id and creator pairs from first row to last. Every row but one uses the create_object
 * template for its class; ScenePartition supplies its own create function. The Engine constructor
 * runs this before it registers the image and sound parsers and before it parses the
 * render-methods file, so the factory knows these classes by then.
 */
#include "vexlor/engineclasses.h"

#include "vexlor/animationdata.h"
#include "vexlor/bezier.h"
#include "vexlor/camera.h"
#include "vexlor/controller.h"
#include "vexlor/geometry.h"
#include "vexlor/halo.h"
#include "vexlor/imageparser.h"
#include "vexlor/keyedcontrollers.h"
#include "vexlor/light.h"
#include "vexlor/material.h"
#include "vexlor/model.h"
#include "vexlor/object3d.h"
#include "vexlor/objectfactory.h"
#include "vexlor/scene.h"
#include "vexlor/snow.h"
#include "vexlor/sound.h"
#include "vexlor/sound3d.h"
#include "vexlor/soundparser.h"
#include "vexlor/texture.h"
#include "vexlor/vertexanimation.h"

#include <array>
#include <cstdint>

namespace vlx {

namespace {

// One table row: the id an object stream names and the function that builds an object for it. Both
// members must stay usable in a constant expression, or the constexpr table below stops compiling.
struct ClassRegistration {
    std::uint32_t class_id;
    ObjectFactory::Creator creator;
};

// In registration order. Scene3D, BillboardGroup and SimpleRenderTarget have
// class ids of their own but are never read from a stream.
constexpr std::array<ClassRegistration, 30> engine_classes{{
    {Object3D::kClassId,                 create_object<Object3D>},
    {LightSet::kClassId,                 create_object<LightSet>},
    {Model::kClassId,                    create_object<Model>},
    {Halo::kClassId,                     create_object<Halo>},
    {SnowParticleSystem::kClassId,       create_object<SnowParticleSystem>},
    {Geometry::kClassId,                 create_object<Geometry>},
    {SimpleTexture::kClassId,            create_object<SimpleTexture>},
    {CubicTexture::kClassId,             create_object<CubicTexture>},
    {GeneralImageParser::kClassId,       create_object<GeneralImageParser>},
    {Material::kClassId,                 create_object<Material>},
    {MaterialGroup::kClassId,            create_object<MaterialGroup>},
    {NormalManagingGP::kClassId,         create_object<NormalManagingGP>},
    {TextureSpaceGP::kClassId,           create_object<TextureSpaceGP>},
    {Topology::kClassId,                 create_object<Topology>},
    {TopologyIP::kClassId,               create_object<TopologyIP>},
    {Camera::kClassId,                   create_object<Camera>},
    {ScenePartition::kClassId,           ScenePartition::create},
    {Light::kClassId,                    create_object<Light>},
    {BezierGroup::kClassId,              create_object<BezierGroup>},
    {TMController::kClassId,             create_object<TMController>},
    {VertexAnimationData::kClassId,      create_object<VertexAnimationData>},
    {GeneralSoundParser::kClassId,       create_object<GeneralSoundParser>},
    {SoundObject3D::kClassId,            create_object<SoundObject3D>},
    {Sound::kClassId,                    create_object<Sound>},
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
    // The factory singleton is fetched once, not once per row.
    ObjectFactory& factory = ObjectFactory::instance();
    // Registration follows table order. The array's count must match its rows: one row too many
    // fails to compile, while a count above the rows leaves value-initialised entries (id 0 with
    // an empty creator) that this loop would register as well.
    for (const ClassRegistration& registration : engine_classes)
        factory.register_class(registration.class_id, registration.creator);
}

}  // namespace vlx
