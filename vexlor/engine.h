#pragma once
// The engine's start-up object. The game object derives from it, so the
// engine comes up first when the game object is built in main and goes down
// last. Its constructor registers the engine's persistent classes and the
// image and sound parsers, reads the render-methods file into the
// render-method table and sets up the engine-wide tables (square roots,
// noise) and the log buffer. Through its DeviceRegistry base it holds the set
// of live render devices; it owns the one square geometry every halo shares.
//
// One Engine at a time; reached as Engine::instance(), its registry as
// DeviceRegistry::instance(). Render devices must be destroyed before it.
// Class and parser registrations outlive it. Main thread only.

#include "vexlor/renderdevice.h"
#include "vexlor/rendermethods.h"
#include "vexlor/singleton.h"

#include <memory>
#include <string>

namespace vlx {

class GeometryProducer;

class Engine : public Singleton<Engine>, public DeviceRegistry {
public:
    // render_methods_path: the render-methods file, looked up through a
    // FileArchiveLocator with an empty directory (the game passes
    // "render_methods.txt"); empty: no file, every chain empty. A missing
    // file throws std::runtime_error "Could not find render methods file.";
    // parser errors pass unchanged. A second Engine ends the process with the
    // singleton assertion.
    explicit Engine(const std::string& render_methods_path);
    // Destroys the halo square (every device drops its buffer), the method
    // table, then empties the device set.
    ~Engine();

    // Both bases are singletons; these name the Engine's.
    using Singleton<Engine>::instance;
    using Singleton<Engine>::get;
    using Singleton<Engine>::exists;
    using Singleton<Engine>::hide;
    using Singleton<Engine>::show;

    // The unit square (a Halo::SquareProducer) every halo draws as its only
    // geometry stream; owned here, never null.
    GeometryProducer* halo_square() const { return _halo_square.get(); }

    RenderMethodTable render_methods;

private:
    std::unique_ptr<GeometryProducer> _halo_square;
};

// Registers the image parsers and the sound parsers by file extension
// (".tga"; ".ogg" then ".wav"). The Engine constructor calls it after the
// classes are registered.
void register_engine_parsers();

}  // namespace vlx
