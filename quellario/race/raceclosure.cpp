/*
 * Loads the race overlay's scene stream from the effects folder, keeps its camera, named sign
 * models and animation controllers, hides every model and hangs each model's root hierarchy under
 * this scene. set_mode, show_position and show_out only toggle model visibility through show.
 * update runs the controllers on the race clock shifted by countdown_start, blinks the waiting
 * sign in mode 1 and otherwise queues the countdown voices as they fall due. render refreshes the
 * camera, clears with kClearDepth and draws the scene over the race.
 */
#include "quellario/race/raceclosure.h"

#include "quellario/base/datafolders.h"
#include "quellario/config/options.h"
#include "quellario/hud/hud.h"
#include "quellario/track/speedercontext.h"

#include "vexlor/camera.h"
#include "vexlor/controller.h"
#include "vexlor/frametime.h"
#include "vexlor/imageparser.h"
#include "vexlor/material.h"
#include "vexlor/model.h"
#include "vexlor/renderdevice.h"
#include "vexlor/texture.h"

#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

constexpr const char* kClosureFileName = "Closure.vexlor";
constexpr std::uint32_t kClearDepth = 2;

// The countdown voices in the order they are queued, and the local time at
// which each becomes due.
struct CountdownVoice {
    double local_time;
    int voice;   // "three.wav", "two.wav", "one.wav", "go.wav"
};
// Times are local, so the first voice falls due at race clock 15.5; because update queues at most
// one voice per call, a frame that jumps past several times catches up one voice per call.
constexpr std::array<CountdownVoice, 4> countdown_voices{{{0.5, 2}, {1.5, 1}, {2.5, 0}, {3.5, 3}}};

// "FX\Closure\": the stream and the images it names lie there.
std::string closure_folder()
{
    std::string name = "Closure";
    vlx::to_file_name(name);
    return std::string(data_folders[folder_fx]) + name + "\\";
}

}  // namespace

RaceClosure::RaceClosure(std::int32_t mode) : _locator(closure_folder())
{
    dirty = kAllDirty;
    std::unique_ptr<vlx::Archive> archive = _locator.find(kClosureFileName);
    if (!archive)
        throw std::runtime_error("RaceClosure::RaceClosure - Could not find Closure.vexlor");
    _objects.load_content(*archive, nullptr);
    archive.reset();

    // Checked before anything reaches the device or the scene: without a
    // camera the overlay cannot be drawn at all.
    for (vlx::PersistentObject* object : _objects.objects())
        if (object->class_id() == vlx::Camera::kClassId)
            if (auto* camera = dynamic_cast<vlx::Camera*>(object))
                _camera = camera;
    // If the stream holds several cameras, the last one in the stream's order is kept.
    if (_camera == nullptr)
        throw std::runtime_error("RaceClosure::RaceClosure - " + _locator.base() + kClosureFileName + " has no camera");

    const Options& options = SpeederContext::instance().options();
    std::vector<vlx::Texture*> textures;
    for (vlx::PersistentObject* object : _objects.objects()) {
        const std::uint32_t id = object->class_id();
        if (id == vlx::Model::kClassId) {
            if (auto* model = dynamic_cast<vlx::Model*>(object)) {
                model->visible = false;
                // A repeated name leaves the later model in the slot; models whose names match no
                // sign stay hidden for good.
                for (std::size_t i = 0; i < sign_names.size(); ++i)
                    if (model->name() == sign_names[i])
                        _models[i] = model;
                // The topmost ancestor is reparented so the whole hierarchy moves with this scene;
                // models sharing a root reparent that same root again.
                vlx::Object3D* root = model;
                while (root->parent != nullptr)
                    root = root->parent;
                vlx::Object3D::set_parent(root, this);
            }
        } else if (id == vlx::GeneralImageParser::kClassId) {
            if (auto* image = dynamic_cast<vlx::GeneralImageParser*>(object))
                image->set_locator(&_locator);
        } else if (id == vlx::Material::kClassId) {
            if (!options._animated_textures)
                if (auto* material = dynamic_cast<vlx::Material*>(object))
                    material->environment_texture = nullptr;
        } else if (id == vlx::TMController::kClassId) {
            if (auto* controller = dynamic_cast<vlx::TMController*>(object))
                _controllers.push_back(controller);
        } else if (object->type_id() == vlx::Texture::kTypeId) {
            if (auto* texture = dynamic_cast<vlx::Texture*>(object))
                textures.push_back(texture);
        }
        // Checked apart from the class chain above, so any object whose type id marks a 3D node
        // gets its transforms computed once at load.
        if (object->type_id() == vlx::Object3D::kTypeId)
            if (auto* node = dynamic_cast<vlx::Object3D*>(object))
                node->update_transforms();
    }
    // After the loop, so that every image already reads from the overlay's
    // folder whatever the stream's order.
    if (vlx::RenderDevice* device = SpeederContext::instance().render_device())
        for (vlx::Texture* texture : textures)
            device->preload_texture(texture);

    set_mode(mode);
}

// _objects deletes the stream's nodes, which leave this scene as they go.
RaceClosure::~RaceClosure() = default;

void RaceClosure::show(Sign sign, bool shown)
{
    if (vlx::Model* model = _models[std::size_t(sign)])
        model->visible = shown;
}

void RaceClosure::set_mode(std::int32_t mode)
{
    _mode = mode;
    // An out-of-range mode leaves every sign as it was; mode 2 passes the checks and hides every
    // sign below.
    if (mode < 0 || mode > 3)
        return;
    for (Sign sign : {sign_one, sign_two, sign_three, sign_go})
        show(sign, mode == 0);
    show(sign_race_over, mode == 3);
    // Covers 1st to 8th, Position and YOUCRASHED, relying on their order in the Sign enum.
    for (int sign = sign_1st; sign <= sign_youcrashed; ++sign)
        show(Sign(sign), false);
    show(sign_waiting, mode == 1);
}

void RaceClosure::show_position(std::uint32_t position)
{
    show(sign_position, true);
    for (int sign = sign_1st; sign <= sign_8th; ++sign)
        show(Sign(sign), false);
    // Position 3 shows sign_1st + 2, which is sign_3rd; 0 or anything above 8 hides the Position
    // sign it has just shown.
    if (position >= 1 && position <= 8)
        show(Sign(sign_1st + int(position) - 1), true);
    else
        show(sign_position, false);
}

void RaceClosure::show_out()
{
    show(sign_youcrashed, true);
}

void RaceClosure::update(const vlx::FrameTime& frame)
{
    vlx::FrameTime local = frame;
    // A race clock of 16.2 gives a local time of 1.2, so the first two voices are due.
    local.time -= countdown_start;
    for (vlx::Controller* controller : _controllers)
        controller->update(local);
    update_transforms();

    // While waiting, no voice is queued and _voices_queued does not advance.
    if (_mode == 1) {
        // Blinks with the race clock's whole seconds: shown while odd.
        show(sign_waiting, std::fmod(std::trunc(frame.time), 2.0) != 0.0);
        return;
    }
    // _voices_queued is never reset, so once all four voices are queued this object queues none
    // again.
    if (std::size_t(_voices_queued) < countdown_voices.size()) {
        const CountdownVoice& next = countdown_voices[std::size_t(_voices_queued)];
        if (local.time >= next.local_time) {
            queue_voice(next.voice);
            ++_voices_queued;
        }
    }
}

void RaceClosure::render(vlx::RenderDevice& device)
{
    _camera->update_view();
    _camera->update_projection();
    _camera->update_frustum();
    device.clear(kClearDepth);
    vlx::Scene3D::render(device);
}
