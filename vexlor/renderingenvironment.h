#pragma once
// The per-run rendering state: the camera through which the current scene is
// drawn, the fog that the models' fog sources answer, and the display's gamma
// ramps as the game set them at start-up. main makes the one instance on its
// stack after the timer and before the game object, and destroys it after
// the game object; nothing may use it afterwards. Main thread only.

#include <cstdint>

namespace vlx {

class Camera;

class RenderingEnvironment {
public:
    // No camera, fog off; a second environment throws vlx::AssertionException
    // ("_instance==0") and leaves the first in place.
    RenderingEnvironment();
    virtual ~RenderingEnvironment();
    RenderingEnvironment(const RenderingEnvironment&) = delete;
    RenderingEnvironment& operator=(const RenderingEnvironment&) = delete;

    // The environment; throws vlx::AssertionException ("_instance!=0")
    // when there is none.
    static RenderingEnvironment& instance();
    static bool exists() { return _instance != nullptr; }

    // Display ramps, (i / 255)^(1 / gamma) x 65535; filled by the game at
    // start-up and copied by each race. Not set by the constructor.
    std::uint16_t gamma_red[256];
    std::uint16_t gamma_green[256];
    std::uint16_t gamma_blue[256];
    Camera* camera = nullptr;      // not owned; set before each scene that is drawn
    bool fog_enabled = false;
    float fog_density;             // exponential fog density; not set by the constructor
    std::uint32_t fog_colour;      // packed as ExponentialFogSP::color; not set by the constructor

private:
    static RenderingEnvironment* _instance;
};

}  // namespace vlx
