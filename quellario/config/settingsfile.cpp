#include "quellario/config/settingsfile.h"

#include "quellario/config/configdatabase.h"

#include "platform/nxqutils.h"
#include "vexlor/archivelocator.h"
#include "vexlor/debugstream.h"
#include "vexlor/platform.h"

#include <filesystem>
#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

// "Common\" without its backslash: the locator adds it again.
std::string settings_locator_base(const std::string& directory)
{
    std::string base = directory;
    if (!base.empty() && base.back() == '\\')
        base.pop_back();
    return base;
}

std::string file_name_of(const std::string& path)
{
    return std::filesystem::path(path).filename().string();
}

void read_archive(vlx::Archive& archive, const std::function<void(const ConfigDatabase&)>& read)
{
    // A settings file is a few kilobytes; parsing gigabytes would hold the
    // start for minutes.
    if (archive.size() > max_settings_file_size)
        throw std::runtime_error("'" + archive.name() + "' is larger than " +
                                 std::to_string(max_settings_file_size) + " bytes");
    ConfigDatabase database;
    database.load(archive);
    read(database);
}

// The player's copy when there is a readable one, else the shipped file, as
// the file layer finds them.
void load_first_found(const std::string& directory, const char* file, const char* missing_message,
                      const std::function<void(const ConfigDatabase&)>& read)
{
    vlx::FileArchiveLocator locator(settings_locator_base(directory));
    std::unique_ptr<vlx::Archive> archive = locator.find(file);
    if (!archive)
        throw std::runtime_error(missing_message);
    read_archive(*archive, read);
}

// The shipped file alone: the data directory's copy, whatever the per-user
// directory still holds under that name.
void load_shipped(const std::string& directory, const char* file, const char* missing_message,
                  const std::function<void(const ConfigDatabase&)>& read)
{
    const char* data = nxq_data_dir();
    if (!data)
        throw std::runtime_error(missing_message);
    std::string relative = directory + file;
    vlx::to_file_name(relative);
    std::string wanted = std::string(data) + "\\" + relative;
    std::vector<char> path(wanted.size() + 1024);
    if (!vlx::resolve_path_case(wanted.c_str(), path.data(), path.size()))
        throw std::runtime_error(missing_message);
    // An absolute name: the file layer opens it as given.
    auto store = std::make_unique<vlx::FileDataStore>(path.data(), vlx::FILE_OPEN_EXISTING,
                                                      vlx::FILE_ACCESS_READ_ONLY, vlx::FILE_SHARE_READ);
    std::int64_t size = store->handle() ? vlx::file_size(store->handle(), nullptr) : -1;
    if (size < 0 || size > std::numeric_limits<std::uint32_t>::max())
        throw std::runtime_error(missing_message);
    vlx::Archive archive(file, store.release(), 0, std::uint32_t(size), false);
    read_archive(archive, read);
}

// Moves the player's copy aside as "<file>.damaged" (".damaged.1", ... where
// that name is taken) or, when it can't be
// moved, keeps the game from writing that name in this run; the log says
// which, after what went wrong (problem) and before the details.
void set_aside(const std::string& name, const vlx::UserFileCheck& copy, const char* file, const std::string& problem,
               const std::string& details)
{
    std::string error;
    const std::string kept = vlx::set_aside_user_file(copy.path, &error);
    if (!kept.empty()) {
        vlx::log_stream << "Quellarios: " << file << " " << problem << ", kept as " << file_name_of(kept)
                        << " and the shipped one read instead" << details << std::endl;
        return;
    }
    nxq_keep_user_file(name.c_str());
    vlx::log_stream << "Quellarios: " << file << " " << problem << " and could not be moved aside (" << error
                    << "): the shipped one read instead, and " << file << " is not written in this run" << details
                    << std::endl;
}

}  // namespace

void load_settings_file(const std::string& directory, const char* file, const char* missing_message,
                        const std::function<void(const ConfigDatabase&)>& read)
{
    std::string name = directory + file;
    vlx::to_file_name(name);
    const vlx::UserFileCheck copy = vlx::check_user_file(name.c_str());
    if (copy.state == vlx::UserFileCheck::unreadable) {
        set_aside(name, copy, file, "can't be read (" + copy.reason + ")", "");
    } else {
        try {
            load_first_found(directory, file, missing_message, read);
            return;
        } catch (const std::runtime_error& error) {
            // Without a player's copy the shipped file failed: nothing to fall back to.
            if (copy.state == vlx::UserFileCheck::missing)
                throw;
            set_aside(name, copy, file, "damaged", std::string(": ") + error.what());
        }
    }
    load_shipped(directory, file, missing_message, read);
}
