/*
 * Writes and reads materials and material groups field by field in payload order. It also maps the
 * set of textures a material holds to the name of a render-method chain, which render_method looks
 * up in the Engine's table and caches until clear_cached_method is called. The archive has no
 * field tags, so load and save must keep the same sequence.
 */
#include "vexlor/material.h"

#include "vexlor/engine.h"
#include "vexlor/texture.h"

#include <stdexcept>
#include <string>

namespace vlx {

void Material::load(Archive& archive, ReferenceMap& map)
{
    PersistentObject::load(archive, map);
    archive.checked_read(&flags, 4);
    archive.checked_read(&blend_mode, 4);
    archive.checked_read(color1, 16);
    archive.checked_read(color2, 16);
    archive.checked_read(&opacity, 4);
    archive.checked_read(&value, 4);
    // The texture references come in payload order: diffuse, self-illumination, bump, distortion,
    // environment.
    read_reference(archive, map, diffuse_texture);
    read_reference(archive, map, self_illumination_texture);
    read_reference(archive, map, bump_texture);
    read_reference(archive, map, distortion_texture);
    read_reference(archive, map, environment_texture);
}

void Material::save(Archive& archive, ReferenceMap& map) const
{
    PersistentObject::save(archive, map);
    archive.checked_write(&flags, 4);
    archive.checked_write(&blend_mode, 4);
    archive.checked_write(color1, 16);
    archive.checked_write(color2, 16);
    archive.checked_write(&opacity, 4);
    archive.checked_write(&value, 4);
    write_reference(archive, map, diffuse_texture);
    write_reference(archive, map, self_illumination_texture);
    write_reference(archive, map, bump_texture);
    write_reference(archive, map, distortion_texture);
    write_reference(archive, map, environment_texture);
}

// Bump outranks every other texture. Bump with environment gives EnvironmentalReflectionBump
// whatever else is set, and bump without diffuse gives null. Example: diffuse plus
// self-illumination plus environment gives DiffuseSelfIllumination, so environment is ignored
// there.
const char* Material::method_name() const
{
    const bool diffuse = diffuse_texture != nullptr;
    const bool environment = environment_texture != nullptr;
    const bool self_illumination = self_illumination_texture != nullptr;
    if (bump_texture != nullptr) {
        if (environment)
            return "EnvironmentalReflectionBump";
        return diffuse ? "DiffuseBump" : nullptr;
    }
    // Without bump, distortion decides alone: only self-illumination rescues it, and diffuse plays
    // no part.
    if (distortion_texture != nullptr)
        return self_illumination ? "EMBMDistortedSelfIllumination" : nullptr;
    if (!diffuse)
        return nullptr;
    if (self_illumination)
        return "DiffuseSelfIllumination";
    return environment ? "DiffuseEnvironmentalReflection" : "Diffuse";
}

RenderMethod* Material::render_method()
{
    // Only a non-null result is cached, so a table without Gouraud is searched again on every
    // call.
    if (_cached_method != nullptr)
        return _cached_method;
    RenderMethodTable& table = Engine::instance().render_methods;
    if (const char* name = method_name())
        _cached_method = table.chain(name);
    // Also reached when the chosen name is not in the table, so an unknown chain falls back to
    // Gouraud too.
    if (_cached_method == nullptr)
        _cached_method = table.chain("Gouraud");
    return _cached_method;
}

void MaterialGroup::load(Archive& archive, ReferenceMap& map)
{
    std::int32_t count = 0;
    archive.checked_read(&count, sizeof count);
    // Each id is 4 bytes, so a count whose ids cannot fit in the bytes left is refused before
    // anything is allocated. The product is taken in 64 bits so it cannot wrap. Example: 10 bytes
    // left allow a count of 2 but not 3.
    if (count < 0 || std::uint64_t(count) * 4 > archive.remaining())
        throw std::runtime_error("MaterialGroup::load() material count larger than the archive in " +
                                 archive.name() + " at offset " + std::to_string(archive.start() + archive.position()));
    // Every entry starts null before its reference is read into it.
    materials.assign(std::size_t(count), nullptr);
    for (Material*& material : materials)
        read_reference(archive, map, material);
}

void MaterialGroup::save(Archive& archive, ReferenceMap& map) const
{
    // Narrowed to int32 to match the payload's count field.
    std::int32_t count = std::int32_t(materials.size());
    archive.checked_write(&count, sizeof count);
    for (const Material* material : materials)
        write_reference(archive, map, material);
}

}  // namespace vlx
