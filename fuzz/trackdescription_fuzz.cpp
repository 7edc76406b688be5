// Feeds arbitrary bytes to the track description reader as
// "Tracks/Fuzz/Fuzz.txt" in a private data directory, then walks a player's
// controller over what loaded, forwards and backwards across the start line,
// at path positions, lap counters and race times drawn from the same bytes.
// Sound comments load on a recording sound device and play with
// environmental audio on. A refusal must be a std::exception; anything else
// escapes and is a finding.
#include "fuzzsetup.h"
#include "quellario/base/soundclip.h"
#include "quellario/track/trackdescription.h"
#include "support/privatehome.h"
#include "tools/headlessrace/headlesscontext.h"
#include "vexlor/debugstream.h"
#include "vexlor/random.h"
#include "vexlor/recordingsounddevice.h"

#include "quellario/speeder/speederrig.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>

namespace {

constexpr std::size_t max_moves = 256;

std::string file_path;
test::RecordingSoundDevice* sound = nullptr;
HeadlessContext* context = nullptr;
test::SpeederRig* rig = nullptr;
test::TestController* controller = nullptr;

void reset_controller()
{
    SpeederController& c = *controller;
    c._description_cursor = DescriptionCursor{};
    c._messages.clear();
    c._checkpoint_times.clear();
    c._best_turn = 0;
    c._last_checkpoint = -1;
    c._track_point.param = 0.0f;
    c._track_point.wraps = 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::use_plain_scheduler(argc, argv);
    // Lines as the game writes them: collected, not a file write per character.
    static char log_buffer[4096];
    vlx::log_stream.rdbuf()->pubsetbuf(log_buffer, sizeof log_buffer);
    const std::string& home = test::start_private_home("fuzz-trackdescription");
    std::filesystem::create_directories(home + "/tracks/Fuzz");
    file_path = home + "/tracks/Fuzz/Fuzz.txt";
    context = new HeadlessContext;
    context->_options._environmental_audio = 1;
    rig = new test::SpeederRig;
    controller = &rig->add(SpeederController::player);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FILE* out = std::fopen(file_path.c_str(), "wb");
    if (out == nullptr || std::fwrite(data, 1, size, out) != size || std::fclose(out) != 0)
        std::abort();
    // A device of this input's own: a recording device keeps every voice it
    // made, which over a whole run grows without end and slows finish_all.
    test::RecordingSoundDevice device;
    sound = &device;
    SoundClip::set_sound_device(&device);
    vlx::srand(1);
    reset_controller();
    try {
        const TrackDescription description("Fuzz");
        // Three bytes a move: position, lap change, time step.
        double time = 15.0;
        std::int32_t lap = 0;
        for (std::size_t i = 0; i + 2 < size && i / 3 < max_moves; i += 3) {
            controller->_track_point.param = static_cast<float>(data[i] % 96) * 0.25f - 2.0f;
            lap += static_cast<std::int32_t>(data[i + 1] % 3) - 1;
            controller->_track_point.wraps = lap;
            time += data[i + 2] * 0.05;
            if (data[i + 2] & 1)
                sound->finish_all();
            controller->_description_cursor =
                description.trigger(controller->_description_cursor, *controller, vlx::FrameTime{time, 0.05, false});
            const DescriptionCursor& cursor = controller->_description_cursor;
            if (cursor.valid && (cursor.index < 0 || cursor.index > static_cast<int>(description._items.size())))
                std::abort();
        }
    } catch (const std::exception&) {
        // A refused file; anything else escapes and is a finding.
    }
    // The description is gone: the shared sound state is as at start.
    if (!SoundCommentItem::_clips.empty() || SoundCommentItem::_count != 0 || SoundCommentItem::_playing != -1)
        std::abort();
    // Give back what the run grew, so that libFuzzer's leak check (run when
    // an input allocates more than it frees) stays quiet and fast.
    SoundCommentItem::_clips.shrink_to_fit();
    controller->_messages = {};
    controller->_checkpoint_times = {};
    rig->race.display_.lap_times = {};
    SoundClip::set_sound_device(nullptr);
    sound = nullptr;
    return 0;
}
