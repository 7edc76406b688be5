/*
 * Tests an Archive as a window of a data store, given by a start offset and a size. Every read,
 * seek and write is checked against that window. A failure throws range_error with a message
 * naming the archive and leaves the position unchanged. A growable archive extends with seeks and
 * writes, and a sub-archive nests a window in its parent's and shares its store. Further cases
 * cover strings, lines, counted vectors and ResourceDataStore's clipping to its block.
 */
#include "vexlor/archive.h"

#include "vectorstore.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using test::bytes_of;
using test::VectorStore;
using vlx::Archive;

// Byte i holds i, so a value read back shows the store offset it came from.
std::vector<unsigned char> counting_bytes(std::size_t count)
{
    std::vector<unsigned char> bytes(count);
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<unsigned char>(i);
    return bytes;
}

// Returns the range_error message, or a sentinel when the call does not throw; other exceptions
// propagate.
template <class F>
std::string range_message(F&& call)
{
    try {
        call();
    } catch (const std::range_error& error) {
        return error.what();
    }
    return "no range_error";
}

TEST(ArchiveTest, ChecksReadsAgainstTheWindowAndLeavesPositionOnFailure)
{
    struct Case {
        std::uint32_t position;
        std::uint32_t count;
        bool ok;
    };
    // Window of 8 bytes at store offset 2. In the last case, 1 + 0xFFFFFFFF wraps in 32 bits and
    // must still be refused.
    const Case cases[] = {
        {4, 4, true}, {4, 5, false}, {0, 8, true}, {8, 0, true}, {8, 1, false}, {1, 0xFFFFFFFF, false},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> bytes = counting_bytes(16);
        Archive archive("eight", new VectorStore(&bytes), 2, 8, false);
        archive.set_position(c.position, 0);
        unsigned char buffer[8] = {};
        if (c.ok) {
            archive.checked_read(buffer, c.count);
            EXPECT_EQ(archive.position(), c.position + c.count);
            if (c.count > 0) {
                // The first byte read equals its store offset: 2 + position.
                EXPECT_EQ(buffer[0], 2 + c.position) << "reads start at start + position";
            }
        } else {
            EXPECT_EQ(range_message([&] { archive.checked_read(buffer, c.count); }),
                      "Archive::checked_read() Attempt to read past end of archive 'eight'");
            EXPECT_EQ(archive.position(), c.position);
        }
        EXPECT_EQ(archive.size(), 8u);
    }
}

TEST(ArchiveTest, SetPositionFollowsWhenceAndGrowsOnlyGrowableArchives)
{
    struct Case {
        bool growable;
        std::uint32_t offset;
        int whence;
        bool ok;
        std::uint32_t position;
        std::uint32_t size;
    };
    // Every case starts at position 3 of an archive of size 10.
    const Case cases[] = {
        {false, 8, 0, true, 8, 10},         {false, 10, 0, true, 10, 10},
        {false, 11, 0, false, 3, 10},       {false, 2, 2, true, 8, 10},
        {false, 4, 1, true, 7, 10},         {false, 0xFFFFFFFF, 1, true, 2, 10},  // back by one
        {false, 11, 2, false, 3, 10},       {false, 5, 7, true, 5, 10},           // unknown whence: 0
        {true, 100, 0, true, 100, 100},     {true, 20, 1, true, 23, 23},
    };
    // Whence 0 counts from the start, 1 from the current position (3 + 4 = 7, and 0xFFFFFFFF wraps
    // back to 2), and 2 back from the end (10 − 2 = 8). Unknown whence 7 acts as 0. A growable
    // archive's size follows a seek past its end.
    for (const Case& c : cases) {
        std::vector<unsigned char> bytes;
        Archive archive("seek", new VectorStore(&bytes), 0, 10, c.growable);
        archive.set_position(3, 0);
        if (c.ok)
            archive.set_position(c.offset, c.whence);
        else
            EXPECT_EQ(range_message([&] { archive.set_position(c.offset, c.whence); }),
                      "Archive::set_position() Attempt to seek past end of archive 'seek'");
        EXPECT_EQ(archive.position(), c.position) << c.offset << " whence " << c.whence;
        EXPECT_EQ(archive.size(), c.size) << c.offset << " whence " << c.whence;
    }
}

