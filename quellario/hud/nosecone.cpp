/*
 * Loads the nose-cone model from the shared speeder folder, keeps its parent node, its camera and
 * its textures, and lights the model with the track's lights; the constructor throws
 * std::runtime_error when the file or the parent node is absent. Each frame, update moves the
 * parent onto the player's speeder, keeping the offset it was loaded with, and refreshes the
 * cone's camera. Render then draws the tree in a scene of its own, with that camera and without
 * fog, and hands the camera, the fog and an open scene back to the race. Update is expected to run
 * before render within a frame.
 */
#include "quellario/hud/nosecone.h"

#include "quellario/base/datafolders.h"
#include "quellario/hud/hudvisitors.h"
#include "quellario/speeder/speedercontroller.h"
#include "quellario/track/speedercontext.h"
#include "quellario/track/track.h"
#include "vexlor/camera.h"
#include "vexlor/imageparser.h"
#include "vexlor/model.h"
#include "vexlor/renderdevice.h"
#include "vexlor/renderingenvironment.h"
#include "vexlor/texture.h"

#include <stdexcept>

namespace {

constexpr const char* file_name = "nosecone.vexlor";
constexpr const char* parent_name = "NOSE_CONE_PARENT";

// The shared speeder folder without its trailing separator; the locators add it.
std::string shared_folder()
{
    std::string folder = data_folders[folder_shared];
    folder.pop_back();
    return folder;
}

}  // namespace

// _locator is a member so that the image parsers handed it below can use it for as long as the
// cone exists.
NoseCone::NoseCone(Track& track, const SpeederController* player)
    : _track(&track), _player(player), _locator(shared_folder())
{
    {
        // The original handed a missing file's null archive to the loader.
        std::unique_ptr<vlx::Archive> archive = vlx::FileArchiveLocator(shared_folder()).find(file_name);
        if (!archive)
            throw std::runtime_error(std::string("Could not find ") + file_name);
        _database.load_content(*archive, nullptr);
    }
    vlx::RenderDevice* device = SpeederContext::instance().render_device();
    // The type tests and the class tests are separate chains, so one object can match one of each.
    for (vlx::PersistentObject* object : _database.objects()) {
        // If several objects carry the parent name, the last one wins; its loaded position becomes
        // the offset that update keeps relative to the speeder.
        if (object->type_id() == vlx::Object3D::kTypeId && object->name() == parent_name) {
            if (auto* node = dynamic_cast<vlx::Object3D*>(object)) {
                _parent = node;
                _offset = node->position;
            }
        } else if (object->type_id() == vlx::Texture::kTypeId) {
            // Every texture is preloaded when a device exists; only simple textures are also held
            // to one level.
            if (auto* texture = dynamic_cast<vlx::SimpleTexture*>(object))
                texture->max_levels = 1;
            if (device != nullptr)
                device->preload_texture(static_cast<vlx::Texture*>(object));
        }
        if (object->class_id() == vlx::GeneralImageParser::kClassId) {
            if (auto* parser = dynamic_cast<vlx::GeneralImageParser*>(object))
                parser->set_locator(&_locator);
        } else if (object->class_id() == vlx::Camera::kClassId) {
            // The last camera found is kept; with none, render keeps the race camera.
            if (auto* camera = dynamic_cast<vlx::Camera*>(object))
                _camera = camera;
        }
    }
    if (_parent == nullptr)
        throw std::runtime_error("No nose cone model found!");
    // Lights are assigned once here, not per frame.
    LightSetVisitor lighter(track._all_lights);
    _parent->accept(lighter);
}

void NoseCone::update()
{
    // Without a player the cone stays where it was last placed.
    if (_player == nullptr)
        return;
    vlx::Object3D& speeder = _player->_speeder.node();
    // Refreshed first so that the cone follows this frame's pose rather than the last frame's.
    speeder.update_transforms();
    vlx::Matrix4 rotation = speeder.world_matrix;
    // The translation p is split off so that the offset turns with the speeder: a speeder at p
    // turned by R puts the parent at R applied to the offset, plus p.
    const vlx::Vector3 p = rotation.translation();
    rotation.set_translation(vlx::Vector3{});
    _parent->position = vlx::transform_point(_offset, rotation) + p;
    _parent->local_matrix = rotation;
    // Marked dirty so that update_transforms recomputes the parent's matrices from the new
    // position and local matrix.
    _parent->mark_dirty();
    _parent->update_transforms();
    if (_camera != nullptr) {
        _camera->update_view();
        _camera->update_projection();
        _camera->update_frustum();
    }
}

void NoseCone::render(vlx::RenderDevice& device)
{
    if (!_enabled)
        return;
    // The race's scene is ended so that the cone is drawn in its own begin and end pair; the final
    // begin_scene reopens a scene for whatever the race draws next.
    device.end_scene();
    vlx::RenderingEnvironment& environment = vlx::RenderingEnvironment::instance();
    vlx::Camera* race_camera = environment.camera;
    if (_camera != nullptr)
        environment.camera = _camera;
    environment.fog_enabled = false;
    device.begin_scene();
    RenderVisitor drawer(device);
    _parent->accept(drawer);
    device.end_scene();
    environment.camera = race_camera;
    // Fog is switched on afterwards whatever its state was before.
    environment.fog_enabled = true;
    device.begin_scene();
}
