/*
 * Saves and loads the texture payloads as two int32 sizes followed by producer references, in the
 * same order both ways. A destroyed texture asks the device registry to release the devices'
 * copies.
 */
#include "vexlor/texture.h"

#include "vexlor/imageproducer.h"
#include "vexlor/renderdevice.h"

namespace vlx {

namespace {

// Raw bytes of the value, in the machine's byte order.
void write_int32(Archive& archive, std::int32_t value)
{
    archive.checked_write(&value, sizeof value);
}

// Texture payloads carry no name: they start with the two numbers.
void read_sizes(Archive& archive, std::int32_t& max_levels, std::int32_t& size_divisor)
{
    archive.read_plain(max_levels);
    archive.read_plain(size_divisor);
}

}  // namespace

Texture::~Texture()
{
    DeviceRegistry::release_texture(this);
}

void SimpleTexture::load(Archive& archive, ReferenceMap& map)
{
    read_sizes(archive, max_levels, size_divisor);
    // Must follow the two sizes, matching `save`.
    read_reference(archive, map, producer);
}

void SimpleTexture::save(Archive& archive, ReferenceMap& map) const
{
    write_int32(archive, max_levels);
    write_int32(archive, size_divisor);
    write_reference(archive, map, dynamic_cast<const PersistentObject*>(producer));
}

void CubicTexture::load(Archive& archive, ReferenceMap& map)
{
    read_sizes(archive, max_levels, size_divisor);
    // Six references, read in the order `save` writes the faces.
    for (ImageProducer*& face : faces)
        read_reference(archive, map, face);
}

void CubicTexture::save(Archive& archive, ReferenceMap& map) const
{
    write_int32(archive, max_levels);
    write_int32(archive, size_divisor);
    for (ImageProducer* face : faces)
        write_reference(archive, map, dynamic_cast<const PersistentObject*>(face));
}

}  // namespace vlx