TEST(ArchiveTest, GrowableArchiveExtendsWithWritesAndSeeks)
{
    std::vector<unsigned char> bytes;
    Archive archive("grow", new VectorStore(&bytes), 0, 0, true);
    // Seeking to 100 grows both the size and the store, so bytes 100 onward hold exactly what is
    // written next.
    archive.set_position(100, 0);
    EXPECT_EQ(archive.size(), 100u);
    archive.checked_write("abcd", 4);
    EXPECT_EQ(archive.size(), 104u);
    EXPECT_EQ(archive.position(), 104u);
    EXPECT_EQ(std::string(bytes.begin() + 100, bytes.end()), "abcd");
}

TEST(ArchiveTest, NonGrowableArchiveRefusesWritesPastItsEnd)
{
    std::vector<unsigned char> bytes(8);
    Archive archive("fixed", new VectorStore(&bytes), 0, 8, false);
    archive.checked_write("12345678", 6);
    // 6 + 3 = 9 exceeds 8, so nothing of the write is done: the position stays at 6 and byte 6
    // stays 0.
    EXPECT_EQ(range_message([&] { archive.checked_write("xyz", 3); }),
              "Archive::checked_write() Attempt to write past end of archive 'fixed'");
    EXPECT_EQ(archive.position(), 6u);
    EXPECT_EQ(bytes[6], 0);
}

TEST(ArchiveTest, ShortWriteByTheStoreIsAnErrorNamingTheArchive)
{
    unsigned char block[6] = {};
    // The block holds 6 bytes: the first write fits, and the store takes only 2 bytes of the
    // second.
    Archive archive("save.bin", new vlx::ResourceDataStore(block, sizeof block), 0, 0, true);
    archive.checked_write("abcd", 4);
    try {
        archive.checked_write("efgh", 4);
        FAIL() << "a write that the store cut short was reported as done";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("'save.bin'"), std::string::npos) << error.what();
    }
    EXPECT_EQ(archive.position(), 6u) << "the position still counts what the store took";
}

TEST(ArchiveTest, PlainValuesGoAsTheirRawBytesAndStopAtTheWindow)
{
    std::vector<unsigned char> bytes;
    {
        // out lives in its own scope, so it is gone before in reads the same vector.
        Archive out("plain", new VectorStore(&bytes), 0, 0, true);
        out.write_plain(std::uint8_t(0x11));
        out.write_plain(std::uint32_t(0x44332211));
        out.write_plain(-2.0f);
    }
    // The expected bytes are the 1-byte value, then 0x44332211 low byte first, then −2.0f as 00 00
    // 00 C0.
    const std::vector<unsigned char> expected = {0x11, 0x11, 0x22, 0x33, 0x44, 0x00, 0x00, 0x00, 0xC0};
    EXPECT_EQ(bytes, expected);

    Archive in("plain", new VectorStore(&bytes), 0, std::uint32_t(bytes.size()), false);
    std::uint8_t small = 0;
    std::uint32_t word = 0;
    float number = 0.0f;
    in.read_plain(small);
    in.read_plain(word);
    in.read_plain(number);
    EXPECT_EQ(small, 0x11);
    EXPECT_EQ(word, 0x44332211u);
    EXPECT_EQ(number, -2.0f);
    // A value the window no longer holds is refused, and the value and the position stay.
    in.set_position(7, 0);
    word = 7;
    EXPECT_EQ(range_message([&] { in.read_plain(word); }),
              "Archive::checked_read() Attempt to read past end of archive 'plain'");
    EXPECT_EQ(word, 7u);
    EXPECT_EQ(in.position(), 7u);
}

TEST(ArchiveTest, ShortReadByTheStoreZeroesTheRest)
{
    unsigned char block[4] = {1, 2, 3, 4};
    // The window claims 8 bytes but the store has 4. The read stops at position 4 without
    // throwing, and the rest of the buffer is zeroed.
    Archive archive("short", new vlx::ResourceDataStore(block, sizeof block), 0, 8, false);
    unsigned char buffer[8];
    std::fill(std::begin(buffer), std::end(buffer), 0xAA);
    archive.checked_read(buffer, 8);
    EXPECT_EQ(archive.position(), 4u);
    const unsigned char expected[8] = {1, 2, 3, 4, 0, 0, 0, 0};
    EXPECT_TRUE(std::equal(std::begin(buffer), std::end(buffer), std::begin(expected)));
}

