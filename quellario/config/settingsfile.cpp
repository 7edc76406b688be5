#include "quellario/config/settingsfile.h"

#include "quellario/config/configdatabase.h"

#include "vexlor/archivelocator.h"
#include "vexlor/debugstream.h"
#include "vexlor/platform.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>

namespace {

// "Common\" without its backslash: the locator adds it again.
std::string locator_base(const std::string& directory)
{
    std::string base = directory;
    if (!base.empty() && base.back() == '\\')
        base.pop_back();
    return base;
}

void load_once(const std::string& directory, const char* file, const char* missing_message,
               const std::function<void(const ConfigDatabase&)>& read)
{
    vlx::FileArchiveLocator locator(locator_base(directory));
    std::unique_ptr<vlx::Archive> archive = locator.find(file);
    if (!archive)
        throw std::runtime_error(missing_message);
    ConfigDatabase database;
    database.load(*archive);
    archive.reset();
    read(database);
}

// The player's copy as the file layer finds it first: under the name as
// given, else under the name in lower case. Empty when there is none.
std::string players_copy(const std::string& directory, const char* file)
{
    std::string name = directory + file;
    vlx::to_file_name(name);
    std::string lower = name;
    for (char& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    for (const std::string& candidate : {name, lower}) {
        std::string path = vlx::user_file_path(candidate.c_str());
        std::error_code ignored;
        if (!path.empty() && std::filesystem::is_regular_file(path, ignored))
            return path;
    }
    return std::string();
}

}  // namespace

void load_settings_file(const std::string& directory, const char* file, const char* missing_message,
                        const std::function<void(const ConfigDatabase&)>& read)
{
    try {
        load_once(directory, file, missing_message, read);
        return;
    } catch (const std::runtime_error& error) {
        // Without a player's copy the shipped file failed: nothing to fall back to.
        std::string copy = players_copy(directory, file);
        if (copy.empty())
            throw;
        std::string kept = copy + ".damaged";
        if (std::rename(copy.c_str(), kept.c_str()) != 0)
            throw;
        vlx::log_stream << "Quellarios: " << file << " damaged, kept as "
                        << std::filesystem::path(kept).filename().string()
                        << " and the shipped one read instead: " << error.what() << std::endl;
    }
    load_once(directory, file, missing_message, read);
}
