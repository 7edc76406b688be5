// Feeds arbitrary bytes to the display-settings reader and writer as
// display_settings.txt in a private per-user directory.
#include "platform/displaysettings.h"
#include "platform/nxqutils.h"
#include "support/privatehome.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

// Set once at start-up, after start_private_home, so each input overwrites the same file.
static std::string settings_path;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    test::start_private_home("fuzz");
    settings_path = std::string(nxq_user_dir()) + "/" + DisplaySettings::file_name;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Each input replaces the whole file; a file that will not open skips the input.
    FILE* file = std::fopen(settings_path.c_str(), "wb");
    if (!file)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    // Reads with a named and a null section, then writes a key and reads it back.
    DisplaySettings::get_int("Video", "Width", 0);
    DisplaySettings::get_string(nullptr, "Fullscreen", "");
    DisplaySettings::set_int("Video", "Fullscreen", 1);
    DisplaySettings::get_int("Video", "Fullscreen", 0);
    return 0;
}
