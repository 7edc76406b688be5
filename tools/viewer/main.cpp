// quellarios-viewer: opens a window and draws an object stream of the data
// directory through the OpenGL device, for checking a data file by eye and
// for tests (which take a screenshot of the last frame).
//
//     quellarios-viewer samples/scene.vexlor [--frames N] [--size WxH] [--screenshot FILE]
//
// Every renderable object of the stream is drawn, through the stream's first
// camera; its controllers run on a 60 Hz frame clock. Without --frames the
// viewer runs until the window is closed or Escape is pressed.

#include "platform/nxqutils.h"
#include "vexlor/archive.h"
#include "vexlor/camera.h"
#include "vexlor/controller.h"
#include "vexlor/datastore.h"
#include "vexlor/engine.h"
#include "vexlor/engineclasses.h"
#include "vexlor/executebuffer.h"
#include "vexlor/frametime.h"
#include "vexlor/objectdatabase.h"
#include "vexlor/platform.h"
#include "vexlor/ogldriver/ogldevice.h"
#include "vexlor/renderingenvironment.h"

#include <SDL/SDL.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

namespace {

struct Options {
    std::string stream;
    std::string screenshot;
    long frames = -1;   // -1: until closed
    int width = 640;
    int height = 480;
};

const char kUsage[] =
    "Usage: quellarios-viewer STREAM [--frames N] [--size WxH] [--screenshot FILE]\n"
    "Draws an object stream of the data directory (or a path) in a window.\n";

bool parse(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (arg == "--frames" && has_value) {
            options.frames = std::strtol(argv[++i], nullptr, 10);
        } else if (arg == "--size" && has_value) {
            if (std::sscanf(argv[++i], "%dx%d", &options.width, &options.height) != 2)
                return false;
        } else if (arg == "--screenshot" && has_value) {
            options.screenshot = argv[++i];
        } else if (!arg.empty() && arg[0] != '-' && options.stream.empty()) {
            options.stream = arg;
        } else {
            return false;
        }
    }
    return !options.stream.empty() && options.width > 0 && options.height > 0 && options.width <= 8192 &&
           options.height <= 8192;
}

bool quit_requested()
{
    SDL_Event event;
    while (SDL_PollEvent(&event))
        if (event.type == SDL_QUIT || (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE))
            return true;
    return false;
}

// Loads the stream and fills the execute buffer with what it holds.
void load(const std::string& path, vlx::ObjectDatabase& database, vlx::ExecuteBuffer& buffer,
          vlx::RenderingEnvironment& environment)
{
    const std::string full = path[0] == '/' ? path : std::string(nxq_data_dir()) + "/" + path;
    auto* file = new vlx::FileDataStore(full.c_str(), vlx::FILE_OPEN_EXISTING, vlx::FILE_ACCESS_READ_ONLY,
                                        vlx::FILE_SHARE_READ);
    vlx::CountedHandle<vlx::DataStore> store(file);
    if (file->handle() == nullptr)
        throw std::runtime_error("could not open " + full);
    const std::int64_t length = vlx::file_size(file->handle(), nullptr);
    if (length < 0 || length > std::int64_t(UINT32_MAX))
        throw std::runtime_error("could not read the size of " + full);
    vlx::Archive archive(full, store, 0, std::uint32_t(length), false);
    database.load_content(archive, nullptr);
    for (vlx::PersistentObject* object : database.objects()) {
        if (auto* controller = dynamic_cast<vlx::Controller*>(object))
            buffer.controllers.push_back(controller);
        if (auto* renderable = dynamic_cast<vlx::Renderable*>(object))
            buffer.renderables.push_back(renderable);
        if (auto* camera = dynamic_cast<vlx::Camera*>(object); camera != nullptr && environment.camera == nullptr)
            environment.camera = camera;
    }
}

int view(const Options& options)
{
    vlx::register_engine_classes();
    vlx::Engine engine("render_methods.txt");
    vlx::RenderingEnvironment environment;
    vlx::OGLRenderDevice device(0, nxq_data_dir());
    auto block = device.create_parameter_block();
    block->from_string(std::to_string(options.width) + " " + std::to_string(options.height) + " 0 libGL.so.1");
    device.set_parameter_block(*block);
    SDL_WM_SetCaption("quellarios-viewer", nullptr);

    vlx::ObjectDatabase database;
    vlx::ExecuteBuffer buffer;
    load(options.stream, database, buffer, environment);
    vlx::Camera default_camera;   // at the origin, for streams without a camera
    const bool own_camera = environment.camera != nullptr;
    if (!own_camera)
        environment.camera = &default_camera;
    std::printf("%s: %zu objects, %zu renderables, %s\n", options.stream.c_str(), database.objects().size(),
                buffer.renderables.size(), own_camera ? "its camera" : "a default camera");

    vlx::FrameTime frame;
    for (long n = 0; options.frames < 0 || n < options.frames; ++n) {
        if (quit_requested())
            break;
        buffer.update(frame);
        device.begin_scene();
        device.clear(3);
        buffer.render(device);
        device.end_scene();
        if (n + 1 == options.frames && !options.screenshot.empty())
            device.save_screenshot(options.screenshot);
        device.present();
        frame.delta = 1.0 / 60.0;
        frame.time += frame.delta;
    }
    std::printf("frames %d, primitives %llu\n", device.get_frame_count(),
                static_cast<unsigned long long>(device.get_primitive_count()));
    return 0;
}

}  // namespace

// Mesa and the X library keep state of a context and a display for the life
// of the process; LeakSanitizer would count it against the viewer.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libX11.so\nleak:libxcb\nleak:libGL\nleak:libGLX\nleak:libglapi\nleak:dri.so\nleak:libgallium\n"
           "leak:libLLVM\n";
}

int main(int argc, char** argv)
{
    Options options;
    if (argc == 2 && std::string(argv[1]) == "--help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (!parse(argc, argv, options)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    nxq_init(argv[0], "quellarios_zare", "quellarios_zare", "QUELLARIOSDEMO_DATA", nullptr);
    if (nxq_data_dir() == nullptr) {
        std::fprintf(stderr, "quellarios-viewer: no data directory (%s)\n", nxq_error_text());
        nxq_shutdown();
        return 1;
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "quellarios-viewer: %s\n", SDL_GetError());
        nxq_shutdown();
        return 1;
    }
    int status = 1;
    try {
        status = view(options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quellarios-viewer: %s\n", e.what());
    }
#if !defined(__SANITIZE_ADDRESS__)
    // Under the sanitizer Mesa stays loaded, so its allocations keep the
    // names the suppressions above match.
    SDL_Quit();
#endif
    nxq_shutdown();
    return status;
}
