// quellarios-viewer: opens a window and draws an object stream of the data
// directory through the OpenGL device, for checking a data file by eye and
// for tests (which take a screenshot of the last frame).
//
//     quellarios-viewer samples/scene.vexlor [--frames N] [--size WxH] [--screenshot FILE]
//
// Every renderable object of the stream is drawn, through the stream's first
// camera (for a stream without one, from in front of and above everything it
// holds); its controllers run on a 60 Hz frame clock. Without --frames the
// viewer runs until the window is closed or Escape is pressed.

#include "platform/nxqutils.h"
#include "vexlor/archive.h"
#include "vexlor/archivelocator.h"
#include "vexlor/bounds.h"
#include "vexlor/camera.h"
#include "vexlor/controller.h"
#include "vexlor/datastore.h"
#include "vexlor/engine.h"
#include "vexlor/engineclasses.h"
#include "vexlor/executebuffer.h"
#include "vexlor/frametime.h"
#include "vexlor/imageparser.h"
#include "vexlor/objectdatabase.h"
#include "vexlor/ogldriver/ogldevice.h"
#include "vexlor/platform.h"
#include "vexlor/renderingenvironment.h"
#include "vexlor/timer.h"

#include <SDL/SDL.h>

#include <algorithm>
#include <cmath>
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

// Loads the stream and fills the execute buffer with what it holds; image
// files named by the stream are found below the data directory.
void load(const std::string& path, vlx::ObjectDatabase& database, vlx::ExecuteBuffer& buffer,
          vlx::RenderingEnvironment& environment, vlx::ArchiveLocator& images)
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
        // A loaded node's derived matrices are not computed yet, even where
        // its dirty word says they are.
        if (auto* node = dynamic_cast<vlx::Object3D*>(object))
            node->mark_dirty();
        if (auto* parser = dynamic_cast<vlx::ImageParser*>(object); parser != nullptr && parser->locator() == nullptr)
            parser->set_locator(&images);
    }
    for (vlx::PersistentObject* object : database.objects())
        if (auto* node = dynamic_cast<vlx::Object3D*>(object); node != nullptr && node->parent == nullptr)
            node->update_transforms();
}

// Aims the camera at the box around the renderable nodes of the stream (or,
// without any, every node), each grown by its culling sphere, from in front
// (-y) and above (+z), far enough back that the whole box fits the view.
// Lights and empty nodes far away would otherwise shrink the models to dots.
void frame_contents(const vlx::ObjectDatabase& database, vlx::Camera& camera)
{
    bool renderables = false;
    for (vlx::PersistentObject* object : database.objects())
        renderables |= dynamic_cast<vlx::Object3D*>(object) != nullptr && dynamic_cast<vlx::Renderable*>(object);
    vlx::Vector3 low{0.0f, 0.0f, 0.0f};
    vlx::Vector3 high{0.0f, 0.0f, 0.0f};
    bool any = false;
    for (vlx::PersistentObject* object : database.objects()) {
        auto* node = dynamic_cast<vlx::Object3D*>(object);
        if (node == nullptr || (renderables && dynamic_cast<vlx::Renderable*>(object) == nullptr))
            continue;
        const vlx::Vector3 at = node->world_matrix.row(3);
        const vlx::Bounds* bounds = node->bounding_volume();
        const float r = bounds != nullptr && std::isfinite(bounds->radius) ? std::fabs(bounds->radius) : 0.0f;
        if (!std::isfinite(at.x) || !std::isfinite(at.y) || !std::isfinite(at.z))
            continue;
        const vlx::Vector3 lo{at.x - r, at.y - r, at.z - r};
        const vlx::Vector3 hi{at.x + r, at.y + r, at.z + r};
        low = any ? vlx::Vector3{std::min(low.x, lo.x), std::min(low.y, lo.y), std::min(low.z, lo.z)} : lo;
        high = any ? vlx::Vector3{std::max(high.x, hi.x), std::max(high.y, hi.y), std::max(high.z, hi.z)} : hi;
        any = true;
    }
    const vlx::Vector3 centre{(low.x + high.x) * 0.5f, (low.y + high.y) * 0.5f, (low.z + high.z) * 0.5f};
    const float dx = high.x - low.x;
    const float dy = high.y - low.y;
    const float dz = high.z - low.z;
    // The box is made of spheres: half its largest side is enough.
    const float radius = std::max(0.5f * std::max({dx, dy, dz}), 1.0f);
    // The narrower (vertical) opening decides the distance.
    const float half_opening = std::atan(std::tan(camera.fov * 0.5f) / camera.aspect);
    const float distance = radius / std::sin(half_opening);
    camera.near_plane = std::max(distance - radius, distance * 0.01f);
    camera.far_plane = distance + radius;
    const float elevation = 0.5f;   // radians above the horizon
    vlx::aim_object(camera,
                    {centre.x, centre.y - distance * std::cos(elevation), centre.z + distance * std::sin(elevation)},
                    centre, 0.0f);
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

    vlx::FileArchiveLocator images;
    vlx::ObjectDatabase database;
    vlx::ExecuteBuffer buffer;
    load(options.stream, database, buffer, environment, images);
    vlx::Camera default_camera;   // for streams without a camera
    const bool own_camera = environment.camera != nullptr;
    if (!own_camera) {
        frame_contents(database, default_camera);
        environment.camera = &default_camera;
    }
    std::printf("%s: %zu objects, %zu renderables, %s\n", options.stream.c_str(), database.objects().size(),
                buffer.renderables.size(), own_camera ? "its camera" : "a default camera");

    // Effects (snow) read the engine's frame timer.
    vlx::Timer timer;
    vlx::FrameTime frame;
    for (long n = 0; options.frames < 0 || n < options.frames; ++n) {
        if (quit_requested())
            break;
        timer.update();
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