TEST(ArchiveTest, SubArchiveLimits)
{
    struct Case {
        bool parent_growable;
        std::uint32_t start;
        std::uint32_t size;
        bool growable;
        bool ok;
    };
    const Case cases[] = {
        {false, 4, 8, false, true},  {false, 4, 9, false, false}, {false, 0, 12, false, true},
        {false, 12, 0, false, true}, {false, 13, 0, false, false}, {false, 0, 0, true, false},
        {false, 0xFFFFFFFF, 2, false, false},  // would wrap in 32 bits
        {true, 100, 50, false, true}, {true, 4, 0, true, true},
    };
    // The parent window starts at 3 and is 12 long. A sub-window's start + size must stay within
    // 12 unless the parent is growable, and a growable sub needs a growable parent. 0xFFFFFFFF + 2
    // wraps and is refused.
    for (const Case& c : cases) {
        std::vector<unsigned char> bytes = counting_bytes(32);
        Archive parent("parent", new VectorStore(&bytes), 3, 12, c.parent_growable);
        if (!c.ok) {
            EXPECT_EQ(range_message([&] { Archive sub(parent, c.start, c.size, c.growable); }),
                      "Attempt to grow archive beyond limits in archive 'parent'")
                << c.start << "+" << c.size;
            continue;
        }
        Archive sub(parent, c.start, c.size, c.growable);
        EXPECT_EQ(sub.name(), "parent");
        // The sub-archive keeps the parent's name and starts at the parent's start plus its own
        // offset.
        EXPECT_EQ(sub.start(), 3 + c.start);
        EXPECT_EQ(sub.position(), 0u);
    }
}

TEST(ArchiveTest, SubArchiveSharesTheStoreAndReadsItsOwnWindow)
{
    std::vector<unsigned char> bytes = counting_bytes(32);
    auto parent = std::make_unique<Archive>("parent", new VectorStore(&bytes), 2, 20, false);
    Archive sub(*parent, 4, 8, false);
    // After the parent is destroyed, the sub-archive still reads from the shared store.
    parent.reset();  // the store lives on in the sub-archive
    unsigned char value = 0;
    sub.set_position(1, 0);
    sub.checked_read(&value, 1);
    // Store offset 2 + 4 + 1 = 7, which holds 7.
    EXPECT_EQ(value, 7);
    // 9 is past the sub-window's size of 8.
    EXPECT_THROW(sub.set_position(9, 0), std::range_error);
}

TEST(ArchiveTest, ReadStringStopsAfterTheNul)
{
    struct Case {
        std::string bytes;
        bool growable;
        std::string text;
        std::uint32_t position;  // after the read; 0 when it must fail
    };
    std::string long_text(600, 'x');
    const Case cases[] = {
        {std::string("abc\0d", 5), false, "abc", 4},
        {std::string("\0", 1), false, "", 1},
        {long_text + std::string("\0tail", 5), false, long_text, 601},
        {std::string(511, 'y') + std::string("\0", 1), false, std::string(511, 'y'), 512},
        {"abc", false, "", 0},   // no NUL before the end of the window
        {"abc", true, "", 0},    // no NUL before the end of the store
        {std::string(1000, 'z'), false, "", 0},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> bytes = bytes_of(c.bytes);
        Archive archive("text", new VectorStore(&bytes), 0, std::uint32_t(bytes.size()), c.growable);
        std::string text = "unchanged";
        // After a failed read the position is still 0 and text keeps its old value. On success the
        // position is the text length plus the NUL, e.g. 600 + 1 = 601.
        if (c.position == 0) {
            EXPECT_EQ(range_message([&] { archive.read_string(text); }),
                      "Archive::read_string() Unterminated string in archive 'text'");
            EXPECT_EQ(archive.position(), 0u);
            EXPECT_EQ(text, "unchanged");
        } else {
            archive.read_string(text);
            EXPECT_EQ(text, c.text);
            EXPECT_EQ(archive.position(), c.position);
        }
    }
}

TEST(ArchiveTest, ReadStringDoesNotReadPastTheWindow)
{
    // The NUL lies beyond the window: the string must not borrow it.
    std::vector<unsigned char> bytes = bytes_of(std::string("abcdef\0", 7));
    // The window covers only "abcd" of the 7-byte store.
    Archive archive("window", new VectorStore(&bytes), 0, 4, false);
    std::string text;
    EXPECT_THROW(archive.read_string(text), std::range_error);
}

