#pragma once
// A running engine for the rendering-model tests: sandboxed directories, an
// Engine whose method table holds every chain materials ask for, a rendering
// environment whose camera sits at the origin looking along -z (identity
// world matrix), and a recording device. Also builds small meshes and
// round-trips objects through object streams.

#include "gamefixture.h"
#include "recordingdevice.h"
#include "vectorstore.h"

#include "vexlor/camera.h"
#include "vexlor/engine.h"
#include "vexlor/geometry.h"
#include "vexlor/imageparser.h"
#include "vexlor/light.h"
#include "vexlor/material.h"
#include "vexlor/model.h"
#include "vexlor/objectdatabase.h"
#include "vexlor/objectfactory.h"
#include "vexlor/renderingenvironment.h"
#include "vexlor/scene.h"
#include "vexlor/texture.h"
#include "vexlor/vertexanimation.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace test {

// Every chain a material can choose, one method each, pixel shaders in table order.
inline const char* const kMaterialChains[] = {
    "Gouraud", "Diffuse", "DiffuseBump", "EnvironmentalReflectionBump", "DiffuseEnvironmentalReflection",
    "DiffuseSelfIllumination", "EMBMDistortedSelfIllumination"};

// The rendering model's classes (and the textures materials name), until
// the engine's table lists them.
inline void register_model_classes()
{
    vlx::ObjectFactory& factory = vlx::ObjectFactory::instance();
    factory.register_class(vlx::SimpleTexture::kClassId, vlx::create_object<vlx::SimpleTexture>);
    factory.register_class(vlx::GeneralImageParser::kClassId, vlx::create_object<vlx::GeneralImageParser>);
    factory.register_class(vlx::Geometry::kClassId, vlx::create_object<vlx::Geometry>);
    factory.register_class(vlx::Topology::kClassId, vlx::create_object<vlx::Topology>);
    factory.register_class(vlx::NormalManagingGP::kClassId, vlx::create_object<vlx::NormalManagingGP>);
    factory.register_class(vlx::TextureSpaceGP::kClassId, vlx::create_object<vlx::TextureSpaceGP>);
    factory.register_class(vlx::TopologyIP::kClassId, vlx::create_object<vlx::TopologyIP>);
    factory.register_class(vlx::Material::kClassId, vlx::create_object<vlx::Material>);
    factory.register_class(vlx::MaterialGroup::kClassId, vlx::create_object<vlx::MaterialGroup>);
    factory.register_class(vlx::Light::kClassId, vlx::create_object<vlx::Light>);
    factory.register_class(vlx::LightSet::kClassId, vlx::create_object<vlx::LightSet>);
    factory.register_class(vlx::Model::kClassId, vlx::create_object<vlx::Model>);
    factory.register_class(vlx::VertexAnimationData::kClassId, vlx::create_object<vlx::VertexAnimationData>);
    factory.register_class(vlx::ScenePartition::kClassId, vlx::ScenePartition::create);
}

// A Geometry of positions only.
inline void set_positions(vlx::Geometry& geometry, const std::vector<vlx::Vector3>& points,
                          std::vector<vlx::VertexChannel> channels = {
                              {vlx::ElementType::FLOAT3, vlx::ChannelUsage::POSITION}})
{
    geometry.reformat(std::int32_t(points.size()), channels);
    std::uint8_t* block = geometry.channel_data(std::size_t(geometry.find_channel(vlx::ChannelUsage::POSITION)));
    for (std::size_t i = 0; i < points.size(); ++i) {
        const float f[3] = {points[i].x, points[i].y, points[i].z};
        std::memcpy(block + 12 * i, f, 12);
    }
}

// Saves the objects as one stream and loads it back into a new database.
inline std::unique_ptr<vlx::ObjectDatabase> round_trip(std::vector<vlx::PersistentObject*> objects,
                                                       std::vector<unsigned char>* saved = nullptr)
{
    vlx::ObjectDatabase out;
    for (vlx::PersistentObject* object : objects)
        out.append(object);
    std::vector<unsigned char> bytes;
    out.save_content(*writer(bytes), nullptr);
    auto in = std::make_unique<vlx::ObjectDatabase>();
    in->load_content(*reader(bytes), nullptr);
    if (saved != nullptr)
        *saved = bytes;
    return in;
}

class RenderFixture : public GameFixture {
protected:
    void SetUp() override
    {
        GameFixture::SetUp();
        engine = std::make_unique<vlx::Engine>("");
        register_model_classes();
        std::string text;
        for (const char* chain : kMaterialChains)
            text += std::string(chain) + " { Method { d3dff_transform shader White } }\n";
        std::vector<unsigned char> bytes = bytes_of(text);
        engine->render_methods.parse(*reader(bytes, "methods.txt"));
        environment = std::make_unique<vlx::RenderingEnvironment>();
        camera.update_transforms();
        camera.update_view();
        camera.update_projection();
        camera.update_frustum();
        environment->camera = &camera;
        device = std::make_unique<RecordingRenderDevice>();
    }

    void TearDown() override
    {
        device.reset();
        environment.reset();
        engine.reset();
        GameFixture::TearDown();
    }

    vlx::RenderMethod* chain(const char* name) { return engine->render_methods.chain(name); }

    std::unique_ptr<vlx::Engine> engine;
    std::unique_ptr<vlx::RenderingEnvironment> environment;
    vlx::Camera camera;
    std::unique_ptr<RecordingRenderDevice> device;
};

}  // namespace test
