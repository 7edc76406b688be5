/*
 * Loads a track's object stream and sorts every loaded object into the Track's lists, volumes,
 * camera paths and zones, then draws the two zoned scenes each frame. The constructor's order
 * matters. sort_object fills the curve that check_curve validates, and it hangs every hierarchy
 * under _root so the single update_transforms gives sort_model world matrices. split_zone then
 * builds the scenes that collect_zone_objects fills, and place_checkpoints reads the validated
 * curve. Per frame, find_closest_checkpoint sets _closest_checkpoint and both scenes' clip planes,
 * which render_frame then uses to draw the portal view before the window's view.
 */
#include "quellario/track/track.h"

#include "quellario/base/datafolders.h"
#include "quellario/base/gameutilities.h"
#include "quellario/base/soundclip.h"
#include "quellario/config/options.h"
#include "quellario/track/collisionsystem.h"
#include "quellario/track/descriptionitems.h"
#include "quellario/track/skybox.h"
#include "quellario/track/speedercontext.h"
#include "quellario/track/volumetags.h"
#include "vexlor/assertion.h"
#include "vexlor/camera.h"
#include "vexlor/controller.h"
#include "vexlor/geometry.h"
#include "vexlor/imageparser.h"
#include "vexlor/keyedcontrollers.h"
#include "vexlor/light.h"
#include "vexlor/material.h"
#include "vexlor/model.h"
#include "vexlor/renderdevice.h"
#include "vexlor/renderingenvironment.h"
#include "vexlor/rendermethods.h"
#include "vexlor/scene.h"
#include "vexlor/sound3d.h"
#include "vexlor/soundparser.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

// Indexed by the level of detail clamped to 0..2; level 1 gives "<F>-medium.vexlor".
constexpr const char* level_suffixes[] = {"-low.vexlor", "-medium.vexlor", "-high.vexlor"};
// Handed to SkyBox together with the media locator.
constexpr const char* sky_faces[] = {"sky_up", "sky_dn", "sky_lf", "sky_rt", "sky_fr", "sky_bk"};
// Indexed by the texture detail clamped to 0..4 and stored as each texture's size_divisor; detail
// 3 gives 8.
constexpr std::int32_t texture_divisors[] = {1, 2, 4, 8, 16};
constexpr float zone_containment = 1.2f;     // a power-up's zone reaches past its model
constexpr float gate_radius = 100.0f;        // mega power-ups and score gates
constexpr std::int32_t portal_shader = 11;   // "SelfIlluminationEMBMDistorted"
constexpr float fallback_scalar = 0.15f;     // the see-through portal's material scalar
// The queue_id given to every checkpoint atom when the portal shader is missing.
constexpr std::int32_t fallback_queue = 2;
// The mask passed to device.clear before each view is drawn.
constexpr std::int32_t clear_colour_and_depth = 3;

// Compares only the prefix's length of characters; a name shorter than the prefix gives a shorter
// substring, so the result is false.
bool track_starts_with(const std::string& name, const char* prefix)
{
    return name.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

// Takes the name by value and returns the converted copy; it is used for both the media folder and
// _file_name.
std::string mapped(std::string name)
{
    vlx::to_file_name(name);
    return name;
}

const Options& track_options()
{
    return SpeederContext::instance().options();
}

vlx::Vector3 world_position(const vlx::Object3D& node)
{
    return node.world_matrix.translation();
}

// Asserts that the rendering environment has a camera; find_closest_checkpoint measures from it.
vlx::Camera& current_camera()
{
    vlx::Camera* camera = vlx::RenderingEnvironment::instance().camera;
    VLX_ASSERT(camera != nullptr, "camera!=0");
    return *camera;
}

// The cubic Bezier of segment i at t of a path's control points.
vlx::Vector3 bezier_point(const std::vector<vlx::Vector3>& points, int i, float t)
{
    const float u = 1.0f - t;
    const vlx::Vector3& a = points[std::size_t(3 * i)];
    const vlx::Vector3& b = points[std::size_t(3 * i + 1)];
    const vlx::Vector3& c = points[std::size_t(3 * i + 2)];
    const vlx::Vector3& d = points[std::size_t(3 * i + 3)];
    return a * (u * u * u) + b * (3.0f * t * u * u) + c * (3.0f * t * t * u) + d * (t * t * t);
}

// Walks a zone's objects looking for one node.
class Finder : public vlx::HierarchyVisitor {
public:
    explicit Finder(const vlx::Object3D* wanted) : _wanted(wanted) {}
    bool visit(vlx::Object3D* node) override { return node == _wanted; }

private:
    const vlx::Object3D* _wanted;
};

}  // namespace

