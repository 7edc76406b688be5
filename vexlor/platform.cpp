/*
 * Implements the platform layer on POSIX calls and the nxq_ platform utilities. A file handle
 * wraps a descriptor with a kind tag that each file function checks first; read-only opens of a
 * relative name fall back to the data directory, with each component respelled as it is on disk.
 * Per-user checks look at a name with lstat, then stat, then a checked open. A directory search
 * reads, filters and sorts all its entries up front, so find_next_file only walks a vector. Time
 * comes from gettimeofday, and threads are detached pthreads handed a heap record that the new
 * thread frees.
 */
#include "vexlor/platform.h"

#include "platform/nxqutils.h"
#include "vexlor/debugstream.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <mutex>
#include <new>
#include <pthread.h>
#include <strings.h>
#include <system_error>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

namespace vlx {

struct FileHandle {
    // is_open_file refuses a null handle or any other kind before a descriptor is used.
    int kind;  // KIND_OPEN_FILE; anything else is refused
    int fd;
};

// The matching entries are read and sorted when the search starts: a
// directory's own order differs between file systems, and machines racing
// each other must agree on which component comes first in a folder.
struct SearchHandle {
    std::vector<FindData> entries;  // byte-wise by name
    // Index of the entry find_next_file hands out next; at entries.size() the search is over.
    std::size_t next = 0;
};

namespace {

constexpr int KIND_OPEN_FILE = 1;

// A null path gives an empty string.
std::string with_slashes(const char* path)
{
    std::string result = path ? path : "";
    std::replace(result.begin(), result.end(), '\\', '/');
    return result;
}

// Example: read and write access with FILE_CREATE_NEW gives O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC;
// FILE_OPEN_EXISTING and unknown codes add no creation flag.
int open_flags(std::uint32_t access, std::uint32_t creation)
{
    bool read = (access & FILE_ACCESS_READ) != 0;
    bool write = (access & FILE_ACCESS_WRITE) != 0;
    int flags = read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY;
    switch (creation) {
    case FILE_CREATE_OR_OPEN:
    case FILE_OPEN_OR_CREATE:
        flags |= O_CREAT;
        break;
    case FILE_CREATE_NEW:
        flags |= O_CREAT | O_EXCL;
        break;
    case FILE_TRUNCATE_EXISTING:
        flags |= O_TRUNC;
        break;
    default:
        break;
    }
    // The game starts other programs; they must not inherit its files.
    return flags | O_CLOEXEC;
}

// Writes one whole line to the log, held against writers on other threads.
void log_line(const std::string& text)
{
    std::lock_guard<BasicDebugBuf<char>> hold(*log_stream.rdbuf());
    // std::endl flushes while the lock is still held, so a line reaches the log whole.
    log_stream << text << std::endl;
}

// Matches each component of a slash-separated path against the entries of
// the directory reached so far, without regard to case.
std::string resolve_case(const std::string& source)
{
    // Backslashes become slashes and repeated separators collapse: "Data\\\\Maps" becomes
    // "Data/Maps".
    std::string path;
    for (char c : source) {
        if (c == '\\')
            c = '/';
        if (c == '/' && !path.empty() && path.back() == '/')
            continue;
        path += c;
    }
    // An absolute path is matched from "/", a relative one from the current directory.
    std::size_t start = !path.empty() && path[0] == '/' ? 1 : 0;
    std::string reached = start ? "/" : ".";
    while (start < path.size()) {
        std::size_t end = std::min(path.find('/', start), path.size());
        std::string component = path.substr(start, end - start);
        DIR* directory = opendir(reached.c_str());
        if (!directory)
            break;
        bool found = false;
        while (dirent* entry = readdir(directory)) {
            if (strcasecmp(entry->d_name, component.c_str()) == 0) {
                // end is recomputed from the entry's own length so that the next component starts
                // right after the replaced text.
                path.replace(start, end - start, entry->d_name);
                end = start + std::strlen(entry->d_name);
                found = true;
                break;
            }
        }
        closedir(directory);
        // An unmatched component or unopenable directory ends the walk; the rest of the path stays
        // as written.
        if (!found)
            break;
        reached = path.substr(0, end);
        start = end + 1;
    }
    return path;
}

bool is_open_file(const FileHandle* handle)
{
    return handle && handle->kind == KIND_OPEN_FILE;
}

}  // namespace

FileHandle* open_file(const char* path, std::uint32_t access, std::uint32_t, void*, std::uint32_t creation)
{
    // Neither access bit: null without logging.
    if (!(access & (FILE_ACCESS_READ | FILE_ACCESS_WRITE)))
        return nullptr;
    std::string name = with_slashes(path);
    int fd = nxq_open(name.c_str(), open_flags(access, creation), 0600);
    // errno is saved at once, before later calls can change it.
    const int error = fd < 0 ? errno : 0;
    // Data files are named as the game spells them; the disk may spell
    // each folder and file otherwise, as directory searches already allow.
    // Not past a file that is there but no regular file: a player's copy
    // that can't be read must not hide behind the shipped one.
    const char* data = nxq_data_dir();
    const bool refused = error == EISDIR || error == ENXIO;
    // The fallback is tried only without write access and for a relative name, so a write never
    // opens the data directory's copy this way.
    if (fd < 0 && !refused && !(access & FILE_ACCESS_WRITE) && data && !name.empty() && name[0] != '/')
        fd = nxq_open(resolve_case(with_slashes(data) + "/" + name).c_str(), open_flags(access, creation), 0600);
    if (fd < 0) {
        log_line("ERROR: could not open " + name + " (" + nxq_open_failure() + ")");
        return nullptr;
    }
    // If the handle can't be allocated, the descriptor is closed and null is answered without a
    // log line.
    FileHandle* handle = new (std::nothrow) FileHandle{KIND_OPEN_FILE, fd};
    if (!handle)
        close(fd);
    return handle;
}

bool close_file(FileHandle* handle)
{
    if (!is_open_file(handle))
        return false;
    bool closed = close(handle->fd) == 0;
    // The handle is freed even when close reports an error, so it must not be used after either
    // answer.
    delete handle;
    return closed;
}

std::int64_t seek_file(FileHandle* handle, std::int64_t offset, std::int32_t* high_part, int origin)
{
    if (high_part)
        *high_part = 0;
    if (!is_open_file(handle))
        return -1;
    int whence;
    switch (origin) {
    case FILE_SEEK_BEGIN:
        whence = SEEK_SET;
        break;
    case FILE_SEEK_CURRENT:
        whence = SEEK_CUR;
        break;
    case FILE_SEEK_END:
        whence = SEEK_END;
        break;
    default:
        // An unknown origin fails without moving the position.
        return -1;
    }
    off_t position = lseek(handle->fd, static_cast<off_t>(offset), whence);
    return position < 0 ? -1 : static_cast<std::int64_t>(position);
}

bool write_file(FileHandle* handle, const void* bytes, std::uint32_t count, std::uint32_t* written)
{
    ssize_t result = -1;
    // A null buffer is accepted only with a count of 0; a call interrupted by a signal is
    // repeated.
    if (is_open_file(handle) && (bytes || count == 0)) {
        do {
            result = write(handle->fd, bytes, count);
        } while (result < 0 && errno == EINTR);
    }
    // A single write is made, so written may be less than count while the answer is true.
    if (written)
        *written = result < 0 ? 0 : static_cast<std::uint32_t>(result);
    return result >= 0;
}

bool read_file(FileHandle* handle, void* buffer, std::uint32_t count, std::uint32_t* read_count)
{
    ssize_t result = -1;
    if (is_open_file(handle) && buffer) {
        do {
            result = read(handle->fd, buffer, count);
        } while (result < 0 && errno == EINTR);
    }
    if (read_count)
        *read_count = result > 0 ? static_cast<std::uint32_t>(result) : 0;
    // A read of 0 bytes, at the end of the file or for a count of 0, answers false.
    return result > 0;
}

std::int64_t file_size(FileHandle* handle, std::int32_t* high_part)
{
    if (high_part)
        *high_part = 0;
    struct stat status;
    if (!is_open_file(handle) || fstat(handle->fd, &status) != 0)
        return -1;
    return static_cast<std::int64_t>(status.st_size);
}

std::string file_path(FileHandle* handle)
{
    if (!is_open_file(handle))
        return std::string();
    const std::string link = "/proc/self/fd/" + std::to_string(handle->fd);
    std::vector<char> path(4096);
    const ssize_t length = readlink(link.c_str(), path.data(), path.size());
    // readlink does not add a NUL; a result that fills the whole 4096-byte buffer may be cut
    // short, so it gives an empty string.
    if (length <= 0 || std::size_t(length) >= path.size())
        return std::string();
    return std::string(path.data(), std::size_t(length));
}

bool flush_file(FileHandle* handle)
{
    return is_open_file(handle) && fsync(handle->fd) == 0;
}

std::string user_file_path(const char* name)
{
    const char* directory = nxq_user_dir();
    // A null name gives an empty string like an unknown directory.
    if (!directory || !name)
        return std::string();
    return std::string(directory) + "/" + with_slashes(name);
}

namespace {

// The system's text for an error number; unlike strerror, safe on any thread.
std::string system_reason(int error)
{
    return std::generic_category().message(error);
}

UserFileCheck check_user_path(const std::string& path)
{
    UserFileCheck check;
    struct stat link;
    // Nothing at the path, not even a link: the default check, missing with an empty path.
    if (lstat(path.c_str(), &link) != 0)
        return check;  // missing (or below something that is no directory)
    check.path = path;
    // From here the file counts as unreadable; only the successful open at the end makes it
    // readable.
    check.state = UserFileCheck::unreadable;
    const bool is_link = S_ISLNK(link.st_mode);
    struct stat status;
    if (stat(path.c_str(), &status) != 0) {
        const int error = errno;
        if (error == ENOENT && is_link) {
            // A file the player links from elsewhere that is not there yet
            // is missing: the first save writes it where the link leads.
            // One whose folder is gone (a synced folder not mounted) may
            // well be there later: the link must stay, and nothing be
            // written in the meantime.
            const std::string target = nxq_link_target(path);
            const std::size_t slash = target.rfind('/');
            struct stat folder;
            if (!target.empty() && slash != std::string::npos &&
                stat(target.substr(0, slash == 0 ? 1 : slash).c_str(), &folder) == 0 && S_ISDIR(folder.st_mode))
                return UserFileCheck();
            check.reason = target.empty() ? "a link that leads nowhere" : "a link to " + target + ", whose folder is missing";
            return check;
        }
        check.reason = system_reason(error);
        return check;
    }
    if (!S_ISREG(status.st_mode)) {
        check.reason = std::string(is_link ? "a link to " : "") + nxq_irregular_kind(status.st_mode);
        return check;
    }
    // The descriptor only proves the file can be opened and is closed right away.
    int fd = nxq_open_regular(path.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) {
        check.reason = nxq_open_failure();
        return check;
    }
    close(fd);
    check.state = UserFileCheck::readable;
    return check;
}

}  // namespace

UserFileCheck check_user_file(const char* name)
{
    std::string path = user_file_path(name);
    if (path.empty())
        return UserFileCheck();
    UserFileCheck check = check_user_path(path);
    if (check.state != UserFileCheck::missing)
        return check;
    // The lower-case spelling, as the reading opens try it next.
    const std::size_t directory_length = path.size() - with_slashes(name).size();
    std::string lower = path;
    for (std::size_t i = directory_length; i < lower.size(); ++i)
        lower[i] = char(std::tolower(static_cast<unsigned char>(lower[i])));
    // A name already in lower case is not checked twice.
    return lower == path ? check : check_user_path(lower);
}

std::string set_aside_user_file(const std::string& path, std::string* error)
{
    return nxq_set_aside_file(path, error);
}

UserFileOpening::UserFileOpening(const char* name, std::ios_base::openmode mode)
{
    const std::string path = user_file_path(name);
    // A mode that does not read takes the plain path, or empty when the directory is unknown.
    if (path.empty() || !(mode & std::ios_base::in)) {
        _path = path;
        return;
    }
    _checked = nxq_open_regular(path.c_str(), O_RDONLY | O_CLOEXEC, 0);
    // The /proc name opens the very file already held, since _checked stays open until the
    // destructor.
    if (_checked >= 0)
        _path = "/proc/self/fd/" + std::to_string(_checked);
    else if (errno == ENOENT && (mode & (std::ios_base::trunc | std::ios_base::app)))
        _path = path;  // a mode that creates the file
}

UserFileOpening::~UserFileOpening()
{
    if (_checked >= 0)
        close(_checked);
}

SearchHandle* find_first_file(const char* pattern_path, FindData* result)
{
    const char* data = nxq_data_dir();
    if (!data || !pattern_path || !result)
        return nullptr;
    // The joined path always holds a slash, so rfind never answers npos.
    std::string full = with_slashes(data) + "/" + with_slashes(pattern_path);
    std::size_t slash = full.rfind('/');
    std::string directory = resolve_case(slash == 0 ? std::string("/") : full.substr(0, slash));
    const std::string pattern = full.substr(slash + 1);
    DIR* stream = opendir(directory.c_str());
    if (!stream)
        return nullptr;
    auto* handle = new (std::nothrow) SearchHandle;
    if (!handle) {
        closedir(stream);
        return nullptr;
    }
    try {
        while (dirent* entry = readdir(stream)) {
            if (fnmatch(pattern.c_str(), entry->d_name, FNM_PATHNAME | FNM_NOESCAPE | FNM_CASEFOLD) != 0)
                continue;
            struct stat status;
            // stat follows links, so a link to a folder counts as a directory; entries whose
            // status can't be read are skipped.
            if (stat((directory + "/" + entry->d_name).c_str(), &status) != 0)
                continue;
            FindData found;
            found.kind = S_ISDIR(status.st_mode) ? FIND_KIND_DIRECTORY : FIND_KIND_OTHER;
            // Longer names are cut to 255 bytes.
            std::size_t length = std::min(std::strlen(entry->d_name), sizeof found.name - 1);
            std::memcpy(found.name, entry->d_name, length);
            found.name[length] = '\0';
            handle->entries.push_back(found);
        }
    } catch (const std::bad_alloc&) {
        // When memory runs out, the list is emptied, so the search answers null below.
        handle->entries.clear();
    }
    closedir(stream);
    std::sort(handle->entries.begin(), handle->entries.end(), [](const FindData& a, const FindData& b) {
        return std::strcmp(a.name, b.name) < 0;  // compares as unsigned char
    });
    // With no entry, the handle is freed here and null answered.
    if (!find_next_file(handle, result)) {
        find_close(handle);
        return nullptr;
    }
    return handle;
}

bool find_next_file(SearchHandle* handle, FindData* result)
{
    if (!handle || !result || handle->next >= handle->entries.size())
        return false;
    *result = handle->entries[handle->next++];
    return true;
}

bool find_close(SearchHandle* handle)
{
    if (!handle)
        return false;
    delete handle;
    return true;
}

bool resolve_path_case(const char* source, char* destination, std::size_t size)
{
    if (!source || !destination || size == 0)
        return false;
    std::string path = resolve_case(source);
    // The size must include the NUL: a 10-character path needs 11 bytes.
    if (path.size() >= size) {
        destination[0] = '\0';
        return false;
    }
    std::memcpy(destination, path.c_str(), path.size() + 1);
    return true;
}

int query_counter_frequency(std::int64_t* frequency)
{
    if (frequency)
        *frequency = 1000000;
    return 0;
}

int query_counter(std::int64_t* counter)
{
    timeval now;
    gettimeofday(&now, nullptr);
    if (counter)
        *counter = static_cast<std::int64_t>(now.tv_sec) * 1000000 + now.tv_usec;
    return 0;
}

std::int32_t ticks_from_time(std::int64_t seconds, std::int64_t microseconds)
{
    // Wrapped in unsigned arithmetic: the 32-bit value repeats every 2^32 ms.
    std::uint64_t milliseconds =
        static_cast<std::uint64_t>(seconds) * 1000u + static_cast<std::uint64_t>(microseconds / 1000);
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(milliseconds));
}

