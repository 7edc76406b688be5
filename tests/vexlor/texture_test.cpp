/*
 * Tests how SimpleTexture and CubicTexture save and load their fields as 32-bit words through a
 * ReferenceMap, and what a texture's destruction tells the render devices. On save the map gives
 * each image producer an id in order of first use. On load a reference is resolved when its id is
 * registered, even if that happens after the load. A reference to an object that is not an image
 * producer leaves the producer null. A render target's destructor reports its address to every
 * device that exists while a DeviceRegistry does.
 */
#include "recordingdevice.h"
#include "vectorstore.h"

#include "vexlor/imageparser.h"
#include "vexlor/referencemap.h"
#include "vexlor/renderdevice.h"
#include "vexlor/texture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace vlx;

namespace {

// Packs each value as four bytes, least significant first, so words({0, 2, 5}) is twelve bytes.
std::vector<unsigned char> words(std::initializer_list<std::uint32_t> values)
{
    std::vector<unsigned char> bytes;
    for (std::uint32_t v : values)
        for (int k = 0; k < 4; ++k)
            bytes.push_back(static_cast<unsigned char>(v >> (8 * k)));
    return bytes;
}

TEST(SimpleTexture, PayloadLoadsWithoutANameAndPatchesTheProducer)
{
    // A SimpleTexture payload in the order max_levels, size_divisor, producer id.
    std::vector<unsigned char> payload = words({0, 2, 5});
    auto in = test::reader(payload);
    ReferenceMap map;
    SimpleTexture texture;
    texture.load(*in, map);
    // All three words are consumed: 3 × 4 = 12 bytes.
    EXPECT_EQ(in->position(), 12u);
    EXPECT_EQ(texture.max_levels, 0);
    EXPECT_EQ(texture.size_divisor, 2);
    EXPECT_EQ(texture.producer, nullptr);   // until id 5 is known

    GeneralImageParser image("sky");
    // Registering id 5 after the load fills in the pointer the load left pending.
    map.register_ref(5, &image);
    EXPECT_EQ(texture.producer, static_cast<ImageProducer*>(&image));
    EXPECT_EQ(texture.type_id(), Texture::kTypeId);
}

TEST(SimpleTexture, ReferenceToSomethingElseLeavesNoProducer)
{
    std::vector<unsigned char> payload = words({1, 1, 3});
    auto in = test::reader(payload);
    ReferenceMap map;
    SimpleTexture other;
    map.register_ref(3, &other);            // a texture is no image producer
    SimpleTexture texture;
    texture.load(*in, map);
    // The map knows id 3, but the object under it is a texture, so the producer stays null.
    EXPECT_EQ(texture.producer, nullptr);
}

TEST(Textures, SaveAndLoadRoundTrip)
{
    GeneralImageParser left("left"), right("right");
    CubicTexture cube;
    cube.max_levels = 0;
    cube.size_divisor = 4;
    cube.faces = {&left, &right, &left, nullptr, &right, &left};
    SimpleTexture simple(&right);
    simple.max_levels = 3;

    std::vector<unsigned char> bytes;
    {
        auto out = test::writer(bytes);
        ReferenceMap map;   // ids in order of first use: left 1, right 2
        cube.save(*out, map);
        // The cube writes max_levels, size_divisor and six face ids: 8 words, 32 bytes. The null
        // face is written as id 0.
        EXPECT_EQ(out->position(), 32u);
        simple.save(*out, map);
    }
    // Cube 0, 4, then faces 1 2 1 0 2 1. The simple texture follows with max_levels 3, its size
    // divisor 1 and right's id 2.
    EXPECT_EQ(bytes, words({0, 4, 1, 2, 1, 0, 2, 1, 3, 1, 2}));

    auto in = test::reader(bytes);
    // A fresh map with both ids registered before loading, so every face and producer resolves at
    // once.
    ReferenceMap map;
    map.register_ref(1, &left);
    map.register_ref(2, &right);
    CubicTexture cube_copy;
    cube_copy.load(*in, map);
    SimpleTexture simple_copy;
    simple_copy.load(*in, map);
    EXPECT_EQ(cube_copy.faces, cube.faces);
    EXPECT_EQ(cube_copy.max_levels, 0);
    EXPECT_EQ(cube_copy.size_divisor, 4);
    EXPECT_EQ(simple_copy.producer, static_cast<ImageProducer*>(&right));
    EXPECT_EQ(simple_copy.max_levels, 3);
}

TEST(Textures, ShortPayloadIsARangeError)
{
    // Only four words, where a cube needs eight, so the load throws instead of reading past the
    // end.
    std::vector<unsigned char> payload = words({1, 1, 0, 0});
    auto in = test::reader(payload);
    ReferenceMap map;
    CubicTexture cube;
    EXPECT_THROW(cube.load(*in, map), std::range_error);
}

TEST(Textures, DestroyingATextureTellsEveryDevice)
{
    {
        auto lonely = std::make_unique<SimpleTexture>();
        lonely.reset();   // no engine, no device: nothing to tell
    }
    // Two recording devices live beside the registry, and each of them must be told of the
    // release.
    DeviceRegistry registry;
    test::RecordingRenderDevice first, second;
    Texture* address = nullptr;
    {
        SimpleRenderTarget target(256, 128);
        // The address is kept only for comparison, since the target is destroyed at the end of the
        // block.
        address = &target;
    }
    EXPECT_EQ(first.released_textures, std::vector<Texture*>{address});
    EXPECT_EQ(second.released_textures, std::vector<Texture*>{address});
}

}  // namespace
