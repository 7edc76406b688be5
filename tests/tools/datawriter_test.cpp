/*
 * Tests DataWriter, which writes files under a root directory: text in a chosen line-end style,
 * raw bytes that replace a whole file, and directories. Each test writes through the writer and
 * then reads the result back from disk.
 */
#include "tools/mkdata/datawriter.h"

#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(DataWriter, ConvertsLineEnds)
{
    struct Case {
        const char* text;
        DataWriter::LineEnds ends;
        const char* expected;
    };
    // Under CRLF each "\n" becomes "\r\n", and text with no "\n" passes through unchanged; LF
    // keeps the text as given.
    const Case cases[] = {
        {"",                DataWriter::LineEnds::CRLF, ""},
        {"a\n",             DataWriter::LineEnds::CRLF, "a\r\n"},
        {"a\nb\n\n",        DataWriter::LineEnds::CRLF, "a\r\nb\r\n\r\n"},
        {"no end",          DataWriter::LineEnds::CRLF, "no end"},
        {"a\nb\n",          DataWriter::LineEnds::LF,   "a\nb\n"},
    };
    test::TempDir temp;
    DataWriter writer(temp.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
        // Every case rewrites the same file, so "no end" (6 bytes) following a 9-byte result
        // checks that a shorter write does not leave old bytes behind.
        writer.write_text("file.txt", c.text, c.ends);
        EXPECT_EQ(test::read_file(temp / "file.txt"), c.expected);
    }
}

TEST(DataWriter, ReplacesWholeFilesAndMakesDirectories)
{
    test::TempDir temp;
    DataWriter writer(temp / "root");
    writer.make_dir("tracks/oval");
    writer.make_dir("tracks/oval");  // existing directories are fine
    // Seventeen bytes with an embedded NUL, longer than the next write, so any leftover tail would
    // show up in the read-back.
    writer.write_bytes("tracks/oval/a.bin", std::string("long old content\0", 17));
    writer.write_bytes("tracks/oval/a.bin", "new");
    EXPECT_EQ(test::read_file(temp / "root/tracks/oval/a.bin"), "new");
    EXPECT_FALSE(test::file_exists(temp / "root/tracks/oval/a.bin.tmp"));

    // Writing under a directory that was never made throws, and so does making a directory where a
    // file already stands.
    EXPECT_THROW(writer.write_bytes("missing/a.bin", "x"), MkdataError);
    EXPECT_THROW(writer.make_dir("tracks/oval/a.bin"), MkdataError);
}

}  // namespace
