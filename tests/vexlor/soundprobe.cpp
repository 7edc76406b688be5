// Plays through whatever OpenAL backend the environment names, in a process
// of its own (OpenAL Soft picks its backend once per process): a centred
// tone from a plain voice, then the same tone from a 3D voice a metre to the
// listener's left. The listener stands 5 km from the world's origin, as a
// race's camera does: a plain voice is heard wherever the listener is. Prints
// "output <0|1> sound <0|1>" and exits 0.

#include "soundfixture.h"
#include "vexlor/sounddevice.h"
#include "vexlor/soundparser.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

int main()
{
    using namespace std::chrono_literals;
    vlx::register_sound_parsers();
    soundtest::MemoryLocator files;
    files.files["tone.wav"] = soundtest::wav(1, 16, 44100, soundtest::sine16(1, 44100, 0.4, 440.0));
    {
        vlx::ALDevice device;
        vlx::GeneralSoundParser parser("tone.wav", &files);
        vlx::Sound sound(&parser, 0);
        // World units are centimetres.
        const vlx::Vector3 ears{500000.0f, 0.0f, 0.0f};
        device.set_listener_orientation(vlx::Matrix4::identity(), 1);
        device.set_listener_position(ears, 1);

        std::unique_ptr<vlx::Sound::PlaybackInterface> plain(device.create_playback(sound));
        plain->play(0, false);
        std::this_thread::sleep_for(1000ms);

        std::unique_ptr<vlx::Sound::PlaybackInterface3D> left(device.create_3d_playback(sound));
        left->set_reference_distance(100.0f);
        left->set_position(vlx::Vector3{ears.x - 100.0f, ears.y, ears.z});
        left->play(0, false);
        std::this_thread::sleep_for(1000ms);

        std::printf("output %d sound %d\n", device.has_output() ? 1 : 0, vlx::sound_enabled() ? 1 : 0);
    }
    return 0;
}
