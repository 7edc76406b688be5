/*
 * Tests FileDataStore reads and writes at absolute offsets, its read-ahead, its behaviour when the
 * file is missing, when a store may fsync, and how an Archive owns the store. The program replaces
 * fsync with its own C-linkage definition, which counts each call and then forwards it to the next
 * definition found by dlsym. open_descriptors counts the entries of /proc/self/fd, and the tests
 * compare that count before and after to see whether a file is still open. Files are placed
 * through the fixture's user() and data() directories.
 */
#include "vexlor/archive.h"
#include "vexlor/datastore.h"

#include "gamefixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <dirent.h>
#include <dlfcn.h>
#include <stdexcept>

// Every fsync of this program is counted, then made as usual: a sync is seen
// nowhere else (a file's contents and times are the same without it).
std::atomic<int> datastore_fsync_calls{0};

// A definition with C linkage in the program is found before the C library's, so every fsync call
// in the process lands here. RTLD_NEXT then finds the following definition in lookup order. The
// function-local static performs that lookup only once.
extern "C" int fsync(int fd)
{
    ++datastore_fsync_calls;
    using Fsync = int (*)(int);
    static const auto next = reinterpret_cast<Fsync>(dlsym(RTLD_NEXT, "fsync"));
    return next(fd);
}