Track::Track(const std::string& name, vlx::ProgressMeter* meter)
    : _media_locator(std::string(data_folders[folder_tracks]) + mapped(name + "\\" + "Media")),
      _file_name(mapped(name))
{
    _description = std::make_unique<TrackDescription>(name);
    // The size is set before the preload below, so the device sees 512 by 512.
    _render_target.width = 512;
    _render_target.height = 512;
    _root.set_name("track root");

    load_sky(name);
    vlx::RenderDevice* device = SpeederContext::instance().render_device();
    if (device != nullptr)
        device->preload_texture(&_render_target);

    const std::string folder = std::string(data_folders[folder_tracks]) + _file_name + "\\";
    // An out-of-range option is clamped, so -1 loads the low stream and 5 loads the high one.
    const std::int32_t level = std::clamp(track_options()._level_of_detail, 0, 2);
    const std::string stream_name = _file_name + level_suffixes[level];
    {
        // The archive lives only in this block, so it is released as soon as the content is
        // loaded.
        std::unique_ptr<vlx::Archive> archive = vlx::FileArchiveLocator(folder).find(stream_name);
        if (!archive)
            throw std::runtime_error("Track::Track - Could not find " + stream_name);
        _objects.load_content(*archive, meter);
    }
    // This first pass sets _curve._curve, which check_curve needs, and puts every hierarchy under
    // _root.
    for (vlx::PersistentObject* object : _objects.objects())
        sort_object(object);
    check_curve();

    // World matrices must be current before sort_model copies positions and frames from them.
    _root.update_transforms();
    // Cleared so that add_checkpoint_model picks the first valid material of the first CPP model.
    _checkpoint_material = nullptr;
    for (vlx::PersistentObject* object : _objects.objects())
        if (object->class_id() == vlx::Model::kClassId)
            if (auto* model = dynamic_cast<vlx::Model*>(object))
                sort_model(*model);
    // Partitions are split only after the models are sorted and the transforms are up to date.
    for (vlx::PersistentObject* object : _objects.objects())
        if (object->class_id() == vlx::ScenePartition::kClassId)
            if (auto* zone = dynamic_cast<vlx::ScenePartition*>(object))
                split_zone(*zone);
    // Gathered once the zones are in, so their objects get their per-frame update.
    _track_scene.collect_zone_objects();
    _scenery_scene.collect_zone_objects();

    // Throws when the fog file is missing, after everything else is already loaded.
    _fog_keys = load_fog_keys(folder);
    // Orders the grid markers by grid_name_less on their names rather than by load order.
    std::sort(_speeder_dummies.begin(), _speeder_dummies.end(),
              [](const vlx::Model* a, const vlx::Model* b) { return grid_name_less(a->name(), b->name()); });
    // Runs last because it needs both the description and a curve that check_curve has accepted.
    place_checkpoints();
}

Track::~Track()
{
    // The sky box and the zones are released explicitly before the remaining members are destroyed
    // in reverse declaration order.
    _sky_box.reset();
    // The set holds raw pointers released from unique_ptr in camera_path, so each is deleted here.
    for (CameraPath* path : _camera_paths)
        delete path;
    _camera_paths.clear();
    _zones.clear();
}

