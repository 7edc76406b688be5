#include "quellario/config/settingsfile.h"

#include "quellario/config/configdatabase.h"

#include "platform/nxqutils.h"
#include "vexlor/archivelocator.h"
#include "vexlor/debugstream.h"
#include "vexlor/platform.h"

#include <algorithm>
#include <iostream>
#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

// "Common\" without its backslash: the locator adds it again.
std::string locator_base(const std::string& directory)
{
    std::string base = directory;
    if (!base.empty() && base.back() == '\\')
        base.pop_back();
    return base;
}

// A settings file's trouble the player must hear of: the log, and the
// standard error stream, as the record files' troubles go.
void report_settings_file(const std::string& line)
{
    vlx::log_stream << line << std::endl;
    std::cerr << line << std::endl;
}

// The per-user name as the player finds it on disk ("Common/Options.txt").
std::string settings_user_name(std::string name)
{
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

void read_archive(vlx::Archive& archive, const std::function<void(ConfigDatabase&)>& read)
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
                      const std::function<void(ConfigDatabase&)>& read)
{
    vlx::FileArchiveLocator locator(locator_base(directory));
    std::unique_ptr<vlx::Archive> archive = locator.find(file);
    if (!archive)
        throw std::runtime_error(missing_message);
    read_archive(*archive, read);
}

// The shipped file alone: the data directory's copy, whatever the per-user
// directory still holds under that name.
void load_shipped(const std::string& directory, const char* file, const char* missing_message,
                  const std::function<void(ConfigDatabase&)>& read)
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
// that name is taken) or, when it can't be moved, keeps the game from
// writing that name in this run; the log and the terminal say which, after
// what went wrong (problem) and before the details.
void set_aside(const std::string& name, const vlx::UserFileCheck& copy, const std::string& problem,
               const std::string& details)
{
    const std::string shown = settings_user_name(name);
    std::string error;
    const std::string kept = vlx::set_aside_user_file(copy.path, &error);
    if (!kept.empty()) {
        report_settings_file("Quellarios: " + shown + " " + problem + ", kept as " + nxq_aside_name(copy.path, kept) +
                             " and the shipped one read instead" + details);
        return;
    }
    nxq_keep_user_file(name.c_str());
    report_settings_file("Quellarios: " + shown + " " + problem + " and could not be moved aside (" + error +
                         "): the shipped one read instead, and " + shown + " is not written in this run" + details);
}

// The player's copy when it reads whole, else (set aside) the shipped file.
void load_settings(const std::string& directory, const char* file, const char* missing_message,
                   const std::function<void(ConfigDatabase&)>& read)
{
    std::string name = directory + file;
    vlx::to_file_name(name);
    const vlx::UserFileCheck copy = vlx::check_user_file(name.c_str());
    if (copy.state == vlx::UserFileCheck::unreadable) {
        set_aside(name, copy, "can't be read (" + copy.reason + ")", "");
    } else {
        try {
            load_first_found(directory, file, missing_message, read);
            return;
        } catch (const std::runtime_error& error) {
            // Without a player's copy the shipped file failed: nothing to fall back to.
            if (copy.state == vlx::UserFileCheck::missing)
                throw;
            // It may have changed since it was looked at: a read that was
            // refused is set aside as one that can't be read at all.
            const vlx::UserFileCheck now = vlx::check_user_file(name.c_str());
            if (now.state == vlx::UserFileCheck::unreadable)
                set_aside(name, now, "can't be read (" + now.reason + ")", "");
            else if (now.state == vlx::UserFileCheck::readable)
                set_aside(name, now, "damaged", std::string(": ") + error.what());
        }
    }
    load_shipped(directory, file, missing_message, read);
}

}  // namespace

void load_settings_file(const std::string& directory, const char* file, const char* missing_message,
                        const std::function<void(const ConfigDatabase&)>& read)
{
    load_settings(directory, file, missing_message, [&read](ConfigDatabase& database) { read(database); });
}

bool save_settings_file(const std::string& directory, const char* file, const char* what,
                        const std::function<void(ConfigDatabase&)>& write)
{
    std::string name = directory + file;
    vlx::to_file_name(name);
    const std::string failed = "Quellarios: " + std::string(what) + " could not be saved to " +
                               settings_user_name(name) + ": ";
    // The player's copy could not be read nor moved aside: it stays.
    if (nxq_user_file_kept(name.c_str())) {
        report_settings_file(failed + "the file could not be read and stays as it is");
        return false;
    }
    bool saved = false;
    std::string reason;
    try {
        // Starts from the file as load does, so that a copy damaged since
        // the start is set aside and said rather than ending the game.
        load_settings(directory, file, ("no " + std::string(file) + " to start from").c_str(),
                      [&](ConfigDatabase& database) {
                          write(database);
                          saved = database.save(name);
                          reason = nxq_replace_failure();
                      });
    } catch (const std::exception& problem) {
        report_settings_file(failed + problem.what());
        return false;
    }
    if (saved)
        return true;
    report_settings_file(failed + (nxq_user_file_kept(name.c_str()) ? "the file could not be read and stays as it is"
                                   : !reason.empty() ? reason
                                                     : "the file could not be written"));
    return false;
}
