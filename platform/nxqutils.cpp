#include "platform/nxqutils.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <pwd.h>
#include <stdio.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

// Defined with the crash handler: re-formats the texts its signal handler
// writes, which may not be formatted while a signal is being handled.
void nxq_refresh_crash_texts();

namespace {

using Text = std::unique_ptr<char[]>;

constexpr const char* crash_footer_text = "This is a BUG, please report it to the Quellarios developers\n";
constexpr const char* crash_title_text = "Going down hard...";

// Process-wide state: written by the identity setters, nxq_init and
// nxq_shutdown during start-up and shutdown, read by everything else.
struct ModuleState {
    Text name;
    Text version;
    Text platform;
    Text crash_footer;
    Text crash_title;
    Text data_dir;
    Text user_dir;
    int error_code = 0;
    int user_dir_error = 0;  // why the per-user folder could not be made (errno), 0 when it could
    std::vector<std::string> kept_files;  // per-user names not to be written, with slashes
};

ModuleState state;

// The descriptor that holds nxq_lock_user_dir's lock, -1 when none is held.
int user_dir_lock = -1;

void release_user_dir_lock()
{
    if (user_dir_lock >= 0)
        close(user_dir_lock);
    user_dir_lock = -1;
}

Text copy_text(const char* text)
{
    if (!text)
        return nullptr;
    size_t size = std::strlen(text) + 1;
    Text copy(new char[size]);
    std::memcpy(copy.get(), text, size);
    return copy;
}

Text copy_text(const std::string& text)
{
    return copy_text(text.c_str());
}

bool contains(const char* text, const char* part)
{
    return std::strstr(text, part) != nullptr;
}

std::string lower_case(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string join(const char* directory, const std::string& name)
{
    return std::string(directory) + "/" + name;
}

std::string directory_of(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool accepts(nxq_probe_fn probe, const std::string& directory)
{
    return !probe || probe(directory.c_str());
}

// The resolved directory of an existing file, or "" when it cannot be resolved.
std::string resolved_directory(const std::string& path)
{
    char* resolved = realpath(path.c_str(), nullptr);
    if (!resolved)
        return "";
    std::string directory = directory_of(resolved);
    std::free(resolved);
    return directory;
}

// A bare program name: the first directory on the search path that holds an
// executable of that name and that the probe accepts. PATH is only read.
std::string search_path_for(const char* program, nxq_probe_fn probe)
{
    const char* path = std::getenv("PATH");
    if (!path)
        return "";
    std::string entries(path);
    size_t start = 0;
    while (start <= entries.size()) {
        size_t end = entries.find(':', start);
        if (end == std::string::npos)
            end = entries.size();
        std::string entry = entries.substr(start, end - start);
        // An empty entry names the working directory, as it does for the shell.
        std::string candidate = join(entry.empty() ? "." : entry.c_str(), program);
        if (access(candidate.c_str(), X_OK) == 0) {
            std::string directory = resolved_directory(candidate);
            if (!directory.empty() && accepts(probe, directory))
                return directory;
        }
        start = end + 1;
    }
    return "";
}

std::string data_variable_for(const char* build_name, const char* data_variable)
{
    if (data_variable)
        return data_variable;
    std::string name = std::string(build_name) + "_data";
    for (char& c : name)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

// The data directory, or "" with error code 1 when none is acceptable.
std::string find_data_dir(const char* program_path, const char* build_name, const char* data_variable,
                          nxq_probe_fn probe)
{
    // An empty variable is treated as unset: it would make the file system root the data directory.
    const char* forced = std::getenv(data_variable_for(build_name, data_variable).c_str());
    if (forced && *forced)
        return forced;

    if (program_path && std::strchr(program_path, '/')) {
        std::string directory = resolved_directory(program_path);
        if (!directory.empty() && accepts(probe, directory))
            return directory;
    } else if (program_path && *program_path) {
        std::string directory = search_path_for(program_path, probe);
        if (!directory.empty())
            return directory;
    }

    if (accepts(probe, "./"))
        return ".";
    state.error_code = 1;
    return "";
}

std::string home_directory()
{
    // HOME first, so that a user (or a test) can move the per-user files.
    const char* home = std::getenv("HOME");
    if (home && *home)
        return home;
    if (const passwd* entry = getpwuid(geteuid()))
        if (entry->pw_dir && *entry->pw_dir)
            return entry->pw_dir;
    return ".";
}

// 0, or mkdir's reason; a folder that is there but can't be written shows
// later (nxq_user_dir_problem).
int make_directory(const std::string& path)
{
    if (access(path.c_str(), W_OK) != 0 && mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return errno;
    return 0;
}

// Copies the data directory's file into the per-user directory when the user
// has no file of that name yet, so that appending starts from the installed
// copy. The copy is made whole or not at all.
bool copy_file_blocks(FILE* target, void* context)
{
    FILE* source = static_cast<FILE*>(context);
    char block[4096];
    size_t count;
    while ((count = std::fread(block, 1, sizeof block, source)) > 0)
        if (std::fwrite(block, 1, count, target) != count)
            return false;
    return !std::ferror(source);
}

void copy_from_data_dir(const std::string& name, const std::string& user_path)
{
    if (!state.data_dir || access(user_path.c_str(), F_OK) == 0)
        return;
    std::string data_path = join(state.data_dir.get(), name);
    const int fd = nxq_open_regular(data_path.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0)
        return;
    FILE* source = fdopen(fd, "rb");
    if (!source) {
        close(fd);
        return;
    }
    nxq_replace_user_file(name.c_str(), copy_file_blocks, source);
    std::fclose(source);
}

// The places a name is looked for when it is read, in order of preference.
std::vector<std::string> read_candidates(const std::string& name)
{
    std::vector<std::string> candidates;
    std::string lower = lower_case(name);
    if (!name.empty() && name[0] == '/')
        candidates.push_back(name);
    if (state.user_dir) {
        candidates.push_back(join(state.user_dir.get(), name));
        candidates.push_back(join(state.user_dir.get(), lower));
    }
    if (state.data_dir) {
        candidates.push_back(join(state.data_dir.get(), name));
        candidates.push_back(join(state.data_dir.get(), lower));
    }
    candidates.push_back(name);
    candidates.push_back(lower);
    return candidates;
}

std::string with_slashes(const char* name)
{
    std::string converted(name);
    for (char& c : converted)
        if (c == '\\')
            c = '/';
    return converted;
}

// Makes a rename in the directory durable. A filesystem that cannot sync a
// directory (EINVAL) leaves that to its own journal.
bool sync_directory(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = fsync(fd) == 0 || errno == EINVAL;
    close(fd);
    return synced;
}

// The longest chain of links followed, as the system's own bound (SYMLOOP_MAX).
constexpr int link_steps = 40;

// Why the calling thread's last nxq_replace_user_file failed, for a message.
thread_local std::string replace_failure;

// What nxq_replace_user_file puts between a file's name and mkstemp's six
// characters: no name a player gives a copy of the file holds it.
constexpr const char* temporary_infix = ".quellarios-tmp-";
constexpr size_t temporary_suffix_length = 6;

// mkstemp's replacement characters, whatever the locale says of letters.
bool is_temporary_character(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool is_temporary_suffix(const std::string& name, size_t start)
{
    if (name.size() != start + temporary_suffix_length)
        return false;
    for (size_t i = start; i < name.size(); ++i)
        if (!is_temporary_character(name[i]))
            return false;
    return true;
}

// 0 digit, 1 small letter, 2 capital.
int character_class(char c)
{
    return c >= '0' && c <= '9' ? 0 : c >= 'a' && c <= 'z' ? 1 : 2;
}

// Six characters older versions' mkstemp may have picked that no person
// types as a name: a digit, and at least five runs of one kind, small
// letters after a capital continuing its run ("Copy" is one, "June12" two,
// "2ndTry" four, "a1B2c3" six). Random characters make five runs about
// one time in eight; a name made of words and numbers, never.
bool is_machine_made(const std::string& name, size_t start)
{
    bool digit = false;
    int runs = 1;
    for (size_t i = start; i < name.size(); ++i) {
        const int kind = character_class(name[i]);
        digit = digit || kind == 0;
        if (i > start) {
            const int before = character_class(name[i - 1]);
            if (kind != before && !(before == 2 && kind == 1))
                ++runs;
        }
    }
    return digit && runs >= 5;
}

// A temporary file of nxq_replace_user_file's for the file "base":
// "<base>.quellarios-tmp-" and six of mkstemp's characters, or, as older
// versions named it, "<base>." and six machine-made ones.
bool is_temporary_name(const std::string& name, const std::string& base)
{
    if (name.compare(0, base.size(), base) != 0)
        return false;
    const size_t infix = std::strlen(temporary_infix);
    if (name.compare(base.size(), infix, temporary_infix) == 0)
        return is_temporary_suffix(name, base.size() + infix);
    return name.size() > base.size() && name[base.size()] == '.' && is_temporary_suffix(name, base.size() + 1) &&
           is_machine_made(name, base.size() + 1);
}

// A write of another process is done in far less than this; the clock may
// also have been set back, hence both directions.
constexpr time_t write_in_progress_seconds = 60;

bool changed_lately(time_t changed, time_t now)
{
    const time_t age = now - changed;
    return age < write_in_progress_seconds && age > -write_in_progress_seconds;
}

}  // namespace

bool nxq_init(const char* program_path, const char* build_name, const char* user_subdir,
              const char* data_variable, nxq_probe_fn probe)
{
    if (!build_name)
        build_name = "";
    state.error_code = 0;
    state.kept_files.clear();
    std::string subdir = user_subdir ? user_subdir : build_name;

    state.crash_footer = copy_text(crash_footer_text);
    state.crash_title = copy_text(crash_title_text);
    nxq_install_crash_handler();

    setenv("SDL_VIDEO_YUV_HWACCEL", "0", 0);
    setenv("SDL_VIDEO_X11_DGAMOUSE", "0", 0);

    std::string data_dir = find_data_dir(program_path, build_name, data_variable, probe);
    state.data_dir = data_dir.empty() ? nullptr : copy_text(data_dir);

    std::string nxq_dir = home_directory() + "/.nxq";
    std::string user_dir = nxq_dir + "/" + subdir;
    // The first failure is the cause: below a folder that could not be made
    // the next mkdir only finds it missing.
    const int nxq_error = make_directory(nxq_dir);
    const int user_error = make_directory(user_dir);
    state.user_dir_error = nxq_error ? nxq_error : user_error;
    state.user_dir = copy_text(user_dir);

    nxq_refresh_crash_texts();
    return state.error_code == 0;
}

void nxq_shutdown()
{
    release_user_dir_lock();
    state = ModuleState{};
    nxq_refresh_crash_texts();
}

std::string nxq_user_dir_problem()
{
    if (!state.user_dir)
        return std::string();
    const std::string folder = state.user_dir.get();
    struct stat status;
    const int error = stat(folder.c_str(), &status) != 0 ? (state.user_dir_error ? state.user_dir_error : errno)
                      : !S_ISDIR(status.st_mode)           ? ENOTDIR
                                                           : 0;
    if (error)
        return "could not make " + folder + " (" + std::generic_category().message(error) + ")";
    // The effective user's view, with the file system's: root meets a
    // read-only mount here and no permission bits.
    if (faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        return folder + " can't be written (" + std::generic_category().message(errno) + ")";
    return std::string();
}

const char* nxq_data_dir() { return state.data_dir.get(); }
const char* nxq_user_dir() { return state.user_dir.get(); }
int nxq_error_code() { return state.error_code; }

const char* nxq_error_text()
{
    switch (state.error_code) {
    case 0: return "No error\n";
    case 1: return "The data directory for the game could not be located\n";
    default: return "An unknown error occurred within nxq_utils()\n";
    }
}

void nxq_set_name(const char* name)
{
    state.name = copy_text(name);
    nxq_refresh_crash_texts();
}

void nxq_set_version(const char* version)
{
    state.version = copy_text(version);
    nxq_refresh_crash_texts();
}

void nxq_set_platform(const char* platform)
{
    state.platform = copy_text(platform);
    nxq_refresh_crash_texts();
}

const char* nxq_name() { return state.name.get(); }
const char* nxq_version() { return state.version.get(); }
const char* nxq_platform() { return state.platform.get(); }
const char* nxq_crash_footer() { return state.crash_footer.get(); }
const char* nxq_crash_title() { return state.crash_title.get(); }

namespace {

// The calling thread's last failed reading open, for nxq_open_failure.
thread_local const char* refused_kind = nullptr;
thread_local int refused_error = 0;
thread_local std::string refused_path;

// A candidate that is there but was refused for its kind ends a search.
bool refused_for_kind(int fd)
{
    return fd < 0 && refused_kind != nullptr;
}

}  // namespace

const char* nxq_irregular_kind(mode_t mode)
{
    if (S_ISREG(mode))
        return nullptr;
    if (S_ISDIR(mode))
        return "a directory";
    if (S_ISFIFO(mode))
        return "a pipe";
    if (S_ISSOCK(mode))
        return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    return "an unknown kind of file";
}

int nxq_open_regular(const char* path, int flags, mode_t mode)
{
    refused_kind = nullptr;
    refused_error = 0;
    refused_path.clear();
    if (!path) {
        errno = refused_error = EINVAL;
        return -1;
    }
    // Without O_NONBLOCK the open of a pipe waits for a writer, for ever.
    const int fd = open(path, flags | O_NONBLOCK | O_NOCTTY, mode);
    if (fd < 0) {
        refused_error = errno;
        // A pipe without a reader refuses a writer (ENXIO), a directory
        // refuses one (EISDIR): said as their kind, like the refusals below.
        struct stat status;
        if ((refused_error == ENXIO || refused_error == EISDIR) && stat(path, &status) == 0 &&
            !S_ISREG(status.st_mode)) {
            refused_kind = nxq_irregular_kind(status.st_mode);
            refused_path = path;
        }
        errno = refused_error;
        return -1;
    }
    struct stat status;
    if (fstat(fd, &status) != 0) {
        refused_error = errno;
        close(fd);
        errno = refused_error;
        return -1;
    }
    if (!S_ISREG(status.st_mode)) {
        close(fd);
        refused_kind = nxq_irregular_kind(status.st_mode);
        refused_path = path;
        errno = refused_error = S_ISDIR(status.st_mode) ? EISDIR : ENXIO;
        return -1;
    }
    if (!(flags & O_NONBLOCK)) {
        const int status_flags = fcntl(fd, F_GETFL);
        if (status_flags == -1 || fcntl(fd, F_SETFL, status_flags & ~O_NONBLOCK) == -1) {
            refused_error = errno;
            close(fd);
            errno = refused_error;
            return -1;
        }
    }
    return fd;
}

std::string nxq_refused_path()
{
    return refused_path;
}

std::string nxq_open_failure()
{
    if (refused_kind)
        return std::string(refused_kind) + ", not a regular file";
    return std::generic_category().message(refused_error);
}

FILE* nxq_fopen(const char* name, const char* mode)
{
    if (!name || !mode) {
        errno = EINVAL;
        return nullptr;
    }
    std::string path = with_slashes(name);
    bool writes = contains(mode, "w") || contains(mode, "a") || contains(mode, "+");
    if (writes) {
        if (!state.user_dir) {
            errno = ENOENT;
            return nullptr;
        }
        std::string user_path = join(state.user_dir.get(), path);
        bool replaces = contains(mode, "w") || contains(mode, "r+") || contains(mode, "rb+");
        if (!replaces)
            copy_from_data_dir(path, user_path);
        // fopen's flags, through the checked open: a pipe or a device in
        // the file's place is refused rather than waited on or written into.
        int flags = contains(mode, "+") ? O_RDWR : O_WRONLY;
        if (contains(mode, "w"))
            flags |= O_CREAT | O_TRUNC;
        else if (contains(mode, "a"))
            flags |= O_CREAT | O_APPEND;
        if (contains(mode, "x"))
            flags |= O_EXCL;
        if (contains(mode, "e"))
            flags |= O_CLOEXEC;
        const int fd = nxq_open_regular(user_path.c_str(), flags, 0666);
        if (fd < 0)
            return nullptr;
        if (FILE* file = fdopen(fd, mode))
            return file;
        const int error = errno;
        close(fd);
        errno = error;
        return nullptr;
    }
    const int flags = O_RDONLY | (contains(mode, "e") ? O_CLOEXEC : 0);
    for (const std::string& candidate : read_candidates(path)) {
        const int fd = nxq_open_regular(candidate.c_str(), flags, 0);
        if (refused_for_kind(fd))
            return nullptr;
        if (fd < 0)
            continue;
        if (FILE* file = fdopen(fd, mode))
            return file;
        refused_error = errno;
        close(fd);
        errno = refused_error;
        return nullptr;
    }
    return nullptr;
}

int nxq_open(const char* name, int flags, mode_t mode)
{
    if (!name) {
        errno = EINVAL;
        return -1;
    }
    std::string path(name);
    int access_mode = flags & O_ACCMODE;
    bool writes = access_mode == O_WRONLY || access_mode == O_RDWR || (flags & (O_CREAT | O_TRUNC)) != 0;
    if (writes) {
        if (!state.user_dir) {
            errno = ENOENT;
            return -1;
        }
        std::string user_path = join(state.user_dir.get(), path);
        if (!(flags & O_TRUNC))
            copy_from_data_dir(path, user_path);
        return nxq_open_regular(user_path.c_str(), flags, mode);
    }
    for (const std::string& candidate : read_candidates(path)) {
        int fd = nxq_open_regular(candidate.c_str(), flags, mode);
        if (fd >= 0 || refused_for_kind(fd))
            return fd;
    }
    return -1;
}

FILE* nxq_create_temporary(const std::string& target, std::string* temporary)
{
    std::string name = target + temporary_infix + "XXXXXX";
    const int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    FILE* file = fdopen(fd, "wb");
    if (!file) {
        const int error = errno;
        close(fd);
        unlink(name.c_str());
        errno = error;
        return nullptr;
    }
    if (temporary)
        *temporary = name;
    return file;
}

std::string nxq_link_target(const std::string& path)
{
    std::string current = path;
    for (int step = 0; step <= link_steps; ++step) {
        struct stat status;
        // Nothing there (or a way there that fails): the write itself
        // finds out, and says why.
        if (lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
            return current;
        std::vector<char> held(PATH_MAX);
        const ssize_t length = readlink(current.c_str(), held.data(), held.size());
        if (length < 0)
            return std::string();
        if (length == 0 || std::size_t(length) >= held.size()) {
            errno = ENAMETOOLONG;
            return std::string();
        }
        const std::string next(held.data(), std::size_t(length));
        current = next[0] == '/' ? next : directory_of(current) + "/" + next;
        // The folder as the system reaches it, for the messages that name
        // the file ("../../synced" read from where the link stands); one
        // that is missing stays as the link gave it.
        if (char* folder = realpath(directory_of(current).c_str(), nullptr)) {
            const std::string name = current.substr(current.rfind('/') + 1);
            current = std::string(folder) + (std::strcmp(folder, "/") == 0 ? "" : "/") + name;
            std::free(folder);
        }
    }
    errno = ELOOP;
    return std::string();
}

std::string nxq_replace_failure()
{
    return replace_failure;
}

bool nxq_replace_user_file(const char* name, nxq_write_fn write, void* context)
{
    replace_failure.clear();
    if (!name || !write || !state.user_dir || nxq_user_file_kept(name))
        return false;
    const std::string named = join(state.user_dir.get(), with_slashes(name));
    // A file the player links from elsewhere is written where the link
    // leads, beside that file, so that the rename replaces the file and
    // not the link.
    const std::string target = nxq_link_target(named);
    const auto fail = [&](int error) {
        replace_failure = std::generic_category().message(error);
        if (target != named)
            replace_failure = "it links to " + (target.empty() ? std::string("a file that can't be reached") : target) +
                              " (" + replace_failure + ")";
        errno = error;
        return false;
    };
    if (target.empty())
        return fail(errno);
    std::string temporary;
    FILE* file = nxq_create_temporary(target, &temporary);
    if (!file)
        return fail(errno);
    const int fd = fileno(file);
    errno = 0;
    bool written = write(file, context) && std::fflush(file) == 0 && !std::ferror(file) && fsync(fd) == 0;
    const int write_error = errno;
    bool closed = std::fclose(file) == 0;
    if (!written || !closed || std::rename(temporary.c_str(), target.c_str()) != 0) {
        const int error = !written && write_error ? write_error : errno;  // the caller's reason, not the clean-up's
        unlink(temporary.c_str());
        return error ? fail(error) : false;
    }
    sync_directory(directory_of(target));
    return true;
}

NxqLock nxq_lock_user_dir(const char* name, std::string* reason)
{
    release_user_dir_lock();
    if (!name || !state.user_dir) {
        if (reason)
            *reason = "there is no per-user directory";
        return NxqLock::failed;
    }
    const std::string path = join(state.user_dir.get(), name);
    // Read-only, never truncated nor written; a FIFO planted there must not hold the open.
    const int fd = open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0) {
        if (reason)
            *reason = path + ": " + std::strerror(errno);
        return NxqLock::failed;
    }
    int locked;
    do
        locked = flock(fd, LOCK_EX | LOCK_NB);
    while (locked != 0 && errno == EINTR);
    if (locked == 0) {
        user_dir_lock = fd;
        return NxqLock::taken;
    }
    const int error = errno;
    close(fd);
    if (error == EWOULDBLOCK)
        return NxqLock::in_use;
    if (reason)
        *reason = path + ": " + std::strerror(error);
    return NxqLock::failed;
}

namespace {

// Removes from the folder the regular files that a write of base left
// (is_temporary_name; with older_names false only this version's form),
// unchanged for a minute; each is added to removed as shown + its name.
void remove_leftovers(const std::string& folder, const std::string& base, bool older_names, const std::string& shown,
                      time_t now, std::vector<std::string>& removed)
{
    DIR* directory = opendir(folder.c_str());
    if (!directory)
        return;
    std::vector<std::string> leftovers;
    while (const dirent* entry = readdir(directory)) {
        const std::string entry_name = entry->d_name;
        struct stat status;
        // lstat's view: a link is never followed, so never matches.
        if (is_temporary_name(entry_name, base) &&
            (older_names || entry_name.compare(base.size(), std::strlen(temporary_infix), temporary_infix) == 0) &&
            fstatat(dirfd(directory), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(status.st_mode) && !changed_lately(status.st_mtime, now))
            leftovers.push_back(entry_name);
    }
    for (const std::string& leftover : leftovers)
        if (unlinkat(dirfd(directory), leftover.c_str(), 0) == 0)
            removed.push_back(shown + leftover);
    closedir(directory);
}

}  // namespace

std::vector<std::string> nxq_remove_unfinished_writes(const std::vector<std::string>& names)
{
    std::vector<std::string> removed;
    if (!state.user_dir)
        return removed;
    const time_t now = time(nullptr);
    for (const std::string& given : names) {
        const std::string name = with_slashes(given.c_str());
        const size_t slash = name.rfind('/');
        const std::string folder = slash == std::string::npos ? "" : name.substr(0, slash + 1);
        const std::string base = name.substr(folder.size());
        if (base.empty())
            continue;
        const std::string user_folder = join(state.user_dir.get(), folder);
        remove_leftovers(user_folder, base, true, folder, now, removed);
        // A file linked from elsewhere is written beside itself (see
        // nxq_replace_user_file): a write killed there left its temporary
        // file there. Older versions replaced the link instead and never
        // wrote there, so only this version's names are looked for.
        const std::string target = nxq_link_target(user_folder + base);
        const size_t target_slash = target.rfind('/');
        if (target.empty() || target == user_folder + base || target_slash == std::string::npos)
            continue;
        const std::string target_folder = target.substr(0, target_slash + 1);
        remove_leftovers(target_folder, target.substr(target_slash + 1), false, target_folder, now, removed);
    }
    return removed;
}

namespace {

// How many copies of one file are kept aside: "<name>.damaged" and
// ".damaged.1" to ".damaged.99". A bound, so that the search ends.
constexpr int damaged_copies = 100;

// Moves path to target unless something stands there (false, errno EEXIST).
bool move_without_replacing(const std::string& path, const std::string& target)
{
    if (renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return false;
    // The file system can't refuse within the rename: a hard link can't
    // replace anything either.
    if (link(path.c_str(), target.c_str()) == 0) {
        if (unlink(path.c_str()) == 0)
            return true;
        const int error = errno;
        unlink(target.c_str());
        errno = error;
        return false;
    }
    if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP && errno != EMLINK)
        return false;
    // A directory, or a file system without hard links: look, then rename.
    // Only what another process puts there between the two is at risk.
    struct stat status;
    if (lstat(target.c_str(), &status) == 0) {
        errno = EEXIST;
        return false;
    }
    return std::rename(path.c_str(), target.c_str()) == 0;
}

}  // namespace

std::string nxq_set_aside_file(const std::string& given, std::string* error)
{
    std::string path = given;
    struct stat status;
    if (lstat(given.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
        // The player's link stays, so that it leads to the file the next
        // save writes: what goes aside is the file it leads to, beside
        // itself. Only a regular file, though: a link to a device, to a
        // directory or round in a circle is no file of the player's to move
        // (the link itself goes, as any file in the way), and one into a
        // folder that is missing has nothing to keep and stays.
        const std::string target = nxq_link_target(given);
        struct stat target_status;
        const bool there = !target.empty() && lstat(target.c_str(), &target_status) == 0;
        if (!target.empty() && !there) {
            if (error)
                *error = "a link to " + target + ", which is not there: the link is left as it is";
            return "";
        }
        if (there && S_ISREG(target_status.st_mode))
            path = target;
    }
    for (int copy = 0; copy < damaged_copies; ++copy) {
        const std::string target = path + ".damaged" + (copy == 0 ? "" : "." + std::to_string(copy));
        if (move_without_replacing(path, target))
            return target;
        if (errno != EEXIST && errno != ENOTEMPTY) {
            if (error)
                *error = std::generic_category().message(errno);
            return "";
        }
    }
    if (error)
        *error = "every name up to " + path.substr(path.rfind('/') + 1) + ".damaged." +
                 std::to_string(damaged_copies - 1) + " is taken";
    return "";
}

std::string nxq_aside_name(const std::string& path, const std::string& kept)
{
    const size_t slash = kept.rfind('/');
    if (slash == std::string::npos || directory_of(path) != kept.substr(0, slash == 0 ? 1 : slash))
        return kept;
    return kept.substr(slash + 1);
}

void nxq_keep_user_file(const char* name)
{
    if (name && !nxq_user_file_kept(name))
        state.kept_files.push_back(with_slashes(name));
}

bool nxq_user_file_kept(const char* name)
{
    if (!name)
        return false;
    const std::string path = with_slashes(name);
    for (const std::string& kept : state.kept_files)
        if (kept == path)
            return true;
    return false;
}

FILE* nxq_fdopen(int fd, const char* mode) { return fdopen(fd, mode); }
FILE* nxq_freopen(const char* path, const char* mode, FILE* stream) { return std::freopen(path, mode, stream); }
int nxq_fclose(FILE* stream) { return std::fclose(stream); }
size_t nxq_fread(void* buffer, size_t size, size_t count, FILE* stream) { return std::fread(buffer, size, count, stream); }
size_t nxq_fwrite(const void* buffer, size_t size, size_t count, FILE* stream)
{
    return std::fwrite(buffer, size, count, stream);
}
int nxq_fseek(FILE* stream, long offset, int whence) { return std::fseek(stream, offset, whence); }
long nxq_ftell(FILE* stream) { return std::ftell(stream); }
void nxq_rewind(FILE* stream) { std::rewind(stream); }
int nxq_fgetpos(FILE* stream, fpos_t* position) { return std::fgetpos(stream, position); }
int nxq_fsetpos(FILE* stream, const fpos_t* position) { return std::fsetpos(stream, position); }
int nxq_fflush(FILE* stream) { return std::fflush(stream); }
void nxq_clearerr(FILE* stream) { std::clearerr(stream); }
int nxq_feof(FILE* stream) { return std::feof(stream); }
int nxq_ferror(FILE* stream) { return std::ferror(stream); }
int nxq_fileno(FILE* stream) { return fileno(stream); }
ssize_t nxq_read(int fd, void* buffer, size_t count) { return read(fd, buffer, count); }
ssize_t nxq_write(int fd, const void* buffer, size_t count) { return write(fd, buffer, count); }
int nxq_close(int fd) { return close(fd); }