namespace {

using vlx::Archive;
using vlx::FileDataStore;

// The count includes "." and "..", as well as the descriptor opendir itself uses, so it is never
// the number of open files. Only differences between two counts are meaningful. If the directory
// cannot be opened, the function returns 0.
int open_descriptors()
{
    int count = 0;
    DIR* directory = opendir("/proc/self/fd");
    while (directory && readdir(directory))
        ++count;
    if (directory)
        closedir(directory);
    return count;
}

class FileDataStoreTest : public test::GameFixture {};

TEST_F(FileDataStoreTest, WritesAndReadsAtAbsoluteOffsets)
{
    {
        FileDataStore store("store.bin", vlx::FILE_CREATE_OR_OPEN, vlx::FILE_ACCESS_READ | vlx::FILE_ACCESS_WRITE, 0);
        ASSERT_NE(store.handle(), nullptr);
        // The write at offset 4 comes before the one at 0, so the file grows to 8 bytes and the
        // bytes before offset 4 are filled in afterwards.
        EXPECT_EQ(store.write(4, "wxyz", 4), 4);
        EXPECT_EQ(store.write(0, "abcd", 4), 4);
        char buffer[16] = {};
        // Offset 2 in an 8-byte file leaves 6 bytes, so a request for 16 returns 6.
        EXPECT_EQ(store.read(2, buffer, 16), 6) << "a read past the end answers what was there";
        EXPECT_EQ(std::string(buffer, 6), "cdwxyz");
        EXPECT_EQ(store.read(8, buffer, 4), 0);
    }
    EXPECT_EQ(test::read_file(user("store.bin")), "abcdwxyz");
}

TEST_F(FileDataStoreTest, ReadAheadNeverServesStaleOrMisplacedBytes)
{
    // A period of 23 does not divide the power-of-two offsets used below, so bytes read from the
    // wrong place would differ from the expected ones.
    std::string content(200000, '\0');
    for (std::size_t i = 0; i < content.size(); ++i)
        content[i] = char('a' + i % 23);
    test::write_file(user("big.bin"), content);
    FileDataStore store("big.bin", vlx::FILE_OPEN_EXISTING, vlx::FILE_ACCESS_READ | vlx::FILE_ACCESS_WRITE, 0);
    ASSERT_NE(store.handle(), nullptr);
    // Small reads here and there, across block ends and the end of the file.
    for (std::uint32_t offset : {0u, 10u, 65530u, 65536u, 131070u, 5u, 199990u}) {
        char buffer[16] = {};
        std::int32_t got = store.read(offset, buffer, 16);
        // For example, offset 199990 in a 200000-byte file gives min(16, 10) = 10 bytes.
        std::size_t expected = std::min<std::size_t>(16, content.size() - offset);
        ASSERT_EQ(got, std::int32_t(expected)) << offset;
        EXPECT_EQ(std::string(buffer, expected), content.substr(offset, expected)) << offset;
    }
    // The read at 11 follows reads near the start of the file. It must show content[11] ('l')
    // followed by the new "XYZ", not bytes from an earlier read.
    EXPECT_EQ(store.write(12, "XYZ", 3), 3);
    char buffer[4] = {};
    EXPECT_EQ(store.read(11, buffer, 4), 4);
    EXPECT_EQ(std::string(buffer, 4), content.substr(11, 1) + "XYZ") << "a write drops the read-ahead";
}

TEST_F(FileDataStoreTest, MissingFileLeavesTheHandleNull)
{
    FileDataStore store("missing.bin", vlx::FILE_OPEN_EXISTING, vlx::FILE_ACCESS_READ_ONLY, vlx::FILE_SHARE_READ);
    EXPECT_EQ(store.handle(), nullptr);
    char byte;
    EXPECT_EQ(store.read(0, &byte, 1), 0);
    EXPECT_EQ(store.write(0, &byte, 1), 0);
}

TEST_F(FileDataStoreTest, WriteToAReadOnlyFileIsReportedNotIgnored)
{
    test::write_file(data("readonly.bin"), "data");
    // The Archive takes the newly allocated store. checked_write must throw instead of reporting a
    // short count, and the file must keep its four original bytes.
    Archive archive("readonly.bin",
                    new FileDataStore("readonly.bin", vlx::FILE_OPEN_EXISTING, vlx::FILE_ACCESS_READ_ONLY,
                                      vlx::FILE_SHARE_READ),
                    0, 0, true);
    EXPECT_THROW(archive.checked_write("xx", 2), std::runtime_error);
    EXPECT_EQ(test::read_file(data("readonly.bin")), "data");
}

// Loading reads hundreds of files; forcing each to disk as it closes made every
// load wait on the disk. Only what was written needs the sync.
TEST_F(FileDataStoreTest, OnlyAStoreThatWroteSyncsWhenItCloses)
{
    // Sampling the counter first makes any fsync calls from earlier tests irrelevant. Each check
    // looks only at the difference.
    int before = datastore_fsync_calls;
    {
        FileDataStore store("synced.bin", vlx::FILE_CREATE_OR_OPEN, vlx::FILE_ACCESS_READ | vlx::FILE_ACCESS_WRITE, 0);
        ASSERT_EQ(store.write(0, "12345678", 8), 8);
    }
    EXPECT_EQ(datastore_fsync_calls, before + 1) << "what a store wrote reaches the disk when it closes";

    struct Case {
        const char* what;
        std::uint32_t creation, access, share;
    };
    // A read-only store and a store opened read-write that only reads must both close without
    // calling fsync.
    const Case cases[] = {
        {"opened to read", vlx::FILE_OPEN_EXISTING, vlx::FILE_ACCESS_READ_ONLY, vlx::FILE_SHARE_READ},
        {"opened to write, only read", vlx::FILE_OPEN_EXISTING, vlx::FILE_ACCESS_READ | vlx::FILE_ACCESS_WRITE, 0},
    };
    for (const Case& c : cases) {
        before = datastore_fsync_calls;
        {
            FileDataStore store("synced.bin", c.creation, c.access, c.share);
            ASSERT_NE(store.handle(), nullptr) << c.what;
            char buffer[8] = {};
            EXPECT_EQ(store.read(0, buffer, 8), 8) << c.what;
            EXPECT_EQ(std::string(buffer, 8), "12345678") << c.what;
        }
        EXPECT_EQ(datastore_fsync_calls, before) << c.what;
    }
}

TEST_F(FileDataStoreTest, DroppingTheLastArchiveClosesTheFile)
{
    test::write_file(data("closed.bin"), "12345678");
    // The baseline is taken before the store opens, so the store's descriptor shows up as +1.
    int before = open_descriptors();
    auto* store =
        new FileDataStore("closed.bin", vlx::FILE_OPEN_EXISTING, vlx::FILE_ACCESS_READ_ONLY, vlx::FILE_SHARE_READ);
    ASSERT_NE(store->handle(), nullptr);
    auto archive = std::make_unique<Archive>("closed.bin", store, 0, 8, false);
    // The sub-archive covers 4 bytes starting at offset 2 of the parent. Its first byte is
    // therefore '3' from "12345678", and while it lives it keeps the store open.
    auto sub = std::make_unique<Archive>(*archive, 2, 4, false);
    EXPECT_EQ(open_descriptors(), before + 1);
    archive.reset();
    EXPECT_EQ(open_descriptors(), before + 1) << "the sub-archive still holds the store";
    char byte = 0;
    sub->checked_read(&byte, 1);
    EXPECT_EQ(byte, '3');
    sub.reset();
    EXPECT_EQ(open_descriptors(), before);
}

}  // namespace
