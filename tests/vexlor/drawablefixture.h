#pragma once
// An engine with the screen-space and halo chains, a recording device, a
// rendering environment and a camera at the origin looking down -z (identity
// world matrix), brought up to date. Time is driven by hand through the
// engine timer's counter (microseconds).

#include "recordingdevice.h"
#include "vectorstore.h"

#include "vexlor/camera.h"
#include "vexlor/engine.h"
#include "vexlor/renderingenvironment.h"
#include "vexlor/timer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace test {

class DrawableFixture : public ::testing::Test {
protected:
    DrawableFixture() : engine("")
    {
        std::vector<unsigned char> text = bytes_of(
            "Text { Method { d3dff_transform shader White } }\n"
            "Sprite { Method { d3dff_transform shader White } }\n"
            "Halo { Method { d3dff_transform shader White } }\n");
        engine.render_methods.parse(*reader(text, "render_methods.txt"));
        counter = 0;
        vlx::set_counter_source(read_counter);
        timer = std::make_unique<vlx::Timer>();
        environment.camera = &camera;
        refresh_camera();
    }
    ~DrawableFixture() override
    {
        timer.reset();
        vlx::set_counter_source(nullptr);
    }

    void refresh_camera()
    {
        camera.mark_dirty();
        camera.update_transforms();
        camera.update_view();
        camera.update_projection();
        camera.update_frustum();
    }

    // Moves the engine timer to seconds since its construction.
    void at(double seconds)
    {
        counter = std::llround(seconds * 1e6);
        timer->update();
    }

    // One scene with render (and offscene_update first) of each drawable.
    template <class... Drawables>
    void draw(Drawables&... drawables)
    {
        device.forget_drawn();
        device.begin_scene();
        (drawables.render(device), ...);
        device.end_scene();
    }

    static int read_counter(std::int64_t* value)
    {
        *value = counter;
        return 1;
    }

    static inline std::int64_t counter = 0;

    vlx::Engine engine;
    RecordingRenderDevice device;
    vlx::RenderingEnvironment environment;
    vlx::Camera camera;
    std::unique_ptr<vlx::Timer> timer;
};

}  // namespace test
