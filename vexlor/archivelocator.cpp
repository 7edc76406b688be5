/*
 * Checks and rewrites file names and implements the two locators. FileArchiveLocator refuses a
 * name that is_safe_file_name rejects, converts the rest with to_file_name and opens base plus
 * that name as a read-only file inside an Archive that owns its store. PackArchiveLocator reads a
 * pack's directory once, in set_pack_file, into a map keyed by upper-cased names; find then hands
 * out windows onto the one shared store, looked up as base plus name. A new set_pack_file drops
 * the old directory, but archives already made keep the old store through their shared handles.
 */
#include "vexlor/archivelocator.h"

#include "vexlor/debugstream.h"

#include <algorithm>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace vlx {

namespace {

// Used by set_pack_file to refuse an entry count that could not fit in the bytes left, before any
// entry is read.
constexpr std::uint32_t MIN_PACK_ENTRY = 1 + 4 + 4;  // an empty name's NUL, offset, size

bool is_separator(char c)
{
    return c == '/' || c == '\\';
}

std::string upper_case(std::string text)
{
    for (char& c : text) {
        // Only ASCII letters change; bytes above 0x7F, Latin-1 letters included, stay as they are.
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    }
    return text;
}

void log_refusal(const std::string& name)
{
    // Holds the log buffer's lock while the whole line is written.
    std::lock_guard<BasicDebugBuf<char>> hold(*log_stream.rdbuf());
    log_stream << "ERROR: refused file name " << name << std::endl;
}

}  // namespace

