// Feeds arbitrary bytes to the display-settings reader and writer as
// display_settings.txt in a private per-user directory.
#include "platform/displaysettings.h"
#include "platform/nxqutils.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

static std::string home_path;
static std::string settings_path;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char home[] = "/tmp/quellarios-fuzz-XXXXXX";
    if (!mkdtemp(home))
        std::abort();
    home_path = home;
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(home_path, ignored);
    });
    setenv("HOME", home, 1);
    setenv("QUELLARIOSDEMO_DATA", home, 1);
    nxq_init("fuzz", "quellarios_zare", nullptr, "QUELLARIOSDEMO_DATA", nullptr);
    settings_path = std::string(nxq_user_dir()) + "/" + DisplaySettings::file_name;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FILE* file = std::fopen(settings_path.c_str(), "wb");
    if (!file)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    DisplaySettings::get_int("Video", "Width", 0);
    DisplaySettings::get_string(nullptr, "Fullscreen", "");
    DisplaySettings::set_int("Video", "Fullscreen", 1);
    DisplaySettings::get_int("Video", "Fullscreen", 0);
    return 0;
}
