/*
 * Fills an object stream with the speeders' base material group and a single far light set,
 * returning them so callers can attach both to models built in the same stream.
 */
#include "tools/mkdata/speedermaterials.h"

#include "vexlor/imageparser.h"
#include "vexlor/light.h"
#include "vexlor/material.h"
#include "vexlor/objectdatabase.h"
#include "vexlor/texture.h"

#include <algorithm>
#include <map>
#include <string>

vlx::MaterialGroup* add_base_materials(vlx::ObjectDatabase& stream, bool textured)
{
    // Keyed by image name, so materials sharing an image share one parser and texture: the two
    // colour materials both use "panel", giving seven textures for eight materials.
    std::map<std::string, vlx::Texture*> textures;
    if (textured) {
        for (const BaseMaterialData& data : base_materials) {
            if (textures.count(data.image) != 0)
                continue;
            auto* parser = new vlx::GeneralImageParser(data.image);
            parser->set_name(data.image);
            auto* texture = new vlx::SimpleTexture(parser);
            stream.append(parser);
            stream.append(texture);
            textures[data.image] = texture;
        }
    }
    auto* group = new vlx::MaterialGroup();
    for (const BaseMaterialData& data : base_materials) {
        auto* material = new vlx::Material();
        material->set_name(data.name);
        material->blend_mode = data.blend_mode;
        material->opacity = data.opacity;
        std::copy(std::begin(data.colour), std::end(data.colour), material->color1);
        if (textured)
            material->diffuse_texture = textures[data.image];
        stream.append(material);
        group->materials.push_back(material);
    }
    // The group follows its materials in the stream.
    stream.append(group);
    return group;
}

vlx::LightSet* add_far_light(vlx::ObjectDatabase& stream)
{
    auto* sun = new vlx::Light();
    sun->set_name("Light:Sun");
    sun->position = {30000.0f, 100000.0f, -20000.0f};
    sun->range = 1.0e7f;
    auto* lights = new vlx::LightSet();
    lights->set_name("LightSet:Sun");
    lights->lights = {sun};
    stream.append(sun);
    stream.append(lights);
    return lights;
}
