// Feeds arbitrary bytes to the tutorial script reader as
// "Common/tutorial.txt" in a private data directory, then runs what loaded
// frame by frame over a race clock of 0 to 100 s with a camera double, a
// text board double and the music player. A refusal must be a std::exception; anything else
// escapes and is a finding.
#include "quellario/base/musicplayer.h"
#include "quellario/track/cameraswitch.h"
#include "quellario/track/textboard.h"
#include "quellario/track/tutorialscript.h"
#include "support/privatehome.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>

namespace {

class CheckedCameras : public CameraSwitch {
public:
    void set_camera(int camera) override
    {
        if (camera < 1 || camera > 4)
            std::abort();
    }
};

class CheckedBoard : public TextBoard {
public:
    void show_text(const std::string& text, float seconds) override
    {
        if (text.empty() || !(seconds > 0.0f))
            std::abort();
    }
};

std::string file_path;
CheckedCameras cameras;
CheckedBoard board;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const std::string& home = test::start_private_home("fuzz-tutorialscript");
    std::filesystem::create_directories(home + "/common");
    file_path = home + "/common/tutorial.txt";
    new MusicPlayer;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FILE* out = std::fopen(file_path.c_str(), "wb");
    if (out == nullptr || std::fwrite(data, 1, size, out) != size || std::fclose(out) != 0)
        std::abort();
    TutorialScript script;
    try {
        script.load("tutorial.txt");
    } catch (const std::exception&) {
        // A refused file; anything else escapes and is a finding.
    }
    script._camera_man = &cameras;
    script._board = &board;
    bool done = false;
    for (int frame = 0; frame <= 1000; ++frame) {
        const bool now_done = script.update(frame * 0.1f);
        if (done && !now_done)
            std::abort();   // never rewound
        done = now_done;
    }
    return 0;
}
