/*
 * Tests the name conversion and the two archive locators. `to_file_name` and `is_safe_file_name`
 * rewrite or refuse a name. `FileArchiveLocator` opens a converted name below its base through the
 * fixture's data and per-user directories. `PackArchiveLocator` reads a pack's directory once and
 * hands out entries as bounded archives. The helpers read an archive whole, capture an exception's
 * text, and build pack bytes record by record, so damaged directories can be written byte for
 * byte. Each test writes its files with `data()` or `user()` before it builds or queries the
 * locator that reads them.
 */
#include "vexlor/archivelocator.h"

#include "gamefixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using vlx::Archive;
using vlx::FileArchiveLocator;
using vlx::PackArchiveLocator;

// Sizes the string to the archive and fills it in one read. A short archive therefore fails the
// test, because `checked_read` throws `range_error` when asked for more than remains, instead of
// leaving NULs behind. An empty archive reads zero bytes.
std::string contents(Archive& archive)
{
    std::string text(archive.size(), '\0');
    archive.checked_read(&text[0], archive.size());
    return text;
}

// Returns the `what()` text of any `std::exception` the call throws. When nothing is thrown it
// returns "no exception", so an `EXPECT_EQ` on the message also fails in that case.
template <class F>
std::string error_message(F&& call)
{
    try {
        call();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "no exception";
}

// Each case converts a copy in place. For the first case, every space, parenthesis, ampersand and
// plus becomes an underscore, giving "My_Track__1____Co_.vexlor". Dots, hyphens, tildes and both
// separators are kept, and the empty name stays empty.
TEST(ToFileNameTest, ReplacesTheListedCharactersOnly)
{
    struct Case {
        std::string name;
        std::string file;
    };
    const Case cases[] = {
        {"My Track (1) & Co+.vexlor", "My_Track__1____Co_.vexlor"},
        {"\xC4\xC5\xD6\xE4\xE5\xF6", "AAOaao"},
        {"Tracks\\\xD6land\\Media/x.tga", "Tracks\\Oland\\Media/x.tga"},
        {"\xDC\xFC\xE9-._~", "\xDC\xFC\xE9-._~"},
        {"", ""},
        {"a..b\\..c", "a..b\\..c"},
    };
    for (const Case& c : cases) {
        std::string name = c.name;
        vlx::to_file_name(name);
        EXPECT_EQ(name, c.file);
    }
}

// A name is refused when any component, under either separator, is exactly "..", when it starts
// with a separator, or when it carries a drive colon. Components such as "...", "a.." or "..a" are
// accepted.
TEST(ToFileNameTest, RefusesNamesThatLeaveTheGameDirectories)
{
    struct Case {
        const char* name;
        bool safe;
    };
    const Case cases[] = {
        {"Tracks\\Oval\\oval.vexlor", true}, {"..", false},         {"..\\x", false},
        {"a/../b", false},                   {"a\\..", false},      {"/etc/passwd", false},
        {"\\root", false},                   {"C:\\x", false},      {"...", true},
        {"a..", true},                       {"..a/b", true},       {"./x", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vlx::is_safe_file_name(c.name), c.safe) << c.name;
        std::string name = c.name;
        // `to_file_name` must agree with the check: it throws `runtime_error` for each refused
        // name and stays quiet for the others.
        if (c.safe)
            EXPECT_NO_THROW(vlx::to_file_name(name));
        else
            EXPECT_THROW(vlx::to_file_name(name), std::runtime_error) << c.name;
    }
}

class FileArchiveLocatorTest : public test::GameFixture {};

// `base()` adds a backslash only when one is missing. An empty path stays empty, so it adds no
// prefix to the names looked up.
TEST_F(FileArchiveLocatorTest, BaseGetsOneTrailingBackslash)
{
    EXPECT_EQ(FileArchiveLocator("Media").base(), "Media\\");
    EXPECT_EQ(FileArchiveLocator("Media\\").base(), "Media\\");
    EXPECT_EQ(FileArchiveLocator("").base(), "");
    FileArchiveLocator locator;
    // `set_path` gives the same base as the constructor does.
    locator.set_path("Tracks\\Oval");
    EXPECT_EQ(locator.base(), "Tracks\\Oval\\");
}

// The asked name goes through `to_file_name` first, so "My Image (2).tga" opens My_Image__2_.tga.
// Both base spellings reach the same file.
TEST_F(FileArchiveLocatorTest, FindOpensTheConvertedNameAsAWholeFileArchive)
{
    test::make_dirs(data("Media"));
    test::write_file(data("Media/My_Image__2_.tga"), "image bytes");
    for (const char* directory : {"Media", "Media\\"}) {
        FileArchiveLocator locator(directory);
        std::unique_ptr<Archive> archive = locator.find("My Image (2).tga");
        ASSERT_NE(archive, nullptr) << directory;
        EXPECT_EQ(archive->name(), std::filesystem::canonical(data("Media/My_Image__2_.tga")).string())
            << "named by where the file really lies";
        EXPECT_FALSE(archive->growable());
        EXPECT_EQ(contents(*archive), "image bytes");
        // `contents` has already read every byte, so one more byte lies past the end and must
        // throw.
        EXPECT_THROW(archive->checked_read(nullptr, 1), std::range_error);
    }
}

// Errors name an archive by its name: for a file, where the file really
// lies, whichever copy the redirection chose and in whatever case.
TEST_F(FileArchiveLocatorTest, FoundFileIsNamedByWhereItReallyLies)
{
    struct Case {
        const char* what;
        const char* data_file;  // below the data directory, or null
        const char* user_file;  // below the per-user directory, or null
        bool from_user;
    };
    // The cases cover a directory found under a different letter case and a per-user copy taking
    // precedence over the data copy of the same file.
    const Case cases[] = {
        {"in the data directory", "Tracks/Oval/oval-high.vexlor", nullptr, false},
        {"lower-cased in the data directory", "tracks/oval/oval-high.vexlor", nullptr, false},
        {"a per-user copy", "Tracks/Oval/oval-high.vexlor", "Tracks/Oval/oval-high.vexlor", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case removes both spellings and the user tree first, so a copy left by an earlier
        // case can't be the one found.
        std::filesystem::remove_all(data("Tracks"));
        std::filesystem::remove_all(data("tracks"));
        std::filesystem::remove_all(user("Tracks"));
        std::string expected;
        // Writes the data copy, then the user copy, skipping any that are null. `expected` keeps
        // the canonical path of the copy the case says must be chosen.
        for (const auto& [file, in_user] : {std::pair(c.data_file, false), std::pair(c.user_file, true)}) {
            if (!file)
                continue;
            const std::string path = in_user ? user(file) : data(file);
            test::make_dirs(std::filesystem::path(path).parent_path().string());
            test::write_file(path, "stream");
            if (in_user == c.from_user)
                expected = std::filesystem::canonical(path).string();
        }
        // The base uses a backslash although the files were made with forward slashes.
        std::unique_ptr<Archive> archive = FileArchiveLocator("Tracks\\Oval").find("oval-high.vexlor");
        ASSERT_NE(archive, nullptr);
        EXPECT_EQ(archive->name(), expected);
    }
}

// A missing file gives null rather than an exception, and the log names it as base and name joined
// by a forward slash.
TEST_F(FileArchiveLocatorTest, MissingFileGivesNull)
{
    FileArchiveLocator locator("Media");
    EXPECT_EQ(locator.find("nothing.txt"), nullptr);
    EXPECT_NE(log_text().find("ERROR: could not open Media/nothing.txt"), std::string::npos);
}

// Matching ignores case both in the base ("media" finds Media) and in the name, and "*" matches
// any run of characters. A base directory that doesn't exist gives false.
TEST_F(FileArchiveLocatorTest, ExistsSearchesCaseBlindWithWildcards)
{
    test::make_dirs(data("Media"));
    test::write_file(data("Media/Sky.DDS"), "x");
    FileArchiveLocator locator("media");
    EXPECT_TRUE(locator.exists("sky.dds"));
    EXPECT_TRUE(locator.exists("*.dds"));
    EXPECT_FALSE(locator.exists("sky.tga"));
    EXPECT_FALSE(FileArchiveLocator("Elsewhere").exists("sky.dds"));
}

TEST_F(FileArchiveLocatorTest, NamesLeavingTheDirectoriesAreRefused)
{
    test::make_dirs(data("Media"));
    test::write_file(data("secret.txt"), "secret");
    FileArchiveLocator locator("Media");
    // A ".." name gives null from `find` and false from `exists`, even though secret.txt really is
    // one level up.
    EXPECT_EQ(locator.find("..\\secret.txt"), nullptr);
    EXPECT_FALSE(locator.exists("..\\secret.txt"));
    // The path `data()` returns for the same file is refused too, while the bare name below an
    // empty base still finds it.
    EXPECT_EQ(FileArchiveLocator().find(data("secret.txt")), nullptr);
    EXPECT_NE(log_text().find("ERROR: refused file name ..\\secret.txt"), std::string::npos);
    ASSERT_NE(FileArchiveLocator().find("secret.txt"), nullptr) << "the file is there for a safe name";
}

// A pack file: the directory, then the data of every entry.
struct PackEntry {
    // Written into the directory followed by a NUL.
    std::string name;
    // Stored after the whole directory, in entry order.
    std::string data;
};

// Layout: a 4-byte count, then for each entry its name, a NUL, a 4-byte offset from the file start
// and a 4-byte size, then all data. Integers are in host byte order. The directory length is
// summed first so that the first offset points just past it. For example, {"one", "1111"} gives 4
// + 3 + 1 + 8 = 16, so offset 16, size 4 and a 20-byte file.
std::string pack_bytes(const std::vector<PackEntry>& entries)
{
    std::size_t directory = 4;
    for (const PackEntry& entry : entries)
        directory += entry.name.size() + 1 + 8;
    std::string bytes;
    auto put = [&bytes](std::int32_t value) { bytes.append(reinterpret_cast<const char*>(&value), 4); };
    put(std::int32_t(entries.size()));
    std::size_t offset = directory;
    for (const PackEntry& entry : entries) {
        bytes += entry.name;
        bytes += '\0';
        put(std::int32_t(offset));
        put(std::int32_t(entry.data.size()));
        // Each entry's data starts where the previous one ended.
        offset += entry.data.size();
    }
    for (const PackEntry& entry : entries)
        bytes += entry.data;
    return bytes;
}

// Builds one directory record with any offset and size, including the negative and out-of-range
// values the damaged cases need.
std::string raw_entry(const std::string& name, std::int32_t offset, std::int32_t size)
{
    std::string bytes = name + '\0';
    bytes.append(reinterpret_cast<const char*>(&offset), 4);
    bytes.append(reinterpret_cast<const char*>(&size), 4);
    return bytes;
}

std::string raw_count(std::int32_t count)
{
    return std::string(reinterpret_cast<const char*>(&count), 4);
}

class PackArchiveLocatorTest : public test::GameFixture {};

// The directory keeps all entries of the pack under upper-cased full names. A name met twice keeps
// one key, so these four entries give 3. `find` and `exists` prefix the base before looking up.
TEST_F(PackArchiveLocatorTest, FindsEntriesByUpperCasedNameBelowItsBase)
{
    test::write_file(data("game.pak"), pack_bytes({{"Media\\Sky.txt", "blue"},
                                                   {"readme.txt", "read me"},
                                                   {"MEDIA\\SKY.TXT", "grey"},
                                                   {"Media\\empty", ""}}));
    PackArchiveLocator locator("game.pak", "media");
    EXPECT_EQ(locator.base(), "media\\");
    EXPECT_EQ(locator.directory().size(), 3u);
    EXPECT_TRUE(locator.exists("sky.TXT"));
    // readme.txt lies outside the "media\\" base, so it can't be reached until the base is emptied
    // below.
    EXPECT_FALSE(locator.exists("readme.txt"));
    std::unique_ptr<Archive> sky = locator.find("sky.txt");
    // The archive is named by the name asked, not by the pack file.
    EXPECT_EQ(sky->name(), "sky.txt");
    EXPECT_EQ(contents(*sky), "grey") << "a name met twice keeps the later entry";
    EXPECT_EQ(contents(*locator.find("EMPTY")), "");

    locator.set_path("");
    EXPECT_EQ(locator.base(), "");
    EXPECT_EQ(contents(*locator.find("README.TXT")), "read me");
    // A non-empty path gets a backslash appended even when it already ends in one.
    locator.set_path("a\\");
    EXPECT_EQ(locator.base(), "a\\\\");
}

// The entry archive stays readable after the locator is destroyed, and it is limited to its own 4
// bytes.
TEST_F(PackArchiveLocatorTest, EntryArchiveIsBoundedAndOutlivesTheLocator)
{
    test::write_file(data("game.pak"), pack_bytes({{"one", "1111"}, {"two", "2222"}}));
    auto locator = std::make_unique<PackArchiveLocator>("game.pak", "");
    std::unique_ptr<Archive> one = locator->find("one");
    locator.reset();
    char buffer[8] = {};
    EXPECT_THROW(one->checked_read(buffer, 5), std::range_error) << "no reading into the next entry";
    // The failed 5-byte read left the position at the entry's start, so a 4-byte read still gets
    // all of "1111".
    one->checked_read(buffer, 4);
    EXPECT_EQ(std::string(buffer, 4), "1111");
}

// Unlike `FileArchiveLocator`, a missing entry throws. A failed `set_pack_file` also drops the
// entries of the pack loaded before, and a default-built locator has no entries to find. The
// messages are compared literally.
TEST_F(PackArchiveLocatorTest, MissingEntryAndMissingPackThrowTheirMessages)
{
    test::write_file(data("game.pak"), pack_bytes({{"one", "1"}}));
    PackArchiveLocator locator("game.pak", "dir");
    EXPECT_EQ(error_message([&] { locator.find("two"); }), "PachArchiveLocator::find() cannot find two");
    EXPECT_EQ(error_message([&] { locator.set_pack_file("none.pak"); }),
              "PackArchiveLocator::set_pack_file() cannot open pack filenone.pak");
    EXPECT_TRUE(locator.directory().empty());
    EXPECT_EQ(error_message([] { PackArchiveLocator().find("x"); }), "PachArchiveLocator::find() cannot find x");
}

// Every damaged directory makes `set_pack_file` throw `runtime_error` and leaves no entries, not
// even the "one" of the good pack loaded just before. "data past the end" works out as follows:
// the file is 4 + 2 + 8 = 14 bytes, and offset 11 plus size 4 ends at 15, one byte past it. In
// "overflowing end", offset plus size exceeds the 32-bit range yet must still be refused.
TEST_F(PackArchiveLocatorTest, DamagedDirectoriesFailCleanly)
{
    std::string valid = pack_bytes({{"one", "1111"}});
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"empty file", ""},
        {"short count", std::string("\1\0", 2)},
        {"negative count", raw_count(-1) + raw_entry("a", 0, 0)},
        {"huge count", raw_count(0x7FFFFFFF) + raw_entry("a", 0, 0)},
        {"count beyond entries", raw_count(2) + raw_entry("a", 0, 4)},
        {"name without NUL", raw_count(1) + std::string(20, 'n')},
        {"missing size", raw_count(1) + std::string("a\0\0\0\0\0", 6)},
        {"negative offset", raw_count(1) + raw_entry("a", -1, 1)},
        {"negative size", raw_count(1) + raw_entry("a", 0, -1)},
        {"data past the end", raw_count(1) + raw_entry("a", 11, 4)},
        {"offset past the end", raw_count(1) + raw_entry("a", 0x7FFFFFFF, 0)},
        {"overflowing end", raw_count(1) + raw_entry("a", 0x7FFFFFF0, 0x7FFFFFF0)},
        {"truncated valid pack", valid.substr(0, 10)},
    };
    for (const Case& c : cases) {
        // good.pak is rewritten and loaded for every case, so each refusal is checked against a
        // locator that really had an entry.
        test::write_file(data("bad.pak"), c.bytes);
        test::write_file(data("good.pak"), valid);
        PackArchiveLocator locator("good.pak", "");
        EXPECT_THROW(locator.set_pack_file("bad.pak"), std::runtime_error) << c.what;
        EXPECT_TRUE(locator.directory().empty()) << c.what;
        EXPECT_FALSE(locator.exists("one")) << c.what;
    }
    // A 14-byte file whose single entry spans offsets 0 to 14 ends exactly at the end of the file
    // and is accepted.
    test::write_file(data("edge.pak"), raw_count(1) + raw_entry("a", 0, 14));
    EXPECT_NO_THROW(PackArchiveLocator("edge.pak", "")) << "an entry may end exactly at the end of the file";
}

}  // namespace
