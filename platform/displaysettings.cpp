#include "platform/displaysettings.h"

#include "platform/nxqutils.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace DisplaySettings {
namespace {

constexpr const char* default_section = "Default";
constexpr size_t value_buffer_size = 1024;

struct Pair {
    std::string key;
    std::string value;
};

struct Section {
    std::string name;
    std::vector<Pair> pairs;
};

// A loaded file: sections in file order, names that repeat kept apart.
using Store = std::vector<Section>;

enum class LoadResult { loaded, missing, unreadable };

// Reads one line of any length without its newline. False at end of file
// before any character.
bool read_line(FILE* file, std::string& line)
{
    line.clear();
    bool got_any = false;
    char chunk[80];
    while (std::fgets(chunk, sizeof chunk, file)) {
        got_any = true;
        size_t length = std::strlen(chunk);
        line.append(chunk, length);
        if (length > 0 && chunk[length - 1] == '\n') {
            line.pop_back();
            break;
        }
    }
    return got_any;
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
    store.back().pairs.push_back(Pair{line.substr(0, equals), line.substr(equals + 1)});
}

// Reads the file through the redirection: the per-user copy first, then the
// data directory's.
LoadResult load(const char* name, Store& store)
{
    store.clear();
    FILE* file = nxq_fopen(name, "r");
    if (!file)
        return LoadResult::missing;
    std::string line;
    while (read_line(file, line)) {
        trim_line(line);
        if (!line.empty())
            parse_line(store, line);
    }
    bool failed = std::ferror(file) != 0;
    std::fclose(file);
    return failed ? LoadResult::unreadable : LoadResult::loaded;
}

// A key missing from the first section of a name is looked for in the later ones.
const std::string* lookup(const Store& store, const char* section, const char* key)
{
    for (const Section& candidate : store) {
        if (candidate.name != section)
            continue;
        for (const Pair& pair : candidate.pairs)
            if (pair.key == key)
                return &pair.value;
    }
    return nullptr;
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
            store.push_back(Section{section, {Pair{key, value}}});
        return;
    }
    for (auto pair = target->pairs.begin(); pair != target->pairs.end(); ++pair) {
        if (pair->key == key) {
            if (value)
                pair->value = value;
            else
                target->pairs.erase(pair);
            return;
        }
    }
    if (value)
        target->pairs.push_back(Pair{key, value});
}

bool write_store(FILE* file, void* context)
{
    const Store& store = *static_cast<const Store*>(context);
    for (const Section& section : store) {
        if (std::fprintf(file, "[%s]\n", section.name.c_str()) < 0)
            return false;
        for (const Pair& pair : section.pairs)
            if (std::fprintf(file, "%s=%s\n", pair.key.c_str(), pair.value.c_str()) < 0)
                return false;
        if (std::fputs("\n", file) == EOF)
            return false;
    }
    return true;
}

// Replaces the per-user file whole; the old file stays when that fails.
bool write(const Store& store, const char* name)
{
    return nxq_replace_user_file(name, write_store, const_cast<Store*>(&store));
}

std::optional<std::string> find_value(const char* section, const char* key)
{
    if (!key)
        return std::nullopt;
    Store store;
    if (load(file_name, store) != LoadResult::loaded)
        return std::nullopt;
    const std::string* value = lookup(store, section ? section : default_section, key);
    if (!value)
        return std::nullopt;
    return *value;
}

}  // namespace

const char* get_string(const char* section, const char* key, const char* fallback)
{
    static char buffer[value_buffer_size];
    std::optional<std::string> value = find_value(section, key);
    if (!value)
        return fallback;
    size_t length = value->copy(buffer, sizeof buffer - 1);
    buffer[length] = '\0';
    return buffer;
}

int32_t get_int(const char* section, const char* key, int32_t fallback)
{
    std::optional<std::string> value = find_value(section, key);
    if (!value)
        return fallback;
    // long is wider than 32 bits here: saturate as a 32-bit strtol would.
    long number = std::strtol(value->c_str(), nullptr, 10);
    if (number > INT32_MAX)
        return INT32_MAX;
    if (number < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(number);
}

bool set_string(const char* section, const char* key, const char* value)
{
    if (!key)
        return false;
    Store store;
    // A file that exists but cannot be read whole is left alone rather than
    // replaced by the one value.
    if (load(file_name, store) == LoadResult::unreadable)
        return false;
    set(store, section ? section : default_section, key, value);
    return write(store, file_name);
}

bool set_int(const char* section, const char* key, int32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(static_cast<uint32_t>(value)));
    return set_string(section, key, text);
}

}  // namespace DisplaySettings
