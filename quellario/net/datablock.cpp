/*
 * Implements the two byte stores: a growable owned buffer and a view over memory held elsewhere.
 * Both clip their reads through clip, so a read never copies past the bytes written or the view's
 * length. The growable store's writes extend its buffer up to MAX_SIZE, while the view clips its
 * writes like its reads.
 */
#include "quellario/net/datablock.h"

#include <algorithm>
#include <cstring>

namespace {

// The count of bytes a read of length at offset may copy from a store of size.
std::uint32_t clip(std::uint64_t size, std::uint32_t offset, std::int32_t length)
{
    // Example: size 10, offset 8, length 5 gives min(5, 2) = 2; offset 10 or length 0 gives 0.
    if (length <= 0 || offset >= size)
        return 0;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t(length), size - offset));
}

}  // namespace

std::int32_t BlobDataBlock::write(std::uint32_t offset, const void* bytes, std::int32_t length)
{
    if (length <= 0)
        return 0;
    // Summed in 64 bits so an offset near the 32-bit limit cannot wrap below the cap check.
    const std::uint64_t need = std::uint64_t(offset) + std::uint64_t(length);
    if (need > MAX_SIZE)
        return 0;
    if (need > _buffer.size())
        _buffer.resize((need / GROWTH_STEP) * GROWTH_STEP + GROWTH_STEP, 0);
    std::memcpy(_buffer.data() + offset, bytes, std::size_t(length));
    // A write behind the end leaves zero bytes in the gap, and size() jumps to the write's end.
    _total = std::max(_total, need);
    return length;
}

void BlobDataBlock::reserve_exact(std::uint32_t length)
{
    if (_buffer.empty() && length <= MAX_SIZE)
        _buffer.resize(length, 0);
}

std::int32_t BlobDataBlock::read(std::uint32_t offset, void* destination, std::int32_t length)
{
    const std::uint32_t count = clip(_total, offset, length);
    if (count > 0)
        std::memcpy(destination, _buffer.data() + offset, count);
    return static_cast<std::int32_t>(count);
}

FixedDataBlock::FixedDataBlock(void* bytes, std::uint32_t length)
    : _bytes(static_cast<std::uint8_t*>(bytes)), _length(bytes ? length : 0), _writable(true)
{
}

FixedDataBlock::FixedDataBlock(const void* bytes, std::uint32_t length)
    : _bytes(static_cast<std::uint8_t*>(const_cast<void*>(bytes))), _length(bytes ? length : 0), _writable(false)
{
}

std::int32_t FixedDataBlock::write(std::uint32_t offset, const void* bytes, std::int32_t length)
{
    if (!_writable)
        return 0;
    const std::uint32_t count = clip(_length, offset, length);
    if (count > 0)
        std::memcpy(_bytes + offset, bytes, count);
    return static_cast<std::int32_t>(count);
}

std::int32_t FixedDataBlock::read(std::uint32_t offset, void* destination, std::int32_t length)
{
    const std::uint32_t count = clip(_length, offset, length);
    if (count > 0)
        std::memcpy(destination, _bytes + offset, count);
    return static_cast<std::int32_t>(count);
}
