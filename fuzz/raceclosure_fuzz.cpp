// Feeds arbitrary bytes to the end-of-race overlay as its stream
// "fx/closure/closure.vexlor", in a private data directory that otherwise
// holds the sample overlay's images and the render methods. An overlay that
// builds goes through its modes as a race would (waiting, countdown with its
// voices, end with a position and the crash sign), updating and drawing on
// the recording device in each. A refusal must be an exception of the
// standard family, nothing else.
#include "fuzzsetup.h"
#include "quellario/hud/hud.h"
#include "quellario/race/raceclosure.h"
#include "support/privatehome.h"
#include "tools/headlessrace/headlesscontext.h"
#include "tools/mkdata/sampledata.h"
#include "vexlor/camera.h"
#include "vexlor/engine.h"
#include "vexlor/engineclasses.h"
#include "vexlor/frametime.h"
#include "vexlor/recordingdevice.h"
#include "vexlor/renderingenvironment.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

namespace {

constexpr const char* closure_stream = "fx/closure/closure.vexlor";

struct Rig {
    Rig()
    {
        data_dir = test::start_private_home("fuzz-raceclosure");
        const DataWriter writer(data_dir);
        build_render_methods(writer);
        build_closure(writer);
        engine = new vlx::Engine("render_methods.txt");
        vlx::register_engine_classes();
        environment = new vlx::RenderingEnvironment;
        device = new test::RecordingRenderDevice;   // registers with the engine
        context = new HeadlessContext;
        context->_render_device = device;
        context->_options._environmental_audio = 1;
    }

    void write(const void* data, std::size_t size) const
    {
        FILE* out = std::fopen((data_dir + "/" + closure_stream).c_str(), "wb");
        if (out == nullptr || std::fwrite(data, 1, size, out) != size || std::fclose(out) != 0)
            std::abort();
    }

    void frame(RaceClosure& closure, double race_clock)
    {
        vlx::FrameTime time;
        time.time = race_clock;
        time.delta = 0.02;
        closure.update(time);
        environment->camera = closure._camera;
        device->begin_scene();
        if (closure._mode != 2)
            closure.render(*device);
        device->end_scene();
        device->forget_drawn();
    }

    void run()
    {
        RaceClosure closure(0);
        closure.set_mode(1);
        frame(closure, 15.2);
        frame(closure, 16.7);
        closure.set_mode(0);
        for (double clock : {15.5, 16.5, 17.5, 18.5, 20.0})
            frame(closure, clock);
        closure.set_mode(2);
        frame(closure, 21.0);
        closure.set_mode(3);
        closure.show_position(3);
        frame(closure, 22.0);
        closure.show_position(9);
        closure.show_out();
        frame(closure, 23.0);
        environment->camera = nullptr;
        voice_queue().clear();
    }

    std::string data_dir;
    vlx::Engine* engine = nullptr;
    vlx::RenderingEnvironment* environment = nullptr;
    test::RecordingRenderDevice* device = nullptr;
    HeadlessContext* context = nullptr;
};

Rig* rig = nullptr;   // lives to the end of the process

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::use_plain_scheduler(argc, argv);
    rig = new Rig;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    rig->write(data, size);
    try {
        rig->run();
    } catch (const std::exception&) {
        // A refused stream; anything else escapes and is a finding.
    }
    rig->environment->camera = nullptr;
    voice_queue().clear();
    return 0;
}
