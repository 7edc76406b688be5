#pragma once
// Byte stores under archives: a file through the platform layer, or a memory
// block supplied by its owner. Several archives may share one store through a
// CountedHandle; the store is deleted with the last of them.

#include "vexlor/platform.h"

#include <cstdint>
#include <vector>

namespace vlx {

class DataStore {
public:
    virtual ~DataStore() = 0;
    // Both answer the number of bytes moved: fewer than length (possibly 0)
    // when the store ends or fails. Offsets are absolute within the store.
    virtual std::int32_t write(std::uint32_t offset, const void* bytes, std::int32_t length) = 0;
    virtual std::int32_t read(std::uint32_t offset, void* destination, std::int32_t length) = 0;

protected:
    DataStore() = default;
    DataStore(const DataStore&) = delete;
    DataStore& operator=(const DataStore&) = delete;
};

// Access bits a file store is opened with for reading (the read bit and the
// other bits the engine has always passed along with it).
constexpr std::uint32_t FILE_ACCESS_READ_ONLY = 0x14380;
constexpr std::uint32_t FILE_SHARE_READ = 1;

// A file opened with open_file; handle() is null when the open failed, which
// callers test right after construction. The destructor flushes what was
// written to disk and closes the file (a file only read has nothing to flush,
// and forcing it to disk anyway costs every load a sync). Small reads are served from a read-ahead block (streams
// are read in many small pieces); any write drops it.
class FileDataStore : public DataStore {
public:
    FileDataStore(const char* path, std::uint32_t creation, std::uint32_t access, std::uint32_t share_mode);
    ~FileDataStore() override;

    std::int32_t write(std::uint32_t offset, const void* bytes, std::int32_t length) override;
    std::int32_t read(std::uint32_t offset, void* destination, std::int32_t length) override;

    FileHandle* handle() const { return _handle; }

private:
    static constexpr std::uint32_t READ_AHEAD = 64 * 1024;

    std::int32_t read_file_at(std::uint32_t offset, unsigned char* destination, std::int32_t length);

    FileHandle* _handle;
    std::vector<unsigned char> _ahead;  // the file's bytes from _ahead_offset on
    std::uint32_t _ahead_offset = 0;
    bool _written = false;   // a write reached the file
};

// A store over a memory block that its owner keeps alive; the store never
// frees it. Reads and writes are clipped to the block's size; with no block
// set (the state after construction) both answer 0.
class ResourceDataStore : public DataStore {
public:
    ResourceDataStore() = default;
    ResourceDataStore(void* block, std::uint32_t size) : _block(static_cast<unsigned char*>(block)), _size(size) {}

    void set_block(void* block, std::uint32_t size);
    void* block() const { return _block; }
    std::uint32_t size() const { return _size; }

    std::int32_t write(std::uint32_t offset, const void* bytes, std::int32_t length) override;
    std::int32_t read(std::uint32_t offset, void* destination, std::int32_t length) override;

private:
    unsigned char* _block = nullptr;
    std::uint32_t _size = 0;
};

}  // namespace vlx