void Track::load_sky(const std::string& name)
{
    // Only the up face is probed, as .tga then .dds. If neither exists, _sky_box stays null and
    // render_pass draws no sky.
    const std::string media = std::string(data_folders[folder_tracks]) + mapped(name + "\\" + "Media\\");
    for (const char* extension : {"sky_up.tga", "sky_up.dds"}) {
        if (!list_directory(media + extension, false).empty()) {
            _sky_box = std::make_unique<SkyBox>(&_media_locator, sky_faces);
            return;
        }
    }
}

// Dispatches on class_id and then dynamic_casts; a failed cast skips the role but not the
// reparenting at the end.
void Track::sort_object(vlx::PersistentObject* object)
{
    const std::uint32_t id = object->class_id();
    const Options& o = track_options();
    if (id == vlx::GeneralSoundParser::kClassId) {
        if (auto* parser = dynamic_cast<vlx::GeneralSoundParser*>(object))
            parser->set_locator(&_media_locator);
    } else if (id == vlx::SoundObject3D::kClassId) {
        if (o._environmental_audio != 0 && !o._silence)
            if (auto* sound = dynamic_cast<vlx::SoundObject3D*>(object)) {
                _animations.push_back(sound);
                if (vlx::SoundDevice* device = SoundClip::sound_device())
                    sound->attach(*device, true);
            }
    } else if (id == vlx::GeneralImageParser::kClassId) {
        if (auto* parser = dynamic_cast<vlx::GeneralImageParser*>(object))
            parser->set_locator(&_media_locator);
    } else if (object->type_id() == vlx::Texture::kTypeId) {
        // 0 levels is used when mip mapping is on and 1 level when it is off.
        const std::int32_t levels = o._mip_mapping ? 0 : 1;
        const std::int32_t divisor = texture_divisors[std::clamp(o._texture_detail, 0, 4)];
        if (auto* simple = dynamic_cast<vlx::SimpleTexture*>(object)) {
            simple->max_levels = levels;
            simple->size_divisor = divisor;
        } else if (auto* cubic = dynamic_cast<vlx::CubicTexture*>(object)) {
            cubic->max_levels = levels;
            cubic->size_divisor = divisor;
        }
        if (vlx::RenderDevice* device = SpeederContext::instance().render_device())
            device->preload_texture(static_cast<vlx::Texture*>(object));
    } else if (id == vlx::Material::kClassId) {
        // With chrome off, every material loses its environment texture.
        if (!o._chrome)
            if (auto* material = dynamic_cast<vlx::Material*>(object))
                material->environment_texture = nullptr;
    } else if (id == vlx::BezierGroup::kClassId) {
        // When the stream holds several BezierGroups, the last one loaded becomes the centre
        // curve.
        if (auto* curve = dynamic_cast<vlx::BezierGroup*>(object)) {
            _curve._curve = curve;
            _curve._radius = kTrackTubeValue;
        }
    } else if (id == vlx::TMController::kClassId) {
        if (auto* controller = dynamic_cast<vlx::TMController*>(object)) {
            const vlx::Object3D* target = controller->object();
            // A controller of a "C_" object belongs to a fly-by. Every other controller, including
            // one without a target, becomes an animation.
            if (target != nullptr && track_starts_with(target->name(), "C_")) {
                std::string path = target->name();
                static const std::string target_suffix = ".Target";
                // Strips ".Target", so a controller of "C_Fly.Target" lands in the same path as
                // the camera "C_Fly".
                if (path.size() > target_suffix.size() &&
                    path.compare(path.size() - target_suffix.size(), target_suffix.size(), target_suffix) == 0)
                    path.resize(path.size() - target_suffix.size());
                camera_path(path).add_controller(controller);
            } else {
                _animations.push_back(controller);
            }
        }
    } else if (id == vlx::LightSet::kClassId) {
        if (object->name() == "LightSet:All Lights")
            _all_lights = dynamic_cast<vlx::LightSet*>(object);
    } else if (id == vlx::Camera::kClassId) {
        if (auto* camera = dynamic_cast<vlx::Camera*>(object)) {
            // "Introcam" is tested first; a camera matching neither prefix is not kept.
            if (track_starts_with(camera->name(), "Introcam"))
                _intro_cameras.push_back(camera);
            else if (track_starts_with(camera->name(), "C_"))
                camera_path(camera->name()).set_camera(camera);
        }
    } else if (id == vlx::LookAtRotController::kClassId) {
        if (auto* controller = dynamic_cast<vlx::LookAtRotController*>(object))
            _animations.push_back(controller);
    }

    // Every loaded hierarchy hangs under the track's root.
    if (object->type_id() == vlx::Object3D::kTypeId) {
        if (auto* node = dynamic_cast<vlx::Object3D*>(object)) {
            vlx::Object3D* top = node;
            while (top->parent != nullptr)
                top = top->parent;
            if (top != &_root) {
                // The detached top's transforms are brought up to date before it is attached to
                // _root.
                top->update_transforms();
                vlx::Object3D::set_parent(top, &_root);
            }
        }
    }
}

