#include "vexlor/archive.h"
#include "vexlor/datastore.h"

#include "gamefixture.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <stdexcept>

namespace {

using vlx::Archive;
using vlx::FileDataStore;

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
        EXPECT_EQ(store.write(4, "wxyz", 4), 4);
        EXPECT_EQ(store.write(0, "abcd", 4), 4);
        char buffer[16] = {};
        EXPECT_EQ(store.read(2, buffer, 16), 6) << "a read past the end answers what was there";
        EXPECT_EQ(std::string(buffer, 6), "cdwxyz");
        EXPECT_EQ(store.read(8, buffer, 4), 0);
    }
    EXPECT_EQ(test::read_file(user("store.bin")), "abcdwxyz");
}

TEST_F(FileDataStoreTest, ReadAheadNeverServesStaleOrMisplacedBytes)
{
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
        std::size_t expected = std::min<std::size_t>(16, content.size() - offset);
        ASSERT_EQ(got, std::int32_t(expected)) << offset;
        EXPECT_EQ(std::string(buffer, expected), content.substr(offset, expected)) << offset;
    }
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
    Archive archive("readonly.bin",
                    new FileDataStore("readonly.bin", vlx::FILE_OPEN_EXISTING, vlx::FILE_ACCESS_READ_ONLY,
                                      vlx::FILE_SHARE_READ),
                    0, 0, true);
    EXPECT_THROW(archive.checked_write("xx", 2), std::runtime_error);
    EXPECT_EQ(test::read_file(data("readonly.bin")), "data");
}

TEST_F(FileDataStoreTest, DroppingTheLastArchiveClosesTheFile)
{
    test::write_file(data("closed.bin"), "12345678");
    int before = open_descriptors();
    auto* store =
        new FileDataStore("closed.bin", vlx::FILE_OPEN_EXISTING, vlx::FILE_ACCESS_READ_ONLY, vlx::FILE_SHARE_READ);
    ASSERT_NE(store->handle(), nullptr);
    auto archive = std::make_unique<Archive>("closed.bin", store, 0, 8, false);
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