TEST(ArchiveTest, ReadLineDropsOnlyACarriageReturn)
{
    struct Case {
        std::string bytes;
        std::string line;
        std::uint32_t position;
    };
    std::string long_line(700, 'l');
    const Case cases[] = {
        {"abc\r\nnext", "abc", 5},
        {"\nnext", "", 1},
        {"abc\ndef", "abc", 4},  // a bare line feed keeps the last character
        {long_line + "\r\n", long_line, 702},
        {std::string("ab\0cd", 5), "ab", 3},
        {"a\rb\n", "a\rb", 4},
        {"last", "last", 4},  // the end of the data ends the last line
        {"", "", 0},
    };
    // A CR directly before the LF is dropped, but a lone CR is kept. A NUL also ends the line and
    // is consumed ("ab", position 3). With no data, the old line is replaced by an empty one.
    for (const Case& c : cases) {
        std::vector<unsigned char> bytes = bytes_of(c.bytes);
        Archive archive("lines", new VectorStore(&bytes), 0, std::uint32_t(bytes.size()), false);
        std::string line = "old";
        archive.read_line(line);
        EXPECT_EQ(line, c.line) << c.bytes;
        EXPECT_EQ(archive.position(), c.position) << c.bytes;
    }
}

TEST(ArchiveTest, ReadLineWalksAFileOfLines)
{
    std::vector<unsigned char> bytes = bytes_of("one\r\ntwo\nthree");
    Archive archive("lines", new VectorStore(&bytes), 0, std::uint32_t(bytes.size()), false);
    std::vector<std::string> lines;
    // Each read_line must advance the position, and the last line without a newline ends at the
    // size.
    while (archive.position() < archive.size()) {
        std::string line;
        archive.read_line(line);
        lines.push_back(line);
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "three"}));
}

TEST(ArchiveTest, ReadVectorChecksItsCountAgainstTheBytesLeft)
{
    struct Record {
        std::uint16_t a;
        std::uint16_t b;
    };
    // Builds a u32 count followed by room for records of 4 bytes, each byte holding its offset.
    auto stream = [](std::uint32_t count, std::size_t records) {
        std::vector<unsigned char> bytes(4 + records * sizeof(Record));
        std::memcpy(bytes.data(), &count, 4);
        for (std::size_t i = 4; i < bytes.size(); ++i)
            bytes[i] = static_cast<unsigned char>(i);
        return bytes;
    };

    std::vector<unsigned char> good = stream(3, 3);
    std::vector<Record> records;
    test::reader(good)->read(&records);
    ASSERT_EQ(records.size(), 3u);
    // records[2] starts at offset 4 + 8 = 12, so b is bytes 14 and 15, read as 0x0F0E.
    EXPECT_EQ(records[2].b, 0x0F0E);

    std::vector<unsigned char> empty = stream(0, 0);
    records.assign(2, Record{1, 2});
    test::reader(empty)->read(&records);
    EXPECT_EQ(records.size(), 2u) << "a count of 0 leaves the array as it is";

    // 4 records need 16 bytes but only 12 follow. 0x40000000 × 4 wraps to 0 in 32 bits. Every case
    // is refused without consuming the count.
    for (std::uint32_t count : {4u, 0x40000000u, 0xFFFFFFFFu}) {
        std::vector<unsigned char> bad = stream(count, 3);
        auto archive = test::reader(bad);
        records.clear();
        EXPECT_EQ(range_message([&] { archive->read(&records); }),
                  "Archive::read(std::vector<T>*) Invalid vector size in archive 'memory'");
        EXPECT_TRUE(records.empty());
        EXPECT_EQ(archive->position(), 0u);
    }
}

TEST(ResourceDataStoreTest, ClipsToItsBlockAndAnswersZeroWithoutOne)
{
    // A store without a block reads and writes 0 bytes.
    vlx::ResourceDataStore empty;
    char byte = 0;
    EXPECT_EQ(empty.read(0, &byte, 1), 0);
    EXPECT_EQ(empty.write(0, &byte, 1), 0);

    char block[4] = {'a', 'b', 'c', 'd'};
    vlx::ResourceDataStore store;
    store.set_block(block, sizeof block);
    char buffer[8] = {};
    // A read at offset 2 asking for 8 is clipped to the 2 bytes left.
    EXPECT_EQ(store.read(2, buffer, 8), 2);
    EXPECT_EQ(std::string(buffer, 2), "cd");
    EXPECT_EQ(store.read(4, buffer, 1), 0);
    // A write is clipped the same way: only 'x' fits at offset 3.
    EXPECT_EQ(store.write(3, "xyz", 3), 1);
    EXPECT_EQ(block[3], 'x');
    // A huge offset yields 0 rather than wrapping back into the block.
    EXPECT_EQ(store.read(0xFFFFFFFF, buffer, 8), 0);
}

}  // namespace
