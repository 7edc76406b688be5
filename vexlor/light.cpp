/*
 * Handles copying, stream layout and attenuation of lights, plus the ordered list of light
 * references a light set stores. Copy construction copies each base, then the light's own fields;
 * assignment does the same through assign and copy_fields. The destructor hands the light to the
 * device registry's release. load and save must walk the fields in the same order and sizes,
 * because the stream holds them back to back after the Object3D payload.
 */
#include "vexlor/light.h"

#include "vexlor/renderdevice.h"

#include <stdexcept>
#include <string>

namespace vlx {

Light::Light(const Light& other) : CachedObject(other), Object3D(other), UploadableResource(other)
{
    copy_fields(other);
}

Light& Light::operator=(const Light& other)
{
    if (this != &other) {
        assign(other);
        copy_fields(other);
    }
    return *this;
}

Light::~Light()
{
    // Every destroyed light, copy or not, passes through the registry's release.
    DeviceRegistry::release_light(this);
}

void Light::copy_fields(const Light& other)
{
    reserved2 = other.reserved2;
    for (int i = 0; i < 4; ++i)
        color[i] = other.color[i];
    inner_radius = other.inner_radius;
    range = other.range;
    reserved3 = other.reserved3;
    reserved1 = other.reserved1;
}

void Light::load(Archive& archive, ReferenceMap& map)
{
    Object3D::load(archive, map);
    // Field sizes are fixed here rather than taken from sizeof: 1 byte, then 4, then 16 for the
    // four colour components, then three 4-byte values. save writes the same sequence.
    archive.checked_read(&reserved1, 1);
    archive.checked_read(&reserved2, 4);
    archive.checked_read(color, 16);
    archive.checked_read(&inner_radius, 4);
    archive.checked_read(&range, 4);
    archive.checked_read(&reserved3, 4);
}

void Light::save(Archive& archive, ReferenceMap& map) const
{
    Object3D::save(archive, map);
    archive.checked_write(&reserved1, 1);
    archive.checked_write(&reserved2, 4);
    archive.checked_write(color, 16);
    archive.checked_write(&inner_radius, 4);
    archive.checked_write(&range, 4);
    archive.checked_write(&reserved3, 4);
}

float Light::linear_attenuation() const
{
    // The product is rounded to a float first, so a huge range gives
    // infinity and an attenuation of exactly 0.
    volatile float product = 8.0f * range;
    // 40 / (8 x range) equals 5 / range, so a range of 10 gives 0.5.
    return 40.0f / product;
}

void LightSet::load(Archive& archive, ReferenceMap& map)
{
    PersistentObject::load(archive, map);
    std::int32_t count = 0;
    archive.checked_read(&count, sizeof count);
    // Each reference takes 4 bytes, so a count is refused if its references could not fit in what
    // remains, before any vector is allocated. For example, three lights need 12 remaining bytes.
    // The product is taken in 64 bits, so a count near 2^31 cannot overflow.
    if (count < 0 || std::uint64_t(count) * 4 > archive.remaining())
        throw std::runtime_error("LightSet::load() light count larger than the archive in " + archive.name() +
                                 " at offset " + std::to_string(archive.start() + archive.position()));
    // Entries start null, and read_reference fills each one in stream order.
    lights.assign(std::size_t(count), nullptr);
    for (Light*& light : lights)
        read_reference(archive, map, light);
}

void LightSet::save(Archive& archive, ReferenceMap& map) const
{
    PersistentObject::save(archive, map);
    // Written as an int32 to match the count field that load reads.
    std::int32_t count = std::int32_t(lights.size());
    archive.checked_write(&count, sizeof count);
    for (const Light* light : lights)
        write_reference(archive, map, light);
}

}  // namespace vlx
