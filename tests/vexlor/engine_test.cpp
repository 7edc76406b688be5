/*
 * Tests Engine, a single instance that is also the DeviceRegistry. Construction reads the render
 * methods file from the data directory, registers classes and parsers, and builds the halo square.
 * If construction fails, it must leave no instance behind. Devices join the engine's set on
 * construction and leave it on destruction. The static release functions pass each released
 * resource to every device in the set. A second engine, or a device without an engine, ends the
 * process. The static_asserts at the end require virtual destructors on the rendering interfaces.
 */
#include "vexlor/engine.h"

#include "gamefixture.h"
#include "recordingdevice.h"
#include "vexlor/geometry.h"
#include "vexlor/imageparser.h"
#include "vexlor/objectfactory.h"
#include "vexlor/persistentobject.h"
#include "vexlor/renderingenvironment.h"
#include "vexlor/resourcecopies.h"
#include "vexlor/shaderparameters.h"
#include "vexlor/soundparser.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

using vlx::DeviceRegistry;
using vlx::Engine;

namespace {

using EngineTest = test::GameFixture;

TEST_F(EngineTest, EmptyPathReadsNoFileAndLeavesEveryChainEmpty)
{
    Engine engine("");
    EXPECT_TRUE(Engine::exists());
    EXPECT_EQ(&Engine::instance(), &engine);
    // The engine object is itself the registry, so casting it to its base yields the same object
    // that DeviceRegistry::instance returns.
    EXPECT_EQ(&DeviceRegistry::instance(), static_cast<DeviceRegistry*>(&engine));
    EXPECT_TRUE(engine.render_methods.chains().empty());
    EXPECT_TRUE(engine.devices.empty());
}

TEST_F(EngineTest, ReadsTheRenderMethodsFileFromTheDataDirectory)
{
    // The line ends in CRLF, so the parser must accept a carriage return before the line feed.
    test::write_file(data("render_methods.txt"), "Gouraud { Method { d3dff_transform shader Gouraud } }\r\n");
    Engine engine("render_methods.txt");
    const vlx::RenderMethod* gouraud = engine.render_methods.chain("Gouraud");
    ASSERT_NE(gouraud, nullptr);
    EXPECT_EQ(gouraud->pixel_shader, 1);
}

TEST_F(EngineTest, FailedStartUpUndoesItselfSoALaterEngineMayStart)
{
    // The sandbox's data directory has one; take it away.
    ASSERT_EQ(std::remove(data("render_methods.txt").c_str()), 0);
    // The inner try checks the message and then rethrows, so EXPECT_THROW still sees the
    // exception's type.
    EXPECT_THROW(
        {
            try {
                Engine engine("render_methods.txt");
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(), "Could not find render methods file.");
                throw;
            }
        },
        std::runtime_error);
    // Both instances must be cleared by the failed constructor. Otherwise the engine built at the
    // end of the test would hit the "_instance==0" check that stops a second engine.
    EXPECT_FALSE(Engine::exists());
    EXPECT_FALSE(DeviceRegistry::exists());

    // Parser errors pass unchanged, and are undone the same way.
    test::write_file(data("render_methods.txt"), "A { Method { shader White } }\n");
    try {
        Engine engine("render_methods.txt");
        ADD_FAILURE() << "a bad file started the engine";
    } catch (const std::runtime_error& error) {
        // The file is named by where it lies.
        EXPECT_EQ(std::string(error.what()),
                  std::filesystem::canonical(data("render_methods.txt")).string() +
                      "(1): Method must be assigned both a vertex processor and a pixel shader.");
    }
    EXPECT_FALSE(Engine::exists());

    Engine engine("");
    EXPECT_TRUE(Engine::exists());
}

TEST_F(EngineTest, StartUpRegistersClassesAndParsersAndMakesTheHaloSquare)
{
    Engine engine("");
    EXPECT_EQ(vlx::ImageParser::registered_parsers().count(".tga"), 1u);
    EXPECT_NE(vlx::GeneralSoundParser::find_parser(".ogg"), nullptr);
    EXPECT_NE(vlx::GeneralSoundParser::find_parser(".wav"), nullptr);
    ASSERT_NE(engine.halo_square(), nullptr);
    std::vector<vlx::VertexChannel> channels;
    std::int32_t vertices = 0;
    engine.halo_square()->describe(channels, vertices);
    EXPECT_EQ(vertices, 4);
    // The created object reports the same id that it was created from.
    std::unique_ptr<vlx::PersistentObject> node(vlx::ObjectFactory::instance().create(0x0FFCD100u));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->class_id(), 0x0FFCD100u);
}

// Every engine class is created by its id from a stream; the classes that
// are never read from one are not.
TEST_F(EngineTest, EveryEngineClassIsCreatedByItsId)
{
    Engine engine("");
    // Each of these ids must create an object that reports that id. The three ids tried afterwards
    // must return nullptr.
    const std::uint32_t registered[] = {
        0x0FFCD100, 0x33552583, 0x62212D88, 0x145350D0, 0x72DF7C64, 0x7AB072D3, 0x072B4D37, 0x2C5D6201,
        0x03532976, 0x3C54609C, 0x29276B1D, 0x2C1F096F, 0x5ED2532F, 0x4C507A13, 0x03B634BD, 0x46BF31A7,
        0x745349A2, 0xFFA13B80, 0x46BC4278, 0x527D4246, 0x29F20029, 0x7F3E6151, 0x75DD3382, 0x728871AC,
        0x28DB639A, 0x033606E8, 0x648A206C, 0x197345A5, 0x22126DC0, 0x5DC011B8};
    for (std::uint32_t id : registered) {
        std::unique_ptr<vlx::PersistentObject> object(vlx::ObjectFactory::instance().create(id));
        ASSERT_NE(object, nullptr) << std::hex << id;
        EXPECT_EQ(object->class_id(), id);
    }
    for (std::uint32_t id : {0x47F27AD9u, 0x02814227u, 0x40092649u})
        EXPECT_EQ(vlx::ObjectFactory::instance().create(id), nullptr) << std::hex << id;
}