// Finds the path by a linear scan of names and creates one on first use. Both controllers and
// cameras call this, so either may arrive first.
CameraPath& Track::camera_path(const std::string& name)
{
    for (CameraPath* path : _camera_paths)
        if (path->name() == name)
            return *path;
    auto path = std::make_unique<CameraPath>(name);
    CameraPath& added = *path;
    // Ownership passes to the set here and ends in the destructor.
    _camera_paths.insert(path.release());
    return added;
}

void Track::check_curve() const
{
    // Checkpoints, fog and the speeders all measure along the curve: without
    // one the track cannot be raced, and with zero segments every position
    // would divide by zero.
    const vlx::BezierGroup* curve = _curve._curve;
    const std::string file = _file_name + " of " + std::string(data_folders[folder_tracks]) + _file_name;
    if (curve == nullptr || curve->paths.empty())
        throw std::runtime_error("Track::Track - " + file + " has no centre curve");
    const vlx::BezierPath& path = curve->paths.front();
    // Four points make one segment. !(len > 0) also rejects NaN, and isfinite rejects infinity.
    if (path.points.size() < 4 || !(path.total_length > 0.0f) || !std::isfinite(path.total_length))
        throw std::runtime_error("Track::Track - the centre curve of " + file + " has no length");
}

// Hides each model by default. Only obstacles, light ramps, CPP portals and models with unmatched
// names stay visible; volumes, suck boxes, grid markers and icon boxes are hidden.
void Track::sort_model(vlx::Model& model)
{
    model.visible = false;
    const std::string& name = model.name();
    const vlx::Bounds* bounds = model.bounding_volume();
    auto sphere = [&](std::vector<SphereVolume>& list) {
        list.emplace_back();
        SphereVolume& zone = list.back();
        zone.position = world_position(model);
        // A model radius of 50 gives a zone radius of 60 and a radius_squared of 3600.
        zone.radius = zone_containment * bounds->radius;
        zone.radius_squared = zone.radius * zone.radius;
    };
    auto box = [&](std::vector<OBBVolume>& list) {
        list.emplace_back();
        OBBVolume& zone = list.back();
        // The box keeps the model's rotation with the translation zeroed, the position separately,
        // and the bounds in model space.
        zone.local_matrix = model.world_matrix;
        zone.local_matrix.set_translation(vlx::Vector3{});
        zone.position = world_position(model);
        zone.min = bounds->min;
        zone.max = bounds->max;
        zone.mark_dirty();
        zone.update_transforms();
    };
    if (track_starts_with(name, "Cooler")) {
        sphere(_cooler_volumes);
    } else if (track_starts_with(name, "Booster")) {
        sphere(_booster_volumes);
    } else if (track_starts_with(name, "BoxDeSpeed")) {
        box(_despeed_boxes);
    } else if (track_starts_with(name, "BoxMoneyZone")) {
        // "BoxMoneyZone" has 12 characters, so index 12 is the code, e.g. 'A' for "BoxMoneyZoneA".
        // A bare "BoxMoneyZone" is skipped entirely, keeping the codes parallel to _money_zones.
        if (name.size() > 12) {
            box(_money_zones);
            _money_zone_codes.push_back(name[12]);
        }
    } else if (track_starts_with(name, "Obstacle")) {
        _obstacles.push_back(&model);
        model.visible = true;
    } else if (track_starts_with(name, "BObstacle-LightRamp")) {
        _b_light_ramps.push_back(&model);
        model.visible = true;
    } else if (track_starts_with(name, "CObstacle-LightRamp")) {
        _c_light_ramps.push_back(&model);
        model.visible = true;
    } else if (track_starts_with(name, "SuckBox")) {
        _suck_boxes.push_back(&model);
    } else if (track_starts_with(name, "Speederdummy")) {
        _speeder_dummies.push_back(&model);
    } else if (track_starts_with(name, "CIcon_Box")) {
        // Icon boxes keep only their world matrix; the model itself stays hidden.
        _c_icon_boxes.push_back(model.world_matrix);
    } else if (track_starts_with(name, "BIcon_Box")) {
        _b_icon_boxes.push_back(model.world_matrix);
    } else if (track_starts_with(name, "Icon_Box")) {
        _icon_boxes.push_back(model.world_matrix);
    } else if (track_starts_with(name, "HIcon_Box")) {
        _h_icon_boxes.push_back(model.world_matrix);
    } else if (track_starts_with(name, "XIcon_Box")) {
        _x_icon_boxes.push_back(model.world_matrix);
    } else if (track_starts_with(name, "IIcon_Box")) {
        _i_icon_boxes.push_back(model.world_matrix);
    } else if (track_starts_with(name, "CPP")) {
        add_checkpoint_model(model);
        model.visible = true;
    } else {
        model.visible = true;
    }
}

