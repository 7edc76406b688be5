#include "platform/displaysettings.h"

#include "platform/nxqutils.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace DisplaySettings {
namespace {

constexpr const char* default_section = "Default";
constexpr size_t value_buffer_size = 1024;

using Store = std::vector<Section>;

// Opened without blocking: a pipe in the file's place would otherwise wait
// for a writer forever. Not regular files are refused after the open.
constexpr int read_flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

std::string system_reason(int error)
{
    return std::strerror(error);
}

// Why a file of this kind is no settings file; null for a regular file.
const char* kind_reason(mode_t mode)
{
    if (S_ISREG(mode))
        return nullptr;
    if (S_ISDIR(mode))
        return "is a directory, not a settings file";
    return "is not a regular file (a device, pipe or socket)";
}

// Reads a whole regular file of at most max_file_bytes. Returns false with
// the reason when the file is anything else.
bool read_bounded(int fd, std::string& bytes, std::string& reason)
{
    struct stat status;
    if (fstat(fd, &status) != 0) {
        reason = "could not be read (" + system_reason(errno) + ")";
        return false;
    }
    if (const char* kind = kind_reason(status.st_mode)) {
        reason = kind;
        return false;
    }
    const std::string too_large = "is larger than " + std::to_string(max_file_bytes) + " bytes";
    if (status.st_size > static_cast<off_t>(max_file_bytes)) {
        reason = too_large;
        return false;
    }
    // One byte more than allowed tells a file that grew since the fstat.
    bytes.assign(max_file_bytes + 1, '\0');
    size_t length = 0;
    while (length < bytes.size()) {
        ssize_t got = ::read(fd, &bytes[length], bytes.size() - length);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            reason = "could not be read (" + system_reason(errno) + ")";
            return false;
        }
        if (got == 0)
            break;
        length += static_cast<size_t>(got);
    }
    if (length > max_file_bytes) {
        reason = too_large;
        return false;
    }
    bytes.resize(length);
    if (bytes.find('\0') != std::string::npos) {
        reason = "holds NUL bytes (not a text file)";
        return false;
    }
    return true;
}

// Cuts the comment (from ';', then from '#') and the surrounding white space.
void trim_line(std::string& line)
{
    for (char mark : {';', '#'}) {
        size_t comment = line.find(mark);
        if (comment != std::string::npos)
            line.erase(comment);
    }
    auto is_space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    size_t end = line.size();
    while (end > 0 && is_space(line[end - 1]))
        --end;
    size_t start = 0;
    while (start < end && is_space(line[start]))
        ++start;
    line = line.substr(start, end - start);
}

void parse_line(Store& store, const std::string& line)
{
    if (line[0] == '[') {
        size_t close = line.find(']', 1);
        // "[]" and a '[' without ']' change nothing: the current section stays.
        if (close != std::string::npos && close > 1)
            store.push_back(Section{line.substr(1, close - 1), {}});
        return;
    }
    size_t equals = line.find('=');
    if (equals == std::string::npos || equals == 0 || store.empty())
        return;
    store.back().pairs.emplace_back(line.substr(0, equals), line.substr(equals + 1));
}

Store parse(const std::string& bytes)
{
    Store store;
    size_t begin = 0;
    while (begin < bytes.size()) {
        size_t end = bytes.find('\n', begin);
        if (end == std::string::npos)
            end = bytes.size();
        std::string line = bytes.substr(begin, end - begin);
        trim_line(line);
        if (!line.empty())
            parse_line(store, line);
        begin = end + 1;
    }
    return store;
}

// The path the redirection opened, for messages: the shipped file's name
// when it has one (not where a link in its place leads), else the path
// behind the descriptor.
std::string path_of(int fd)
{
    if (const char* data = nxq_data_dir()) {
        const std::string shipped = std::string(data) + "/" + file_name;
        struct stat status;
        if (lstat(shipped.c_str(), &status) == 0)
            return shipped;
    }
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char path[PATH_MAX];
    ssize_t length = readlink(link, path, sizeof path - 1);
    if (length <= 0)
        return file_name;
    return std::string(path, static_cast<size_t>(length));
}

std::string user_path()
{
    const char* directory = nxq_user_dir();
    return directory ? std::string(directory) + "/" + file_name : std::string();
}

// Changes the first pair of the first section of that name; a null value removes the pair.
void set(Store& store, const char* section, const char* key, const char* value)
{
    Section* target = nullptr;
    for (Section& candidate : store) {
        if (candidate.name == section) {
            target = &candidate;
            break;
        }
    }
    if (!target) {
        if (value)
            store.push_back(Section{section, {{key, value}}});
        return;
    }
    for (auto pair = target->pairs.begin(); pair != target->pairs.end(); ++pair) {
        if (pair->first == key) {
            if (value)
                pair->second = value;
            else
                target->pairs.erase(pair);
            return;
        }
    }
    if (value)
        target->pairs.emplace_back(key, value);
}

