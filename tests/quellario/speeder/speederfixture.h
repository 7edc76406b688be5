#pragma once
// A sandboxed game with the sample data's speeder folders, a running engine
// with every engine class, a rendering environment whose camera sits at the
// origin looking along -z, a recording render device, a recording sound
// device and the engine timer driven by hand.

#include "quellario/base/soundclip.h"
#include "quellario/speeder/skin.h"
#include "quellario/speeder/speeder.h"
#include "quellario/speeder/speedercomponent.h"
#include "support/sampledatadir.h"
#include "tools/headlessrace/headlesscontext.h"
#include "tools/headlessrace/headlesstime.h"
#include "vexlor/engineclasses.h"
#include "vexlor/modelfixture.h"
#include "vexlor/recordingsounddevice.h"
#include "vexlor/soundparser.h"
#include "vexlor/timer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace test {

class SpeederFixture : public RenderFixture {
protected:
    void SetUp() override
    {
        RenderFixture::SetUp();
        // Linked, or copied for tests that change the data.
        provide_sample_data(dirs.data(), speeder_folders, copy_sample_data);
        // Halos and particles draw with the "Halo" chain.
        std::vector<unsigned char> halo = bytes_of("Halo { Method { d3dff_transform shader White } }\n");
        engine->render_methods.parse(*reader(halo, "halo_methods.txt"));
        vlx::register_engine_classes();
        vlx::register_sound_parsers();
        // A race camera sees the whole lap.
        camera.far_plane = 100000.0f;
        camera.update_projection();
        camera.update_frustum();
        use_headless_time();
        // Test time 0 is now; the timer started with the first test.
        _origin = headless_counter() - vlx::Timer::instance().update();
        at(0.0);
        SoundClip::set_sound_device(&sounds);
        context_holder.emplace();
        context()._render_device = device.get();
    }

    // Speeders, then the catalogue (its lights and textures tell the engine's
    // devices), then the engine.
    void TearDown() override
    {
        speeders.clear();
        context_holder.reset();
        SoundClip::set_sound_device(nullptr);
        RenderFixture::TearDown();
    }

    HeadlessContext& context() { return *context_holder; }

    // Moves the engine timer to seconds since the test began.
    void at(double seconds)
    {
        headless_counter() = std::llround(seconds * double(vlx::Timer::instance().frequency())) + _origin;
        vlx::Timer::instance().update();
    }

    SpeederResourceDatabase& catalogue()
    {
        if (!context().has_catalogue())
            context().load_catalogue();
        return context().catalogue();
    }

    const SpeederComponent& part(ComponentKind kind, std::size_t index = 0)
    {
        return *catalogue().components(kind).at(index);
    }

    // A speeder built as the game builds one: skins, the first component of
    // every kind, handling, variant 0.
    Speeder& build(int local = 0, std::size_t speeder_skin = 0, std::size_t pilot_skin = 0)
    {
        SpeederResourceDatabase& c = catalogue();
        speeders.push_back(std::make_unique<Speeder>(c, local));
        Speeder& s = *speeders.back();
        s.set_skin(*c.skins(Skin::speeder_skin).at(speeder_skin));
        s.set_skin(*c.skins(Skin::pilot_skin).at(pilot_skin));
        for (int kind = 0; kind < component_kind_count; ++kind)
            s.install_component(part(ComponentKind(kind)), false);
        s.parameters();
        s.select_variant(0);
        return s;
    }

    // Places the speeder d cm in front of the camera.
    static void place(Speeder& s, float d)
    {
        s.position = vlx::Vector3{0.0f, 0.0f, -d};
        s.mark_dirty();
    }

    // One scene with the speeder's offscene update and render.
    void draw(Speeder& s)
    {
        device->forget_drawn();
        device->begin_scene();
        s.offscene_update();
        s.render(*device);
        device->end_scene();
    }

    // Atoms drawn for a model's batches.
    std::size_t drawn_for(const vlx::Model& model) const
    {
        std::size_t count = 0;
        for (const vlx::RenderAtom& atom : model.batches)
            count += device->drawn_for(&atom).size();
        return count;
    }

    bool copy_sample_data = false;                  // set before SetUp
    std::int64_t _origin = headless_counter();
    RecordingSoundDevice sounds;
    std::optional<HeadlessContext> context_holder;
    std::vector<std::unique_ptr<Speeder>> speeders;
};

}  // namespace test