// Every batch enters _checkpoint_atoms as a pointer into model.batches, so those vectors must not
// grow afterwards. Batches seen before a valid material is found keep their own method.
void Track::add_checkpoint_model(vlx::Model& model)
{
    for (std::size_t b = 0; b < model.batches.size(); ++b) {
        if (_checkpoint_material == nullptr) {
            // The first checkpoint material shows the portal view on every portal.
            vlx::MaterialGroup* group = model.material_group;
            // A batch without an index, or with a negative or out-of-range one, is skipped for the
            // choice.
            const std::int32_t index = b < model.material_indices.size() ? model.material_indices[b] : -1;
            if (group != nullptr && index >= 0 && std::size_t(index) < group->materials.size() &&
                group->materials[std::size_t(index)] != nullptr) {
                _checkpoint_material = group->materials[std::size_t(index)];
                // The cached method is cleared before the texture changes, so render_method builds
                // one that uses the render target.
                _checkpoint_material->clear_cached_method();
                _checkpoint_material->self_illumination_texture = &_render_target;
            }
        }
        if (_checkpoint_material != nullptr)
            model.batches[b].method = _checkpoint_material->render_method();
        _checkpoint_atoms.push_back(&model.batches[b]);
    }
    _checkpoint_models.push_back(&model);
}