bool is_safe_file_name(const std::string& name)
{
    // An empty name has no root and no component, so it passes.
    if (name.empty())
        return true;
    if (is_separator(name[0]))
        return false;
    // Only an ASCII letter followed by a colon counts as a drive, so "C:x" is refused while "1:x"
    // passes.
    bool letter = (name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z');
    if (name.size() >= 2 && letter && name[1] == ':')
        return false;
    std::size_t start = 0;
    // Walks each component between separators, including an empty one after a trailing separator.
    // For "a\..\b" the components are "a", ".." and "b", and the second refuses the name; "..x" or
    // "..." passes, since only an exact ".." matches.
    while (start <= name.size()) {
        std::size_t end = start;
        while (end < name.size() && !is_separator(name[end]))
            ++end;
        if (name.compare(start, end - start, "..") == 0)
            return false;
        start = end + 1;
    }
    return true;
}

void to_file_name(std::string& name)
{
    if (!is_safe_file_name(name))
        throw std::runtime_error("to_file_name() refused unsafe file name '" + name + "'");
    for (char& c : name) {
        // Switching on the unsigned byte lets the cases above 0x7F match whether char is signed or
        // not.
        switch (static_cast<unsigned char>(c)) {
        case ' ':
        case '&':
        case '(':
        case ')':
        case '+':
            c = '_';
            break;
        case 0xC4:  // A with umlaut
        case 0xC5:  // A with ring
            c = 'A';
            break;
        case 0xD6:  // O with umlaut
            c = 'O';
            break;
        case 0xE4:
        case 0xE5:
            c = 'a';
            break;
        case 0xF6:
            c = 'o';
            break;
        default:
            break;
        }
    }
}

ArchiveLocator::~ArchiveLocator() = default;

FileArchiveLocator::FileArchiveLocator(const std::string& directory)
{
    set_path(directory);
}

void FileArchiveLocator::set_path(const std::string& directory)
{
    _base = directory;
    if (!_base.empty() && _base.back() != '\\')
        _base += '\\';
}

bool FileArchiveLocator::exists(const std::string& name)
{
    // A refused name is logged and answered false rather than thrown.
    if (!is_safe_file_name(name)) {
        log_refusal(name);
        return false;
    }
    FindData found;
    // The search gets the name as given, without to_file_name; an open search handle means at
    // least one match, and it is closed at once.
    SearchHandle* search = find_first_file((_base + name).c_str(), &found);
    if (!search)
        return false;
    find_close(search);
    return true;
}

std::unique_ptr<Archive> FileArchiveLocator::find(const std::string& name)
{
    if (!is_safe_file_name(name)) {
        log_refusal(name);
        return nullptr;
    }
    std::string file = name;
    // Cannot throw here, since the name has already passed is_safe_file_name.
    to_file_name(file);
    // The unique_ptr owns the store until release hands it to the Archive, so each early return
    // below deletes it.
    auto store = std::make_unique<FileDataStore>((_base + file).c_str(), FILE_OPEN_EXISTING, FILE_ACCESS_READ_ONLY,
                                                 FILE_SHARE_READ);
    if (!store->handle())
        return nullptr;
    std::int64_t size = file_size(store->handle(), nullptr);
    // A failed size, or one that does not fit the archive's 32-bit window, gives null rather than
    // a truncated archive.
    if (size < 0 || size > std::numeric_limits<std::uint32_t>::max())
        return nullptr;
    // Named by the file's real path, so that an error names the file a
    // player can look for (reads may come from the per-user directory or
    // the data directory, in another case than asked for).
    std::string path = file_path(store->handle());
    if (path.empty()) {
        path = _base + file;
        // Only the fallback is rewritten with forward slashes; a path from file_path is used as it
        // is.
        std::replace(path.begin(), path.end(), '\\', '/');
    }
    return std::make_unique<Archive>(path, store.release(), 0, std::uint32_t(size), false);
}

PackArchiveLocator::PackArchiveLocator(const std::string& pack_path, const std::string& directory)
{
    set_pack_file(pack_path);
    set_path(directory);
}

void PackArchiveLocator::set_path(const std::string& directory)
{
    _base = directory.empty() ? std::string() : directory + '\\';
}

void PackArchiveLocator::set_pack_file(const std::string& path)
{
    // Cleared first so that any throw below leaves no pack behind; the old store lives on in
    // archives that still share it.
    _directory.clear();
    _store.reset();
    auto* file = new FileDataStore(path.c_str(), FILE_OPEN_EXISTING, FILE_ACCESS_READ_ONLY, FILE_SHARE_READ);
    // Wrapped at once so that the throws below delete the store.
    CountedHandle<DataStore> store(file);
    if (!file->handle())
        throw std::runtime_error("PackArchiveLocator::set_pack_file() cannot open pack file" + path);
    std::int64_t file_length = file_size(file->handle(), nullptr);
    if (file_length < 0 || file_length > std::numeric_limits<std::uint32_t>::max())
        throw std::runtime_error("PackArchiveLocator::set_pack_file() cannot read the size of pack file " + path);

    Archive archive(path, store, 0, std::uint32_t(file_length), false);
    std::int32_t count = 0;
    archive.checked_read(&count, sizeof count);
    // A count needing more bytes than remain is refused before reading. For a 100-byte pack, 96
    // bytes remain after the count, so 11 entries (99 bytes) fail. The product is formed in 64
    // bits so that a huge count cannot wrap.
    if (count < 0 || std::uint64_t(count) * MIN_PACK_ENTRY > archive.remaining())
        throw std::range_error("PackArchiveLocator::set_pack_file() invalid entry count in pack file " + path);
    std::map<std::string, Entry> entries;
    for (std::int32_t i = 0; i < count; ++i) {
        std::string name;
        Entry entry{};
        // read_string throws std::range_error when no NUL comes before the end of the pack;
        // checked_read does the same when offset or size runs past it.
        archive.read_string(name);
        archive.checked_read(&entry.offset, sizeof entry.offset);
        archive.checked_read(&entry.size, sizeof entry.size);
        // The end is summed in 64 bits, so an offset and a size of 2,000,000,000 each exceed the
        // file length instead of wrapping negative.
        if (entry.offset < 0 || entry.size < 0 || std::int64_t(entry.offset) + entry.size > file_length)
            throw std::range_error("PackArchiveLocator::set_pack_file() entry '" + name +
                                   "' lies outside pack file " + path);
        // Names that differ only in ASCII case share a key, so the later one replaces the earlier.
        entries[upper_case(name)] = entry;
    }
    // Only a fully read and checked directory is installed.
    _store = std::move(store);
    _directory = std::move(entries);
}

bool PackArchiveLocator::exists(const std::string& name)
{
    // Built the same way as the keys; '/' is not turned into '\', so the two separators do not
    // match each other.
    return _directory.count(upper_case(_base + name)) != 0;
}

std::unique_ptr<Archive> PackArchiveLocator::find(const std::string& name)
{
    auto found = _directory.find(upper_case(_base + name));
    if (found == _directory.end())
        throw std::runtime_error("PachArchiveLocator::find() cannot find " + name);
    const Entry& entry = found->second;
    // The archive shares the pack's store through a copy of the handle. The offset and size were
    // checked to be non-negative and inside the file, so the casts keep their values.
    return std::make_unique<Archive>(name, _store, std::uint32_t(entry.offset), std::uint32_t(entry.size), false);
}

}  // namespace vlx