std::int32_t get_ticks()
{
    timeval now;
    gettimeofday(&now, nullptr);
    return ticks_from_time(now.tv_sec, now.tv_usec);
}

int sleep_ms(std::int32_t milliseconds)
{
    timespec duration;
    duration.tv_sec = milliseconds / 1000;
    // Example: 1500 ms give 1 s and 500000000 ns.
    duration.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
    return nanosleep(&duration, nullptr);
}

namespace {

struct ThreadStart {
    ThreadFunction function;
    void* argument;
};

void* run_thread(void* record)
{
    // The record is copied and freed before the function runs, so it is freed even if the function
    // never returns.
    ThreadStart start = *static_cast<ThreadStart*>(record);
    delete static_cast<ThreadStart*>(record);
    start.function(start.argument);
    return nullptr;
}

}  // namespace

int start_thread(ThreadFunction function, std::uint32_t, void* argument)
{
    if (!function)
        return -1;
    ThreadStart* record = new (std::nothrow) ThreadStart{function, argument};
    if (!record)
        return -1;
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) {
        delete record;
        return -1;
    }
    // Detached, so the thread's resources are released on exit without a join.
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    int result = pthread_create(&thread, &attributes, run_thread, record);
    pthread_attr_destroy(&attributes);
    if (result != 0) {
        // pthread_create failed, so run_thread never runs and the record is freed here.
        delete record;
        return -1;
    }
    return 0;
}

void zero_memory(void* buffer, std::size_t count)
{
    // A null buffer is ignored.
    if (buffer)
        std::memset(buffer, 0, count);
}

char* int_to_string(std::int32_t value, char* buffer, int)
{
    // The buffer must hold 12 bytes; "-2147483648" with its NUL fills them exactly.
    std::snprintf(buffer, 12, "%d", static_cast<int>(value));
    return buffer;
}

}  // namespace vlx
