#pragma once
// Memory byte stores for network messages. Archives read and write message
// payloads on them: a BlobDataBlock holds every message built for sending and
// every received message while it waits in an IoInterface queue; a
// FixedDataBlock lends a received payload to IoInterface::enqueue_incoming
// without a copy. Created with new, deleted through the virtual destructor
// (an Archive that shares a block deletes it with its last reference).
// Not locked: one thread at a time.

#include "vexlor/datastore.h"

#include <cstdint>
#include <vector>

class DataBlock : public vlx::DataStore {
public:
    // The first byte; valid until the next write.
    virtual const std::uint8_t* data() const = 0;
    // The number of bytes the block holds.
    virtual std::uint32_t size() const = 0;
};

// A growable block, written front to back (envelope, then payload). When a
// write ends past the buffer, the buffer grows to the smallest multiple of
// 4096 strictly above that end (one step per few-kilobyte message); new bytes
// are zero. Sizes are counted in
// 64 bits and capped at MAX_SIZE: a write that would end past the cap, or
// with a negative length, writes nothing and answers 0 (an archive turns
// that into std::runtime_error).
class BlobDataBlock : public DataBlock {
public:
    static constexpr std::uint32_t GROWTH_STEP = 4096;
    static constexpr std::uint64_t MAX_SIZE = std::uint64_t(16) << 20;   // 16 MiB

    BlobDataBlock() = default;

    std::int32_t write(std::uint32_t offset, const void* bytes, std::int32_t length) override;
    // Clipped at size(): bytes at or past the end are not copied (0 when
    // offset is at or past the end).
    std::int32_t read(std::uint32_t offset, void* destination, std::int32_t length) override;

    // Sizes an empty buffer to exactly length bytes (at most MAX_SIZE), for a
    // block whose final size is known, such as a received message waiting in
    // a queue; writes beyond it grow in steps as usual.
    void reserve_exact(std::uint32_t length);

    const std::uint8_t* data() const override { return _buffer.data(); }
    // The furthest byte written so far (for front-to-back writes, the sum of
    // their lengths).
    std::uint32_t size() const override { return static_cast<std::uint32_t>(_total); }
    // The buffer's length: 0, a multiple of GROWTH_STEP above size(), or the
    // length given to reserve_exact.
    std::size_t capacity() const { return _buffer.size(); }

private:
    std::vector<std::uint8_t> _buffer;
    std::uint64_t _total = 0;
};

// A view onto memory the block does not own (a received message that its
// owner releases after the call). Reads and writes are clipped to the view;
// a view made from const memory refuses writes (answers 0). Destroying the
// view leaves the memory alone.
class FixedDataBlock : public DataBlock {
public:
    FixedDataBlock(void* bytes, std::uint32_t length);
    FixedDataBlock(const void* bytes, std::uint32_t length);

    std::int32_t write(std::uint32_t offset, const void* bytes, std::int32_t length) override;
    std::int32_t read(std::uint32_t offset, void* destination, std::int32_t length) override;

    const std::uint8_t* data() const override { return _bytes; }
    std::uint32_t size() const override { return _length; }

private:
    std::uint8_t* _bytes;
    std::uint32_t _length;
    bool _writable;
};
