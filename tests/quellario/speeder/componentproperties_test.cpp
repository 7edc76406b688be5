/*
 * Checks ComponentProperties::parse, which splits text into lines on LF or CR LF and splits each
 * line at its first '='. Quoted values go, upper-cased, into a string table, and the rest are read
 * as numbers into a float table. Lookups of absent keys fall back to defaults, and without_strings
 * copies only the floats. A value that is not a finite float stops the parse with an error naming
 * the file and the key. A price line is replaced from model_price's table when the block's model
 * is listed there, and model_price's sentinel results and the table itself are checked too.
 */
#include "quellario/speeder/componentproperties.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>

namespace {

// One input text and the two tables its parse must give exactly; what labels the case in the
// failure output.
struct ParseCase {
    const char* what;
    std::string text;
    FloatProperties floats;
    StringProperties strings;
};

TEST(ComponentProperties, ParsesBlocks)
{
    // Worked through: in "a=b=3" the key is a and "b=3" reads as 0, because strtod stops at once.
    // u="5 has only an opening quote, so it stays a number line and reads 0. price=5 with model OX
    // II becomes 115000 wherever the two lines stand.
    const ParseCase cases[] = {
        {"CR LF lines, last one ended", "model=\"Backpipe\"\r\nmass=1200\r\n", {{"mass", 1200.0f}},
         {{"model", "BACKPIPE"}}},
        {"LF lines, last one unended", "mass=12\nyaw=0.5", {{"mass", 12.0f}, {"yaw", 0.5f}}, {}},
        {"mixed line ends", "a=1\r\nb=2\nc=3\r\n", {{"a", 1.0f}, {"b", 2.0f}, {"c", 3.0f}}, {}},
        {"a lone CR stays in the line", "a=1\rb=2\n", {{"a", 1.0f}}, {}},
        {"blanks belong to key and value", "mass = 7\n", {{"mass ", 7.0f}}, {}},
        {"strtod skips leading blanks, stops at junk", "a=  2.5kg\nb=x3\n", {{"a", 2.5f}, {"b", 0.0f}}, {}},
        {"a line without '=' and an empty line", "remark\n\nx=1\n", {{"remark", 0.0f}, {"", 0.0f}, {"x", 1.0f}},
         {}},
        {"split at the first '='", "a=b=3\n", {{"a", 0.0f}}, {}},
        {"quotes: upper-cased, lone quote empty, half-quoted a number", "s=\"ab c\"\nt=\"\nu=\"5\n",
         {{"u", 0.0f}}, {{"s", "AB C"}, {"t", ""}}},
        {"the first line of a key wins in each table", "k=1\nk=2\nk=\"one\"\nk=\"two\"\n", {{"k", 1.0f}},
         {{"k", "ONE"}}},
        {"keys are case-sensitive", "Mass=1\nmass=2\n", {{"Mass", 1.0f}, {"mass", 2.0f}}, {}},
        {"empty text", "", {}, {}},
        // The price, wherever its line stands: the table's for a listed model, else the number written.
        {"price below the model", "model=\"ox ii\"\r\nprice=5\r\n", {{"price", 115000.0f}},
         {{"model", "OX II"}}},
        {"price above the model", "price=5\r\nmodel=\"N2V20\"\r\n", {{"price", 70000.0f}},
         {{"model", "N2V20"}}},
        {"price of an unlisted model", "model=\"HOMEMADE\"\nprice=4321\n", {{"price", 4321.0f}},
         {{"model", "HOMEMADE"}}},
        {"price without a model", "price=99\n", {{"price", 99.0f}}, {}},
        {"the first price line is the one written", "price=10\nprice=20\n", {{"price", 10.0f}}, {}},
        {"a quoted price is a string", "model=\"OX I\"\nprice=\"cheap\"\n", {}, {{"model", "OX I"}, {"price", "CHEAP"}}},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.what);
        const ComponentProperties block = ComponentProperties::parse(c.text, "test.vexlor");
        // Whole tables are compared, so an extra key in either table fails the case just as a
        // wrong value does.
        EXPECT_EQ(block.floats(), c.floats);
        EXPECT_EQ(block.strings(), c.strings);
    }
}