bool write_store(FILE* file, void* context)
{
    const Store& store = *static_cast<const Store*>(context);
    for (const Section& section : store) {
        if (std::fprintf(file, "[%s]\n", section.name.c_str()) < 0)
            return false;
        for (const auto& pair : section.pairs)
            if (std::fprintf(file, "%s=%s\n", pair.first.c_str(), pair.second.c_str()) < 0)
                return false;
        if (std::fputs("\n", file) == EOF)
            return false;
    }
    return true;
}

int32_t to_int32(const std::string& value)
{
    // long is wider than 32 bits here: saturate as a 32-bit strtol would.
    long number = std::strtol(value.c_str(), nullptr, 10);
    if (number > INT32_MAX)
        return INT32_MAX;
    if (number < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(number);
}

}  // namespace

Snapshot Snapshot::read()
{
    Snapshot snapshot;
    int fd = -1;
    const std::string own = user_path();
    if (!own.empty()) {
        auto damaged_own = [&](const std::string& reason) {
            snapshot._state = FileState::damaged;
            snapshot._players_copy = true;
            snapshot._path = own;
            snapshot._reason = reason;
            return snapshot;
        };
        // A device is not even opened: opening one can have effects of its own.
        struct stat status;
        if (stat(own.c_str(), &status) == 0)
            if (const char* kind = kind_reason(status.st_mode))
                return damaged_own(kind);
        fd = open(own.c_str(), read_flags);
        // Anything but "not there" means the player has a copy that must
        // not be passed over for the shipped one (and later replaced).
        if (fd < 0 && errno != ENOENT)
            return damaged_own("could not be opened (" + system_reason(errno) + ")");
        if (fd >= 0) {
            snapshot._players_copy = true;
            snapshot._path = own;
        }
    }
    if (fd < 0) {
        fd = nxq_open(file_name, read_flags, 0);
        if (fd < 0) {
            // One of the other places holds no file at all: damaged, and said so.
            const std::string refused = nxq_refused_path();
            struct stat status;
            if (refused.empty() || stat(refused.c_str(), &status) != 0 || !kind_reason(status.st_mode))
                return snapshot;
            snapshot._state = FileState::damaged;
            snapshot._path = refused;
            snapshot._reason = kind_reason(status.st_mode);
            return snapshot;
        }
        snapshot._path = path_of(fd);
    }
    std::string bytes;
    const bool whole = read_bounded(fd, bytes, snapshot._reason);
    close(fd);
    if (!whole) {
        snapshot._state = FileState::damaged;
        return snapshot;
    }
    snapshot._state = FileState::loaded;
    snapshot._sections = parse(bytes);
    return snapshot;
}

// A key missing from the first section of a name is looked for in the later ones.
std::optional<std::string> Snapshot::value(const char* section, const char* key) const
{
    if (!key)
        return std::nullopt;
    const char* name = section ? section : default_section;
    for (const Section& candidate : _sections) {
        if (candidate.name != name)
            continue;
        for (const auto& pair : candidate.pairs)
            if (pair.first == key)
                return pair.second;
    }
    return std::nullopt;
}

int32_t Snapshot::get_int(const char* section, const char* key, int32_t fallback) const
{
    std::optional<std::string> found = value(section, key);
    return found ? to_int32(*found) : fallback;
}

std::string size_problem(int32_t width, int32_t height)
{
    const std::string largest = std::to_string(largest_side);
    if (width < smallest_width)
        return "is narrower than the " + std::to_string(smallest_width) + " pixels the menus need";
    if (height < smallest_height)
        return "is lower than the " + std::to_string(smallest_height) + " pixels the menus need";
    if (width > largest_side)
        return "is wider than " + largest + " pixels, more than any display offers";
    if (height > largest_side)
        return "is higher than " + largest + " pixels, more than any display offers";
    return std::string();
}

bool set_aside(std::string& kept, std::string& error)
{
    const std::string path = user_path();
    if (path.empty()) {
        error = "no per-user directory";
        return false;
    }
    const std::string given = nxq_set_aside_file(path, &error);
    if (given.empty())
        return false;
    kept = nxq_aside_name(path, given);
    return true;
}

const char* get_string(const char* section, const char* key, const char* fallback)
{
    static char buffer[value_buffer_size];
    std::optional<std::string> value = Snapshot::read().value(section, key);
    if (!value)
        return fallback;
    size_t length = value->copy(buffer, sizeof buffer - 1);
    buffer[length] = '\0';
    return buffer;
}

int32_t get_int(const char* section, const char* key, int32_t fallback)
{
    return Snapshot::read().get_int(section, key, fallback);
}

bool set_string(const char* section, const char* key, const char* value)
{
    if (!key)
        return false;
    Snapshot old = Snapshot::read();
    // A player's file that can't be read whole is left alone rather than
    // replaced by the one value. A damaged shipped file is only not copied.
    if (old.state() == FileState::damaged && old.players_copy())
        return false;
    Store store = old.sections();
    set(store, section ? section : default_section, key, value);
    return nxq_replace_user_file(file_name, write_store, &store);
}

bool set_int(const char* section, const char* key, int32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(static_cast<uint32_t>(value)));
    return set_string(section, key, text);
}

}  // namespace DisplaySettings