TEST_F(EngineTest, DevicesJoinAndLeaveTheSetAndHearEveryRelease)
{
    Engine engine("");
    // Constructing a RecordingRenderDevice adds it to engine.devices, and destroying it removes
    // it. Both devices are destroyed before the engine, because they sit in unique_ptrs declared
    // after it and are also reset explicitly.
    auto first = std::make_unique<test::RecordingRenderDevice>();
    auto second = std::make_unique<test::RecordingRenderDevice>();
    EXPECT_EQ(engine.devices.size(), 2u);

    // The resources' destructors call these with themselves.
    auto* texture = reinterpret_cast<vlx::Texture*>(0x10);
    auto* light = reinterpret_cast<vlx::Light*>(0x20);
    auto* geometry = reinterpret_cast<vlx::GeometryProducer*>(0x30);
    auto* indices = reinterpret_cast<vlx::IndexProducer*>(0x40);
    // Each static release call must reach both devices, and each device records exactly the
    // pointer it was given.
    Engine::release_texture(texture);
    Engine::release_light(light);
    Engine::release_geometry(geometry);
    Engine::release_indices(indices);
    for (test::RecordingRenderDevice* device : {first.get(), second.get()}) {
        EXPECT_EQ(device->released_textures, std::vector<vlx::Texture*>{texture});
        EXPECT_EQ(device->released_lights, std::vector<vlx::Light*>{light});
        EXPECT_EQ(device->released_geometry, std::vector<vlx::GeometryProducer*>{geometry});
        EXPECT_EQ(device->released_indices, std::vector<vlx::IndexProducer*>{indices});
    }

    second.reset();
    EXPECT_EQ(engine.devices.size(), 1u);
    EXPECT_EQ(engine.devices.count(first.get()), 1u);
    first.reset();
    EXPECT_TRUE(engine.devices.empty());
}

TEST_F(EngineTest, ReleasesWithoutAnEngineReachNoDevice)
{
    // A resource destroyed after the engine (a test's fixture, say) has no device to tell.
    EXPECT_NO_THROW(DeviceRegistry::release_texture(nullptr));
    EXPECT_NO_THROW(DeviceRegistry::release_geometry(nullptr));
}

TEST_F(EngineTest, ASecondEngineEndsTheProcess)
{
    // The threadsafe style reruns the test binary for the death test, so the dying engine does not
    // take this process with it. The expected text is the expression of the failed check.
    testing::GTEST_FLAG(death_test_style) = "threadsafe";
    Engine engine("");
    EXPECT_DEATH(Engine second(""), "_instance==0");
}

TEST_F(EngineTest, DeviceWithoutAnEngineEndsTheProcess)
{
    testing::GTEST_FLAG(death_test_style) = "threadsafe";
    EXPECT_DEATH(test::RecordingRenderDevice device, "_instance!=0");
}

TEST(RenderAPIException, MessageCarriesTheCodeInHexadecimal)
{
    vlx::RenderAPIException error("Could not set video mode.", 0x1F);
    // The code 0x1F appears as lowercase hexadecimal "1f" in parentheses, on a second line after
    // the message.
    EXPECT_STREQ(error.what(), "Could not set video mode.\nUnrecognized error code (1f)");
    EXPECT_EQ(error.code(), 0x1F);
    // Reading the text through a std::runtime_error reference must give the same message.
    const std::runtime_error& base = error;
    EXPECT_STREQ(base.what(), "Could not set video mode.\nUnrecognized error code (1f)");
}

}  // namespace

// Every interface of the rendering core may be deleted through its base.

static_assert(std::has_virtual_destructor<vlx::RenderDevice>::value, "");
// A missing virtual destructor stops the build here. Deleting a derived object through a base
// pointer without one is undefined behaviour.
static_assert(std::has_virtual_destructor<vlx::ParameterBlock>::value, "");
static_assert(std::has_virtual_destructor<vlx::ParameterChangeCallback>::value, "");
static_assert(std::has_virtual_destructor<vlx::ShaderParameterSource>::value, "");
static_assert(std::has_virtual_destructor<vlx::RasterizerSP>::value, "");
static_assert(std::has_virtual_destructor<vlx::TransformSP>::value, "");
static_assert(std::has_virtual_destructor<vlx::LightSP>::value, "");
static_assert(std::has_virtual_destructor<vlx::ExponentialFogSP>::value, "");
static_assert(std::has_virtual_destructor<vlx::PerturbationSP>::value, "");
static_assert(std::has_virtual_destructor<vlx::RenderingEnvironment>::value, "");
static_assert(std::has_virtual_destructor<vlx::Device>::value, "");
static_assert(std::has_virtual_destructor<vlx::UploadableResource>::value, "");
static_assert(std::has_virtual_destructor<vlx::HwDependentResource>::value, "");
