/*
 * Directs the race camera: it builds one CameraController kind per camera type, runs the head-up
 * display and that camera each frame, and then, when the shake option is on, turns the camera
 * object by a small random rotation. set_camera replaces the camera with a fresh one of the asked
 * kind. The new camera reuses the current camera object and followed controller, so a followed
 * controller set through _camera after construction carries over. Type 0 stops both the display
 * and the camera.
 */
#include "quellario/race/cameraman.h"

#include "quellario/config/options.h"
#include "quellario/hud/hudrace.h"
#include "quellario/speeder/speedercontroller.h"
#include "quellario/track/speedercontext.h"
#include "quellario/track/track.h"
#include "vexlor/bezier.h"
#include "vexlor/camera.h"
#include "vexlor/random.h"
#include "vexlor/timer.h"

namespace {

// Degrees to radians over 2^31: turns a rand() value into a uniform
// fraction of an amplitude given in degrees.
constexpr float kShakeScale = 8.1273235e-12f;
constexpr int kPositiveSignMax = 1073741823;   // draws up to half of the range count as +1

// HUD::_view_mode values.
constexpr int kCockpitView = 0;
constexpr int kChaseView = 1;
constexpr int kFinishView = 2;

// A null followed controller is skipped, since the race may set it only after the camera man is
// built.
void set_hidden(SpeederController* followed, bool hidden)
{
    if (followed != nullptr)
        followed->speeder().node().hidden = hidden;
}

// With kPositiveSignMax at half the generator's range, a draw gives +1 or -1 with about equal
// odds.
float draw_sign() { return vlx::rand() <= kPositiveSignMax ? 1.0f : -1.0f; }

}  // namespace

CameraMan::CameraMan(HUDRace& race, vlx::Camera& camera, vlx::Font& font, std::int32_t type,
                     SpeederController* followed)
    : _race(&race), _type(type), _hud(&race, &font, followed), _camera_object(&camera), _first_followed(followed)
{
    // The constructor builds only types 1 to 6. Type 7 or 0 leaves _camera null, so update then
    // runs only the display until set_camera builds a camera.
    if (type < 1 || type > 6)
        return;
    _camera = build(type, camera, followed);
    if (type == 1)
        set_hidden(followed, true);
}

CameraMan::~CameraMan() = default;

std::unique_ptr<CameraController> CameraMan::build(int type, vlx::Camera& camera, SpeederController* followed) const
{
    switch (type) {
    case 1:
        return std::make_unique<InsideCamera>(&camera, followed);
    case 2: {
        auto chase = std::make_unique<Behind1Camera>(&camera, followed);
        // The guide curve is written after construction, because the chase cameras take only the
        // camera object and the followed controller.
        chase->_guide_curve = guide_curve();
        return chase;
    }
    case 3: {
        auto chase = std::make_unique<Behind2Camera>(&camera, followed);
        chase->_guide_curve = guide_curve();
        return chase;
    }
    case 4:
        return std::make_unique<SpinningCamera>(&camera, followed);
    case 5:
        return std::make_unique<WaitCamera>(&camera, followed);
    case 6:
        return std::make_unique<DoneArcadeCamera>(&camera, followed);
    case 7:
        return std::make_unique<DoneCamera>(&camera, followed);
    default:
        return nullptr;
    }
}

const vlx::BezierPath* CameraMan::guide_curve() const
{
    const vlx::BezierGroup* group = _race->track()._curve._curve;
    if (group == nullptr || group->paths.empty())
        return nullptr;
    return &group->paths.front();
}

void CameraMan::update(const vlx::FrameTime& frame)
{
    // Type 0 freezes everything, the display included.
    if (_type == 0)
        return;
    _hud.update(frame);
    // A null camera still lets the display update.
    if (!_camera)
        return;
    _camera->update(frame);
    if (!SpeederContext::instance().options()._shake_camera)
        return;
    shake();
}

void CameraMan::shake()
{
    // The draws happen whatever the amplitude, so the sequence other users
    // of the generator see does not depend on the camera kind.
    const SpeederController* followed = _camera->target();
    // Without a followed controller the amplitude is 0, but all six draws still happen.
    const float s = followed != nullptr ? followed->_camera_shake * _camera->_shake_factor : 0.0f;
    const float sign_x = draw_sign();
    const float sign_y = draw_sign();
    const float sign_z = draw_sign();
    const float r1 = static_cast<float>(vlx::rand());
    const float r2 = static_cast<float>(vlx::rand());
    const float r3 = static_cast<float>(vlx::rand());
    // Example: a draw of 2^30 with s = 10 degrees gives 2^30 x 8.127e-12 x 10, about 0.087 rad,
    // which is half the 10-degree amplitude.
    const float angle_z = r1 * kShakeScale * s * sign_z;
    const float angle_y = r2 * kShakeScale * s * sign_y;
    const float angle_x = r3 * kShakeScale * s * sign_x;
    vlx::Matrix4 r;
    r.set_rotation(angle_x, angle_y, angle_z);
    // The camera set its rotation afresh this frame, so the shake never adds up.
    vlx::Camera& camera = *_camera->_camera_object;
    // The shake is multiplied in front of the matrix the camera wrote this frame.
    camera.local_matrix = r * camera.local_matrix;
    camera.mark_dirty();
}

void CameraMan::render(vlx::RenderDevice& device)
{
    if (_type != 0 && _hud.visible)
        _hud.render(device);
}

void CameraMan::set_camera(int type)
{
    if (type >= 1 && type <= 7) {
        // The object comes from the current camera when there is one, else from the object kept at
        // construction.
        vlx::Camera& camera = _camera ? *_camera->_camera_object : *_camera_object;
        SpeederController* followed = _camera ? _camera->target() : _first_followed;
        // The assignment destroys the old camera only after the new one exists.
        _camera = build(type, camera, followed);
        switch (type) {
        case 1:
            set_hidden(followed, true);
            _hud._view_mode = kCockpitView;
            break;
        case 2:
        case 3:
        case 4:
            set_hidden(followed, false);
            _hud._view_mode = kChaseView;
            break;
        case 7:
            set_hidden(followed, false);
            _hud._view_mode = kFinishView;
            break;
        // The followed speeder's hidden flag keeps whatever the previous kind left.
        default:   // 5 and 6 leave the speeder and the display as they are
            break;
        }
    }
    // Any value is stored, so 0 or an unknown type stops updates and rendering while the last
    // camera stays built.
    _type = type;
}

void CameraMan::show_text(const std::string& text, float seconds)
{
    if (_hud._player == nullptr)
        return;
    // The expiry is absolute engine-timer time, narrowed to float, which the display compares
    // against.
    const float expiry = static_cast<float>(vlx::Timer::instance().now()) + seconds;
    _hud._player->_messages.push_back(SpeederController::Message{text, expiry});
}
