/*
 * Implements the two byte stores. The file store loops over the platform's partial reads and
 * writes and serves small reads from a 64 KiB read-ahead copy. The memory store clips the range to
 * its caller-owned block before copying in or out. Both answer the count of bytes moved, which is
 * 0 for a missing handle or block, a non-positive length, or an offset past the end.
 */
#include "vexlor/datastore.h"

#include <algorithm>
#include <cstring>

namespace vlx {

DataStore::~DataStore() = default;

// The open's result is stored as is. A failed open leaves _handle null, and every later read or
// write answers 0.
FileDataStore::FileDataStore(const char* path, std::uint32_t creation, std::uint32_t access,
                             std::uint32_t share_mode)
    : _handle(open_file(path, access, share_mode, nullptr, creation))
{
}

FileDataStore::~FileDataStore()
{
    if (_handle) {
        if (_written)
            flush_file(_handle);
        close_file(_handle);
    }
}

// The platform layer moves what one system call moves; a store answers for
// the whole length, so both loop until done, the end of the file or an error.
std::int32_t FileDataStore::write(std::uint32_t offset, const void* bytes, std::int32_t length)
{
    // Dropped first, even when the write then fails, so no later read can serve bytes this write
    // may have changed.
    _ahead.clear();
    if (!_handle || length <= 0 || seek_file(_handle, offset, nullptr, FILE_SEEK_BEGIN) < 0)
        return 0;
    auto source = static_cast<const unsigned char*>(bytes);
    std::int32_t total = 0;
    while (total < length) {
        std::uint32_t written = 0;
        // A success that moves zero bytes would repeat forever, so it ends the loop like a
        // failure.
        if (!write_file(_handle, source + total, std::uint32_t(length - total), &written) || written == 0)
            break;
        total += static_cast<std::int32_t>(written);
        _written = true;
    }
    return total;
}

std::int32_t FileDataStore::read(std::uint32_t offset, void* destination, std::int32_t length)
{
    if (!_handle || length <= 0)
        return 0;
    auto target = static_cast<unsigned char*>(destination);
    // Requests of 64 KiB or more bypass the read-ahead copy and leave it as it was.
    if (std::uint32_t(length) >= READ_AHEAD)
        return read_file_at(offset, target, length);
    std::uint64_t ahead_end = std::uint64_t(_ahead_offset) + _ahead.size();
    // Refills when the request starts before the cached bytes or runs past them. Example: with
    // 65536 bytes cached from 1000, offset 1200 length 100 is served without a seek, but offset
    // 66500 length 100 refills from 66500.
    if (offset < _ahead_offset || std::uint64_t(offset) + std::uint64_t(length) > ahead_end) {
        _ahead.resize(READ_AHEAD);
        std::int32_t got = read_file_at(offset, _ahead.data(), std::int32_t(READ_AHEAD));
        // Shrinks to what was actually read, so near the file's end the cache is shorter than 64
        // KiB and later checks use that real end.
        _ahead.resize(std::size_t(got));
        _ahead_offset = offset;
        ahead_end = std::uint64_t(offset) + _ahead.size();
    }
    // An offset at or past the cached end, where the file ran out, gives 0.
    std::uint64_t available = offset < ahead_end ? ahead_end - offset : 0;
    auto count = static_cast<std::int32_t>(std::min<std::uint64_t>(available, std::uint64_t(length)));
    if (count > 0)
        std::memcpy(target, _ahead.data() + (offset - _ahead_offset), std::size_t(count));
    return count;
}

std::int32_t FileDataStore::read_file_at(std::uint32_t offset, unsigned char* destination, std::int32_t length)
{
    // Seeks once, then keeps reading from there until length bytes have arrived or read_file
    // fails.
    if (seek_file(_handle, offset, nullptr, FILE_SEEK_BEGIN) < 0)
        return 0;
    std::int32_t total = 0;
    while (total < length) {
        std::uint32_t got = 0;
        if (!read_file(_handle, destination + total, std::uint32_t(length - total), &got))
            break;
        total += static_cast<std::int32_t>(got);
    }
    return total;
}

void ResourceDataStore::set_block(void* block, std::uint32_t size)
{
    _block = static_cast<unsigned char*>(block);
    // A null block forces the size to 0, so clip rejects every offset.
    _size = block ? size : 0;
}

namespace {

// The part of [offset, offset + length) that lies inside a block of size bytes.
std::int32_t clip(std::uint32_t offset, std::int32_t length, std::uint32_t size)
{
    if (length <= 0 || offset >= size)
        return 0;
    // Example: size 100, offset 90 and length 20 give 10.
    return static_cast<std::int32_t>(std::min<std::uint64_t>(std::uint64_t(length), size - offset));
}

}  // namespace

std::int32_t ResourceDataStore::write(std::uint32_t offset, const void* bytes, std::int32_t length)
{
    std::int32_t count = _block ? clip(offset, length, _size) : 0;
    if (count > 0)
        std::memcpy(_block + offset, bytes, std::size_t(count));
    return count;
}

std::int32_t ResourceDataStore::read(std::uint32_t offset, void* destination, std::int32_t length)
{
    std::int32_t count = _block ? clip(offset, length, _size) : 0;
    if (count > 0)
        std::memcpy(destination, _block + offset, std::size_t(count));
    return count;
}

}  // namespace vlx
