#pragma once
// A speeder blowing up: two particle systems, "Snow01" (the fast bright
// burst) and "Snow02" (the slower smoke), that emit for one second and die
// out in the next. The catalogue loads one prototype from
// "FX\Explosion\Explosion.vexlor"; every speeder holds a clone, which shares
// the prototype's textures, so the prototype outlives its clones. Time is
// the engine timer's elapsed time. Main thread only.

#include "vexlor/archivelocator.h"
#include "vexlor/objectdatabase.h"
#include "vexlor/scene.h"

#include <array>
#include <vector>

namespace vlx {
class RenderDevice;
class SnowParticleSystem;
class Texture;
}  // namespace vlx

class Explosion : public vlx::Scene3D {
public:
    static constexpr double duration = 2.0;         // seconds from start to end
    static constexpr double emitting_time = 1.0;    // the last second emits nothing

    // The prototype. std::runtime_error naming the file when
    // "Explosion.vexlor" is missing; vlx::AssertionException
    // "_explosion_fx[0] != 0" or "_explosion_fx[1] != 0" when "Snow01" or
    // "Snow02" is missing; the stream's own errors pass through.
    Explosion();
    // A clone of a prototype: copies of its two particle systems.
    Explosion(const Explosion& prototype);
    Explosion& operator=(const Explosion&) = delete;
    ~Explosion() override;

    // Starts (or restarts) now: both systems restarted at their loaded
    // rates, ending duration seconds later. The motion is not used.
    void start(const float motion[3]);
    // Advances both particle systems, running or not.
    void offscene_update() override;
    // Draws both systems while running; the first render after the end
    // turns the effect off.
    void render(vlx::RenderDevice& device) override;
    // Uploads the prototype's textures to the context's render device; a
    // clone has none.
    void preload_textures();

    bool active() const { return _active; }
    float end_time() const { return _end_time; }
    bool is_clone() const { return _is_clone; }
    vlx::SnowParticleSystem& effect(int index) const { return *_explosion_fx[std::size_t(index)]; }

private:
    vlx::ObjectDatabase _objects;      // the prototype's stream; empty in a clone
    vlx::FileArchiveLocator _locator;  // "FX\Explosion\"
    bool _active = false;
    std::array<vlx::SnowParticleSystem*, 2> _explosion_fx{};  // a clone owns them
    std::array<float, 2> _base_rate{};
    float _end_time = 0.0f;
    bool _is_clone = false;
    std::vector<vlx::Texture*> _textures;   // not owned; empty in a clone
};
