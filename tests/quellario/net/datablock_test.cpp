/*
 * Checks the two data blocks used as network buffers: BlobDataBlock owns a buffer that grows in
 * 4096-byte steps up to MAX_SIZE, and FixedDataBlock only views memory it is given. Tests write
 * through write(offset, bytes, length), read back through read, size, capacity and data, and check
 * each returned count. Clipped or refused calls therefore show up as a smaller count, not an
 * error; only the archive test expects an exception.
 */
#include "quellario/net/datablock.h"

#include "vexlor/archive.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <stdexcept>
#include <vector>

namespace {

// Returns the bytes 1, 2, 3 and so on; the uint8_t counter wraps after 255 to 0, so each byte
// holds its index plus one, modulo 256.
std::vector<std::uint8_t> counting_bytes(std::size_t count)
{
    std::vector<std::uint8_t> bytes(count);
    std::iota(bytes.begin(), bytes.end(), std::uint8_t(1));
    return bytes;
}

TEST(BlobDataBlock, GrowsInWholeStepsWhenAWriteEndsPastTheBuffer)
{
    struct Case {
        std::vector<std::int32_t> writes;   // lengths, written front to back
        std::uint32_t size;
        std::size_t capacity;
    };
    // Each row gives the size and capacity expected after its writes. The rows fit one rule: when
    // a write ends past the capacity, the capacity becomes the next multiple of 4096 strictly
    // above that end. So 10000 gives 12288 and 4096 gives 8192, while {8, 4088} ends exactly at
    // 4096 and keeps 4096.
    const Case cases[] = {
        {{}, 0, 0},
        {{1}, 1, 4096},
        {{4095}, 4095, 4096},
        {{4096}, 4096, 8192},
        // A buffer grows only when a write ends past it.
        {{8, 4088}, 4096, 4096},
        {{8, 4088, 1}, 4097, 8192},
        {{8, 4087, 1}, 4096, 4096},
        {{8, 140}, 148, 4096},
        {{10000}, 10000, 12288},
    };
    for (const Case& c : cases) {
        BlobDataBlock block;
        std::uint32_t offset = 0;
        for (std::int32_t length : c.writes) {
            std::vector<std::uint8_t> bytes = counting_bytes(std::size_t(length));
            EXPECT_EQ(block.write(offset, bytes.data(), length), length);
            offset += std::uint32_t(length);
        }
        EXPECT_EQ(block.size(), c.size) << "after " << c.writes.size() << " writes";
        EXPECT_EQ(block.capacity(), c.capacity) << "size " << c.size;
    }
}

TEST(BlobDataBlock, HoldsExactlyTheBytesWrittenAndZeroesTheRest)
{
    BlobDataBlock block;
    const std::uint32_t header[2] = {0x7B4378C7u, 0xFFFFFFFFu};
    // The header words are stored in host byte order, and the expected list assumes low byte
    // first. The length 4 carries the string's terminating zero into byte 11.
    block.write(0, header, sizeof header);
    block.write(8, "abc", 4);
    ASSERT_EQ(block.size(), 12u);
    const std::uint8_t expected[] = {0xC7, 0x78, 0x43, 0x7B, 0xFF, 0xFF, 0xFF, 0xFF, 'a', 'b', 'c', 0};
    EXPECT_EQ(std::vector<std::uint8_t>(block.data(), block.data() + block.size()),
              std::vector<std::uint8_t>(std::begin(expected), std::end(expected)));
    // The grown part of the buffer is zero.
    for (std::size_t i = block.size(); i < block.capacity(); ++i)
        ASSERT_EQ(block.data()[i], 0) << "byte " << i;
}

TEST(BlobDataBlock, ReadsStopAtTheLastByteWritten)
{
    BlobDataBlock block;
    std::vector<std::uint8_t> bytes = counting_bytes(20);
    block.write(0, bytes.data(), 20);

    struct Case {
        std::uint32_t offset;
        std::int32_t length;
        std::int32_t copied;
    };
    // Reads copy at most the bytes between offset and size and return 0 for offsets at or past the
    // size, for zero or negative lengths and for an offset near the 32-bit top; for example {15,
    // 10} copies 5.
    const Case cases[] = {
        {0, 20, 20}, {0, 100, 20}, {15, 10, 5}, {19, 1, 1}, {20, 1, 0}, {4000, 4, 0},
        {0xFFFFFFFFu, 4, 0}, {0, 0, 0}, {0, -5, 0},
    };
    for (const Case& c : cases) {
        // The 0xEE fill reveals any byte written past the returned count; 128 bytes covers the
        // largest length, 100.
        std::vector<std::uint8_t> out(128, 0xEE);
        EXPECT_EQ(block.read(c.offset, out.data(), c.length), c.copied) << c.offset << "+" << c.length;
        for (std::int32_t i = 0; i < c.copied; ++i)
            EXPECT_EQ(out[std::size_t(i)], bytes[c.offset + std::uint32_t(i)]);
        EXPECT_EQ(out[std::size_t(c.copied)], 0xEE) << "nothing copied beyond the count";
    }
}

TEST(BlobDataBlock, RefusesWritesPastItsCapWithoutChangingAnything)
{
    BlobDataBlock block;
    block.write(0, "abcd", 4);
    const std::uint8_t byte = 7;
    // Offsets near the top of the 32-bit range must not wrap into a small size.
    EXPECT_EQ(block.write(0xFFFFFFFFu, &byte, 1), 0);
    // In 32 bits, 0xFFFFFFF0 plus 0x20 is 0x10, so the end must be checked without wrapping.
    EXPECT_EQ(block.write(0xFFFFFFF0u, &byte, 0x20), 0);
    EXPECT_EQ(block.write(std::uint32_t(BlobDataBlock::MAX_SIZE), &byte, 1), 0);
    EXPECT_EQ(block.write(4, &byte, -1), 0);
    EXPECT_EQ(block.size(), 4u);
    // The refused writes leave the first write's single 4096-byte step in place.
    EXPECT_EQ(block.capacity(), 4096u);

    // The last byte under the cap is still accepted.
    EXPECT_EQ(block.write(std::uint32_t(BlobDataBlock::MAX_SIZE - 1), &byte, 1), 1);
    EXPECT_EQ(block.size(), BlobDataBlock::MAX_SIZE);
}

TEST(BlobDataBlock, AnArchiveWritingPastTheCapFails)
{
    vlx::Archive archive("io archive", new BlobDataBlock(), 8, 0, true);
    std::vector<std::uint8_t> chunk(1 << 20, 0x5A);
    // The loop writes 17 MiB in 1 MiB chunks, and a runtime_error must leave checked_write before
    // the last chunk lands.
    EXPECT_THROW(
        {
            for (int i = 0; i < 17; ++i)
                archive.checked_write(chunk.data(), std::uint32_t(chunk.size()));
        },
        std::runtime_error);
}

TEST(BlobDataBlock, AnExactReservationHoldsAKnownSizeWithoutAStep)
{
    BlobDataBlock block;
    // reserve_exact gives an empty block exactly the requested capacity, with no rounding to a
    // step, and leaves the size at 0.
    block.reserve_exact(12);
    EXPECT_EQ(block.capacity(), 12u);
    EXPECT_EQ(block.size(), 0u);
    std::vector<std::uint8_t> bytes = counting_bytes(12);
    EXPECT_EQ(block.write(0, bytes.data(), 12), 12);
    EXPECT_EQ(block.capacity(), 12u);
    EXPECT_EQ(std::vector<std::uint8_t>(block.data(), block.data() + block.size()), bytes);
    // A write one byte past the exact capacity falls back to step growth, to 4096, and keeps the
    // twelve earlier bytes, as data()[11] shows.
    EXPECT_EQ(block.write(12, bytes.data(), 1), 1);
    EXPECT_EQ(block.capacity(), 4096u);
    EXPECT_EQ(block.data()[12], 1);
    EXPECT_EQ(block.data()[11], 12);

    block.reserve_exact(100000);   // only an empty block is sized
    EXPECT_EQ(block.capacity(), 4096u);
}

TEST(FixedDataBlock, ViewsMemoryWithClippedReadsAndWrites)
{
    std::uint8_t memory[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    {
        // The void* constructor makes a writable view, and data() returns the caller's own
        // address.
        FixedDataBlock view(static_cast<void*>(memory), 8);
        EXPECT_EQ(view.data(), memory);
        EXPECT_EQ(view.size(), 8u);

        std::uint8_t out[8] = {};
        // Reads and writes past the view's end are clipped, not refused: 8 bytes asked for at
        // offset 6 give 2.
        EXPECT_EQ(view.read(6, out, 8), 2);
        EXPECT_EQ(out[0], 7);
        EXPECT_EQ(out[1], 8);
        EXPECT_EQ(view.read(8, out, 1), 0);

        const std::uint8_t in[4] = {0xA, 0xB, 0xC, 0xD};
        EXPECT_EQ(view.write(6, in, 4), 2);
        EXPECT_EQ(memory[6], 0xA);
        EXPECT_EQ(memory[7], 0xB);
    }
    // Destroying the view left the memory alone.
    EXPECT_EQ(memory[0], 1);
}

TEST(FixedDataBlock, AReadOnlyViewRefusesWrites)
{
    const std::uint8_t memory[4] = {1, 2, 3, 4};
    // A const void* makes the view read-only: write returns 0 and leaves the memory as it was,
    // while reads work as in the writable view.
    FixedDataBlock view(static_cast<const void*>(memory), 4);
    const std::uint8_t in = 9;
    EXPECT_EQ(view.write(0, &in, 1), 0);
    EXPECT_EQ(memory[0], 1);
    std::uint8_t out[4] = {};
    EXPECT_EQ(view.read(0, out, 4), 4);
    EXPECT_EQ(out[3], 4);
}

}  // namespace