// The original zone is left as it is. Two copies share its frame, bounds and name: "segment_track"
// renderables go to the track half and all others to the scenery half.
void Track::split_zone(vlx::ScenePartition& zone)
{
    zone.eliminate_duplicates();
    zone.update_transforms();
    auto half = [&zone] {
        auto part = std::make_unique<vlx::ScenePartition>();
        part->local_matrix = zone.local_matrix;
        part->pivot_matrix = zone.pivot_matrix;
        part->position = zone.position;
        part->set_bounds(zone.bounds());
        part->set_name(zone.name());
        return part;
    };
    std::unique_ptr<vlx::ScenePartition> track_half = half();
    std::unique_ptr<vlx::ScenePartition> scenery_half = half();
    for (vlx::RenderableObject3D* object : zone.renderables) {
        if (object == nullptr)
            continue;
        (track_starts_with(object->name(), "segment_track") ? track_half : scenery_half)->renderables.push_back(object);
    }
    for (auto* part : {track_half.get(), scenery_half.get()}) {
        // A zone without a parent leaves both halves unparented.
        if (zone.parent != nullptr)
            vlx::Object3D::set_parent(part, zone.parent);
        part->mark_dirty();
        part->update_transforms();
    }
    // Only a half with renderables is added to a scene and kept in _zones.
    if (!track_half->renderables.empty()) {
        _track_scene._partitions.push_back(track_half.get());
        _zones.push_back(std::move(track_half));
    }
    if (!scenery_half->renderables.empty()) {
        _scenery_scene._partitions.push_back(scenery_half.get());
        _zones.push_back(std::move(scenery_half));
    }
}

// A checkpoint position's integer part picks the segment and its fraction picks t, wrapped around
// the lap. A non-finite position is skipped, so _checkpoint_positions can be shorter than the
// checkpoint items.
void Track::place_checkpoints()
{
    const vlx::BezierPath& path = _curve._curve->paths.front();
    // 13 points give (13-1)/3 = 4 segments.
    const int segments = int(path.points.size() - 1) / 3;
    for (const auto& item : _description->_items) {
        if (item->_kind != DescriptionItem::checkpoint)
            continue;
        const float p = item->_position;
        if (!std::isfinite(p))
            continue;
        // Positions within a few laps either way; beyond that the truncation
        // below would overflow.
        const float bounded = std::clamp(p, -1.0e6f, 1.0e6f);
        // The cast truncates toward zero, so -0.25 gives k=0 and f=-0.25.
        const int k = int(bounded);
        const float f = bounded - float(k);
        int i;
        float t;
        if (bounded >= 0.0f) {
            // With 4 segments, 5.25 gives k=5, i=1 and t=0.25.
            i = k % segments;
            t = f;
        } else {
            // -0.25 gives i=3 and t=0.75, a quarter segment before the start. -1.25 gives
            // i=3+(-1)=2 and t=0.75, and -4 gives i=3 and t=1, the lap's start.
            i = segments - 1 + k % segments;
            t = f + 1.0f;
        }
        _checkpoint_positions.push_back(bezier_point(path.points, i, t));
    }
}

int Track::lap_segments() const
{
    // For 3n+1 points integer division gives n, e.g. 13/3 = 4, matching place_checkpoints.
    return int(_curve._curve->paths.front().points.size() / 3);
}

float Track::lap_length() const
{
    return _curve._curve->paths.front().total_length;
}

