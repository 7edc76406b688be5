#pragma once
// Textures: what materials, halos, billboards, sprites, fonts and the game's
// screens point to when they want an image on a surface. A texture holds no
// pixels, only the image producers that supply them and how large a copy the
// render device should build. The device builds its copy on first use or
// preload; destroying a texture tells every live device to drop its copy.
//
// SimpleTexture and CubicTexture write no name in object streams. Payloads
// (int32, little-endian): SimpleTexture max levels, size divisor, producer
// reference id (12 bytes); CubicTexture max levels, size divisor, six face
// reference ids (32 bytes). Reference id 0 is no producer. Producers are
// not owned.

#include "vexlor/persistentobject.h"

#include <array>
#include <cstdint>

namespace vlx {

class ImageProducer;

class Texture : public PersistentObject {
public:
    // The family id every texture class answers.
    static constexpr std::uint32_t kTypeId = 0x4B3B2ECCu;

    // Tells every live render device to drop its copy (through the
    // DeviceRegistry); with no engine there is no device and nothing to do.
    ~Texture() override;

    std::uint32_t type_id() const override { return kTypeId; }

protected:
    Texture() = default;
};

class SimpleTexture : public Texture {
public:
    static constexpr std::uint32_t kClassId = 0x072B4D37u;

    SimpleTexture() = default;
    explicit SimpleTexture(ImageProducer* image_producer) : producer(image_producer) {}

    std::uint32_t class_id() const override { return kClassId; }
    void load(Archive& archive, ReferenceMap& map) override;
    void save(Archive& archive, ReferenceMap& map) const override;

    // The owner may change these until the device builds its copy.
    std::int32_t max_levels = 1;          // levels of the device copy at most; 0: down to 1 pixel
    std::int32_t size_divisor = 1;        // the device divides the image's size by it
    ImageProducer* producer = nullptr;    // not owned
};

class CubicTexture : public Texture {
public:
    static constexpr std::uint32_t kClassId = 0x2C5D6201u;

    std::uint32_t class_id() const override { return kClassId; }
    void load(Archive& archive, ReferenceMap& map) override;
    void save(Archive& archive, ReferenceMap& map) const override;

    std::int32_t max_levels = 1;
    std::int32_t size_divisor = 1;
    // The cube faces +X, -X, +Y, -Y, +Z, -Z; the device takes the cube's
    // size from face 0. Not owned.
    std::array<ImageProducer*, 6> faces{};
};

// A texture the device renders into while it is the render target. Not
// registered with the class factory; its payload is the PersistentObject
// part only.
class SimpleRenderTarget : public Texture {
public:
    static constexpr std::uint32_t kClassId = 0x40092649u;

    SimpleRenderTarget() = default;
    SimpleRenderTarget(std::int32_t requested_width, std::int32_t requested_height)
        : width(requested_width), height(requested_height)
    {
    }

    std::uint32_t class_id() const override { return kClassId; }

    // The size the device is asked for; it rounds it to what it can render.
    std::int32_t width = 0;
    std::int32_t height = 0;
};

}  // namespace vlx