TEST(ComponentProperties, MissingKeysReadAsDefaults)
{
    const ComponentProperties block = ComponentProperties::parse("mass=3\r\nmodel=\"X\"\r\n", "f");
    EXPECT_EQ(block.float_property("mass"), 3.0f);
    // An absent float key reads 0, and "mass " with its blank is a different key from "mass".
    EXPECT_EQ(block.float_property("thrust"), 0.0f);
    EXPECT_EQ(block.float_property("mass "), 0.0f);
    EXPECT_EQ(block.string_property("model"), "X");
    // An absent string key reads the text NOT FOUND, not an empty string.
    EXPECT_EQ(block.string_property("skin"), "NOT FOUND");

    // The copy keeps the float table and drops every string.
    const ComponentProperties copy = block.without_strings();
    EXPECT_EQ(copy.float_property("mass"), 3.0f);
    EXPECT_EQ(copy.string_property("model"), "NOT FOUND");
}

TEST(ComponentProperties, RefusesNumbersThatAreNotFinite)
{
    // Also values that only overflow once narrowed to a float, and bad lines
    // that a later duplicate would hide.
    for (const char* line : {"inf", "-INF", "infinity", "nan", "NaN(1)", "1e39", "-1e999"}) {
        SCOPED_TRACE(line);
        // mass=1 comes first so the bad value is not on the first line. 1e39 fits a double but not
        // a float, and -1e999 overflows even a double. Each message must still name the file and
        // the quoted key.
        const std::string text = std::string("mass=1\r\nbooster_fill_speed=") + line + "\r\n";
        try {
            ComponentProperties::parse(text, "Speeders\\Engines\\ox_ii.vexlor");
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find("Speeders\\Engines\\ox_ii.vexlor"), std::string::npos) << message;
            EXPECT_NE(message.find("\"booster_fill_speed\""), std::string::npos) << message;
        }
    }
    // The key's first line, a=1, is the one kept, yet the later nan still fails the parse.
    EXPECT_THROW(ComponentProperties::parse("a=1\na=nan\n", "f"), std::runtime_error);
    // The largest float still reads.
    EXPECT_EQ(ComponentProperties::parse("a=3.4028234e38\n", "f").float_property("a"), 3.4028234e38f);
}

TEST(ModelPrice, SentinelsAndExactNames)
{
    // A block with no model key gives 1, and a model missing from the table gives 2; both stay
    // below every table price, as the loop below checks.
    EXPECT_EQ(model_price({}), 1.0f);
    EXPECT_EQ(model_price({{"mass", "HEAVY"}}), 1.0f);
    EXPECT_EQ(model_price({{"model", "NOBODY"}}), 2.0f);
    EXPECT_EQ(model_price({{"model", "ox ii"}}), 2.0f);  // exact, case and all
    EXPECT_EQ(model_price({{"model", "OX I"}}), 125000.0f);
    EXPECT_EQ(model_price({{"model", "OX II"}}), 115000.0f);
    EXPECT_EQ(model_price({{"model", "ZLEEK"}}), 60000.0f);

    // Every row is filled and reachable: no name hides behind an earlier one.
    std::set<std::string> names;
    // Names must be non-null and distinct, because an exact match could never reach a repeated
    // name. Prices must exceed 2 so that no table price can be taken for a sentinel.
    for (const ModelPrice& entry : model_price_table) {
        ASSERT_NE(entry.model, nullptr);
        EXPECT_TRUE(names.insert(entry.model).second) << entry.model;
        EXPECT_GT(entry.price, 2.0f) << entry.model;
    }
}

}  // namespace