// Hides each matched model; any other model gets its earlier visibility back. The "own" sphere
// uses the model's radius, while mega power-ups and score gates use gate_radius.
void Track::classify_object(CollisionSystem& system)
{
    for (vlx::PersistentObject* object : _objects.objects()) {
        if (object->class_id() != vlx::Model::kClassId)
            continue;
        auto* model = dynamic_cast<vlx::Model*>(object);
        if (model == nullptr)
            continue;
        const bool was_visible = model->visible;
        model->visible = false;
        const std::string& name = model->name();
        const vlx::Bounds* bounds = model->bounding_volume();
        const CollisionSphere own{world_position(*model), bounds->radius};
        const CollisionSphere gate{world_position(*model), gate_radius};
        if (track_starts_with(name, "Cooler")) {
            system.add_sphere(this, own, volume_tag::cooler_zone);
        } else if (track_starts_with(name, "Booster")) {
            system.add_sphere(this, own, volume_tag::booster_zone);
        } else if (track_starts_with(name, "MegaBooster")) {
            system.add_sphere(this, gate, volume_tag::mega_booster);
        } else if (track_starts_with(name, "MegaCooler")) {
            system.add_sphere(this, gate, volume_tag::mega_cooler);
        } else if (track_starts_with(name, "FlipScore")) {
            system.add_sphere(this, gate, volume_tag::score_gate);
        } else if (track_starts_with(name, "SphericalObstacle")) {
            system.add_sphere(this, own, volume_tag::sphere_obstacle);
        } else if (track_starts_with(name, "BoxObstacle")) {
            // The box stands where the model's bounding box is, not at the
            // model's origin, which the modelling tool may have put anywhere.
            CollisionBox box;
            box.transform = model->world_matrix;
            const vlx::Vector3 centre = (bounds->min + bounds->max) * 0.5f;
            // Bounds from (0,0,0) to (200,100,50) give a centre of (100,50,25) in model space,
            // moved to the world, and half extents of (100,50,25).
            box.transform.set_translation(vlx::transform_point(centre, model->world_matrix));
            box.half_extents = (bounds->max - bounds->min) * 0.5f;
            system.add_volume(this, box, volume_tag::box_obstacle);
        } else {
            model->visible = was_visible;
        }
    }
}

void Track::release_vertex_data()
{
    // Only geometry that still holds vertices is cleared.
    for (vlx::PersistentObject* object : _objects.objects())
        if (object->class_id() == vlx::Geometry::kClassId)
            if (auto* geometry = dynamic_cast<vlx::Geometry*>(object); geometry && geometry->vertex_count() > 0)
                geometry->clear();
}

// Forwards to the free ::update_fog with the lap's segment count.
void Track::update_fog(vlx::RenderDevice& device, float position)
{
    ::update_fog(_fog_keys, lap_segments(), device, position);
}

bool Track::in_cooler_zone(const vlx::Vector3& p) const
{
    const SphereVolume* first = _cooler_volumes.data();
    const SphereVolume* last = first + _cooler_volumes.size();
    // find_containing_sphere returns last when no sphere holds p; an empty list gives first ==
    // last and so false.
    return find_containing_sphere(first, last, p) != last;
}

bool Track::in_booster_zone(const vlx::Vector3& p) const
{
    const SphereVolume* first = _booster_volumes.data();
    const SphereVolume* last = first + _booster_volumes.size();
    return find_containing_sphere(first, last, p) != last;
}

bool Track::in_slowdown_box(const vlx::Vector3& p) const
{
    // An empty list gives false.
    return std::any_of(_despeed_boxes.begin(), _despeed_boxes.end(),
                       [&p](const OBBVolume& box) { return box.contains(p); });
}

bool Track::in_money_zone(const vlx::Vector3& p) const
{
    return std::any_of(_money_zones.begin(), _money_zones.end(),
                       [&p](const OBBVolume& box) { return box.contains(p); });
}

DescriptionCursor Track::trigger_description(const DescriptionCursor& cursor, DescriptionTarget& racer,
                                             const vlx::FrameTime& frame)
{
    // Forwards to the description, which advances the racer's cursor.
    return _description->trigger(cursor, racer, frame);
}

