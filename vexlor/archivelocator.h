#pragma once
// Locators turn a file name into an open Archive: FileArchiveLocator below a
// directory of the data or per-user tree, PackArchiveLocator inside one pack
// file. Directories and names use the backslash as separator.
//
// Names may come from object streams, so a name that is absolute or holds a
// ".." component is refused: a stream must not reach files outside the
// game's directories.

#include "vexlor/archive.h"
#include "vexlor/countedhandle.h"
#include "vexlor/datastore.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace vlx {

// Rewrites a name in place for the file system: space, '&', '(', ')' and '+'
// become '_'; Latin-1 A with ring or umlaut becomes 'A', O with umlaut 'O',
// and their lower-case forms 'a' and 'o'; other bytes stay. Throws
// std::runtime_error for a name that is_safe_file_name refuses.
void to_file_name(std::string& name);

// False for an absolute name ("/x", "\x", "C:x") and for a name with a ".."
// component between separators ('/' or '\').
bool is_safe_file_name(const std::string& name);

class ArchiveLocator {
public:
    virtual ~ArchiveLocator() = 0;
    virtual bool exists(const std::string& name) = 0;
    // A new archive owned by the caller, or null when the file is missing
    // (PackArchiveLocator throws instead).
    virtual std::unique_ptr<Archive> find(const std::string& name) = 0;
    virtual void set_path(const std::string& directory) = 0;

protected:
    ArchiveLocator() = default;
    ArchiveLocator(const ArchiveLocator&) = default;
    ArchiveLocator& operator=(const ArchiveLocator&) = default;
};

// Files below one directory; usually made on the stack for a few files.
class FileArchiveLocator : public ArchiveLocator {
public:
    explicit FileArchiveLocator(const std::string& directory = std::string());

    // Whether a directory search below the data directory for base + name
    // (case-blind, wildcards allowed) finds at least one entry. False for an
    // unsafe name.
    bool exists(const std::string& name) override;
    // Opens base + to_file_name(name) read-only; a non-growable archive over
    // the whole file, named with the file's real path (file_path; base +
    // the converted name with slashes when that is unknown). Null when the file can't
    // be opened (the platform layer logs it), is over 4 GB or the name is
    // unsafe.
    std::unique_ptr<Archive> find(const std::string& name) override;
    // base = directory, with a backslash appended when it is not empty and
    // does not end in one.
    void set_path(const std::string& directory) override;

    const std::string& base() const { return _base; }

private:
    std::string _base;
};

// Entries of one pack file, looked up by upper-cased name. The pack's store is
// shared by the locator and every archive it made, and deleted with the last.
//
// Pack file (little-endian): entry count N (int32), then N entries back to
// back, each its name with a NUL, its offset from the start of the file
// (int32) and its size (int32). The directory is checked on reading: the
// count against the bytes there, every name terminated within the file, every
// entry's data inside the file.
class PackArchiveLocator : public ArchiveLocator {
public:
    struct Entry {
        std::int32_t offset;
        std::int32_t size;
    };

    PackArchiveLocator() = default;
    // set_pack_file(pack_path), then set_path(directory).
    PackArchiveLocator(const std::string& pack_path, const std::string& directory);

    // Opens the pack read-only and reads its directory; a later entry of the
    // same name replaces an earlier one. Throws std::runtime_error
    // "PackArchiveLocator::set_pack_file() cannot open pack file<path>", or a
    // std::runtime_error/std::range_error naming the pack for a damaged
    // directory; after a failure the locator holds no pack.
    void set_pack_file(const std::string& path);

    bool exists(const std::string& name) override;
    // A non-growable archive over the entry base + name (upper-cased), named
    // with the name. A missing entry throws std::runtime_error
    // "PachArchiveLocator::find() cannot find <name>".
    std::unique_ptr<Archive> find(const std::string& name) override;
    // base = directory + one backslash (also when it ends in one already);
    // empty for an empty directory.
    void set_path(const std::string& directory) override;

    const std::string& base() const { return _base; }
    const std::map<std::string, Entry>& directory() const { return _directory; }

private:
    std::string _base;
    CountedHandle<DataStore> _store;
    std::map<std::string, Entry> _directory;
};

}  // namespace vlx
