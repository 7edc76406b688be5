#include "quellario/speeder/pilot.h"

#include "quellario/speeder/componentaxes.h"

#include "vexlor/imageparser.h"
#include "vexlor/material.h"
#include "vexlor/matrix4.h"

#include <memory>
#include <stdexcept>
#include <vector>

namespace {

constexpr const char* kExtension = ".vexlor";

// The speeder puts its pilot skin into the figure's first material, and a
// copy duplicates the figure's group: a file that gives neither cannot
// make a pilot.
bool has_first_material(const vlx::Model& figure)
{
    const vlx::MaterialGroup* group = figure.material_group;
    return group != nullptr && !group->materials.empty() && group->materials.front() != nullptr;
}

}  // namespace

Pilot::Pilot(const std::string& folder, const std::string& name) : _locator(folder)
{
    const std::string file_name = name + kExtension;
    std::unique_ptr<vlx::Archive> archive = vlx::FileArchiveLocator(folder).find(file_name);
    if (!archive)
        throw std::runtime_error("Pilot::Pilot - Could not find model archive");
    _objects.load_content(*archive, nullptr);
    archive.reset();

    const vlx::Matrix4 turn = axis_change();
    bool found_model = false;
    for (vlx::PersistentObject* object : _objects.objects()) {
        // Exact classes only, as the data was made for.
        const std::uint32_t id = object->class_id();
        if (id == vlx::Model::kClassId) {
            if (auto* model = dynamic_cast<vlx::Model*>(object)) {
                turn_about_origin(*model, turn);
                // Each model replaces the one before: the last is the figure.
                vlx::Model::operator=(*model);
                found_model = true;
            }
        } else if (id == vlx::GeneralImageParser::kClassId) {
            if (auto* image = dynamic_cast<vlx::GeneralImageParser*>(object))
                image->set_locator(&_locator);
        }
    }

    place_stream_lights(_objects);

    const std::string path = _locator.base() + file_name;
    if (!found_model)
        throw std::runtime_error("Pilot::Pilot - " + path + " holds no model");
    if (!has_first_material(*this))
        throw std::runtime_error("Pilot::Pilot - the figure in " + path + " has no material");
}

Pilot::Pilot(const Pilot& other) : vlx::CachedObject(other), vlx::Model(other)
{
    if (other.material_group == nullptr)
        return;  // only a figure built in code; a loaded one always has a group

    // Built aside first, so that a failed allocation leaks nothing.
    auto group = std::make_unique<vlx::MaterialGroup>(*other.material_group);
    std::vector<std::unique_ptr<vlx::Material>> materials;
    materials.reserve(group->materials.size());
    for (vlx::Material* material : group->materials)
        materials.push_back(material != nullptr ? std::make_unique<vlx::Material>(*material) : nullptr);
    for (std::size_t i = 0; i < materials.size(); ++i)
        group->materials[i] = materials[i].release();
    material_group = group.release();
}

Pilot::~Pilot()
{
    if (!is_copy() || material_group == nullptr)
        return;
    for (vlx::Material* material : material_group->materials)
        delete material;
    delete material_group;
    material_group = nullptr;
}