void Track::find_closest_checkpoint()
{
    // Squared distances are compared, so no square root is taken. On a tie the first model in
    // _checkpoint_models wins.
    const vlx::Vector3 eye = world_position(current_camera());
    _closest_checkpoint = nullptr;
    float best = std::numeric_limits<float>::max();
    for (vlx::Model* model : _checkpoint_models) {
        const vlx::Vector3 offset = world_position(*model) - eye;
        const float d = vlx::dot(offset, offset);
        if (d < best) {
            best = d;
            _closest_checkpoint = model;
        }
    }
    // Without any checkpoint models, the scenes' clip planes keep their old values.
    if (_closest_checkpoint == nullptr)
        return;
    for (SplitScene* scene : {&_track_scene, &_scenery_scene}) {
        scene->_plane_point = world_position(*_closest_checkpoint);
        // The clip plane passes through the portal's origin, with its world row 0 as the normal.
        scene->_plane_normal = _closest_checkpoint->world_matrix.row(0);
    }
    // A portal outside the zones drawn last frame is not worth a second view.
    if (_track_scene._current_zone == nullptr)
        return;
    // The portal is searched for in the track zone first, then in the scenery zone; when it is
    // found in neither, it is dropped and render_frame draws no portal view.
    Finder finder(_closest_checkpoint);
    if (vlx::accept_all(_track_scene._current_zone->renderables, finder))
        return;
    if (_scenery_scene._current_zone != nullptr &&
        vlx::accept_all(_scenery_scene._current_zone->renderables, finder))
        return;
    _closest_checkpoint = nullptr;
}

void Track::render_pass(vlx::RenderDevice& device)
{
    // Runs on every pass, so draw_view brings the transforms up to date twice per view.
    _root.update_transforms();
    switch (_pass) {
    case pass_track:
        _track_scene.render(device);
        break;
    case pass_scenery:
        if (_sky_box)
            _sky_box->render(device);
        _scenery_scene.render(device);
        break;
    // Scenery is drawn before the tube; any other _pass value draws nothing.
    case pass_all:
        if (_sky_box)
            _sky_box->render(device);
        _scenery_scene.render(device);
        _track_scene.render(device);
        break;
    default:
        break;
    }
}

bool Track::uses_render_target()
{
    // Without checkpoint atoms nothing is changed.
    if (_checkpoint_atoms.empty())
        return false;
    // Only the first atom's method is tested, since every atom shares the checkpoint material's
    // method once one was found.
    const vlx::RenderMethod* method = _checkpoint_atoms.front()->method;
    if (method != nullptr && method->pixel_shader == portal_shader)
        return true;
    // Without the portal shader the portals are plain see-through discs.
    if (_checkpoint_material != nullptr) {
        _checkpoint_material->blend_mode = vlx::Material::kAlphaBlend;
        _checkpoint_material->value = fallback_scalar;
    }
    for (vlx::RenderAtom* atom : _checkpoint_atoms)
        atom->queue_id = fallback_queue;
    return false;
}

void Track::set_clip_modes(std::int32_t mode)
{
    _track_scene._clip_mode = mode;
    _scenery_scene._clip_mode = mode;
}

// Two scenes are drawn: sky and scenery, then the tube. Only the first is cleared, so the tube
// draws over the scenery. _pass is left at pass_track.
void Track::draw_view(vlx::RenderDevice& device, bool clear)
{
    device.begin_scene();
    if (clear)
        device.clear(clear_colour_and_depth);
    _pass = pass_scenery;
    render_pass(device);
    device.end_scene();
    device.begin_scene();
    _pass = pass_track;
    render_pass(device);
    device.end_scene();
}

void Track::render_frame(vlx::RenderDevice& device)
{
    // uses_render_target is evaluated first, so the fallback is applied even when no portal is in
    // sight.
    if (uses_render_target() && _closest_checkpoint != nullptr) {
        vlx::RenderingEnvironment& environment = vlx::RenderingEnvironment::instance();
        // Beyond the portal's plane, into the portal's texture, without fog.
        set_clip_modes(SplitScene::clip_far_side);
        environment.fog_enabled = false;
        device.set_render_target(&_render_target);
        draw_view(device, true);
        // The window's view is then clipped to the camera's side, with fog and the default target
        // restored.
        set_clip_modes(SplitScene::clip_camera_side);
        environment.fog_enabled = true;
        device.set_render_target(nullptr);
        draw_view(device, true);
        return;
    }
    // Without a portal view nothing is clipped.
    set_clip_modes(SplitScene::clip_none);
    draw_view(device, true);
}
