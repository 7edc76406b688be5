// The configuration language, store and writer.

#include "quellario/config/configdatabase.h"

#include "support/testsupport.h"
#include "vexlor/gamefixture.h"
#include "vexlor/vectorstore.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <stdexcept>
#include <string>

namespace {

// Turns the text into bytes and hands the database a reader over them. Whatever load throws
// reaches the caller unchanged, and load_error and the tests that expect throws depend on that.
void load(ConfigDatabase& database, const std::string& text)
{
    std::vector<unsigned char> bytes = test::bytes_of(text);
    database.load(*test::reader(bytes));
}

// Reads into a fresh empty string. If get_string throws, the exception passes straight up, so
// callers that need to see an untouched value pass their own preset instead.
std::string get_string(const ConfigDatabase& database, const std::string& path)
{
    std::string value;
    database.get_string(path, value);
    return value;
}

// Starts from 0 and returns whatever get_integer stored. A throw from the read propagates to the
// test.
std::int32_t get_integer(const ConfigDatabase& database, const std::string& path)
{
    std::int32_t value = 0;
    database.get_integer(path, value);
    return value;
}

// Same pattern as get_integer, for floats.
float get_float(const ConfigDatabase& database, const std::string& path)
{
    float value = 0;
    database.get_float(path, value);
    return value;
}

// The message of the runtime_error that loading the text throws.
std::string load_error(const std::string& text)
{
    ConfigDatabase database;
    // std::range_error derives from std::runtime_error, so it must be caught first. In the other
    // order, end-of-input failures would lose their "range: " prefix and match the plain messages.
    try {
        load(database, text);
    } catch (const std::range_error& error) {
        return std::string("range: ") + error.what();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    // Only text that loads without throwing reaches this line. Exceptions of any other type are
    // not caught here.
    return "(loaded)";
}

// A count of zero or less gives an empty string.
std::string repeat(const std::string& piece, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += piece;
    return text;
}

TEST(ConfigLanguage, EveryLoadErrorNamesItsFault)
{
    // Declares a record type t with two integer members, x and y. It is prefixed to the cases that
    // need a compound type to assign to or to misuse.
    const std::string key_type = "typedef [t]={ integer [x]; integer [y]; }\n";
    struct Case {
        std::string text;
        std::string message;
    } cases[] = {
        {"integer [a]=5;\n$\n", "ConfigDatabase -- Unrecognized character"},
        {"integer [a]=1.2.3;\n", "ConfigDatabase -- Unrecognized character"},
        {"dynamic integer [a]=1;\n", "ConfigDatabase -- SyNTAx eRrOR"},
        {"link [a];\n", "ConfigDatabase -- SyNTAx eRrOR"},
        {"integer [a] 5;\n", "ConfigDatabase -- SyNTAx eRrOR"},
        {"integer [a]=5\ninteger [b]=6;\n", "ConfigDatabase -- SyNTAx eRrOR"},
        {"namespace [n]={ integer [a]=1; ;\n", "ConfigDatabase -- SyNTAx eRrOR"},
        {"typedef [t]={ 5 [x]; }\n", "ConfigDatabase -- SyNTAx eRrOR"},
        {key_type + "t [v]={ 5=1; };\n", "ConfigDatabase -- SyNTAx eRrOR"},
        {"integer [a]=;\n", "ConfigDatabase -- Unexpected token"},
        {"integer [a]=(1 + );\n", "ConfigDatabase -- Unexpected token"},
        {"integer [a.b]=1;\n", "ConfigDatabase -- Illegal object name (may not contain a '.')"},
        {"namespace [n.m]={ }\n", "ConfigDatabase -- Illegal object name (may not contain a '.')"},
        {"integer [a]=1; float [a]=2;\n", "ConfigDatabase -- Redefinition of object"},
        {"namespace [n]={ } typedef [n]={ }\n", "ConfigDatabase -- Redefinition of object"},
        {"typedef [t]={ integer [x]; float [x]; }\n", "ConfigDatabase -- Member already declared"},
        {key_type + "t [v]={ [x]=1; [y]=2; [x]=3; };\n", "Member value already assigned"},
        {"integer [a]=b;\n", "ConfigDatabase -- Object not defined -- <b>"},
        {"namespace [n]={ } integer [a]=n.b;\n", "ConfigDatabase -- Object not defined -- <n.b>"},
        {"namespace [n]={ } integer [a]=n;\n", "ConfigDatabase -- is a namespace"},
        {"integer [b]=1; integer [a]=b.c;\n", "ConfigDatabase -- does not have members"},
        {key_type + "t [v]={ [x]=1; };\n", "ConfigDatabase -- All members were not assigned to"},
        {key_type + "t [v]=5;\n", "ConfigDatabase -- Right hand side must be a compound object"},
        {key_type + "integer [i]=1; t [v]=i + 1;\n", "ConfigDatabase -- Right hand side must be a compound object"},
        // Trees nothing could read or write back.
        {key_type + "integer [i]=1; t [v]=i;\n", "ConfigDatabase -- Right hand side must be a compound object"},
        {key_type + "t [a]={ [x]=1; [y]=2; }; t [v]=a.x;\n",
         "ConfigDatabase -- Right hand side must be a compound object"},
        {"integer [a]=1 + { [x]=1; };\n", "ConfigDatabase -- Unexpected token"},
        {"integer [a]=-{ [x]=1; };\n", "ConfigDatabase -- Unexpected token"},
        {"integer [a]={ [x]=1; } & 1;\n", "ConfigDatabase -- Unexpected token"},
        // Names of the wrong kind, which the tree could not use.
        {key_type + "integer [a]=t;\n", "ConfigDatabase -- Not a variable -- <t>"},
        {"integer [a]=1; a [b]=2;\n", "ConfigDatabase -- Not a type -- <a>"},
        // Input that ends inside a name or a literal.
        {"string [s]=\"abc", "range: ConfigDatabase -- Unexpected end of input in memory"},
        {"integer [abc", "range: ConfigDatabase -- Unexpected end of input in memory"},
    };
    // EXPECT rather than ASSERT, so every case runs even after one mismatch. Each failure prints
    // the offending text.
    for (const Case& c : cases)
        EXPECT_EQ(load_error(c.text), c.message) << c.text;
}

TEST(ConfigLanguage, DeepNestingIsRefusedNotAStackOverflow)
{
    const std::string too_deep = "ConfigDatabase -- Nesting too deep";
    // Each line nests 100,000 levels of one construct: parentheses, unary minus, and a run of "+
    // 1". The run of "+ 1" has no brackets at all, yet it still counts as nesting.
    EXPECT_EQ(load_error("integer [a]=" + repeat("(", 100000) + "1" + repeat(")", 100000) + ";\n"), too_deep);
    EXPECT_EQ(load_error("integer [a]=" + repeat("-", 100000) + "1;\n"), too_deep);
    EXPECT_EQ(load_error("float [a]=1" + repeat(" + 1", 100000) + ";\n"), too_deep);
    // These inputs never close their braces, yet the expected message is the nesting limit and not
    // end of input. The depth check therefore fires while parsing, before the reader runs out.
    // Because t has a member of type t, "{ [x]=" can nest without end.
    EXPECT_EQ(load_error(repeat("namespace [n]={ ", 100000)), too_deep);
    EXPECT_EQ(load_error("typedef [t]={ t [x]; } t [v]=" + repeat("{ [x]=", 100000)), too_deep);
    // Nesting well within the limit is fine.
    ConfigDatabase database;
    // Fifty levels loads and reads back the inner 7, so the limit lies somewhere above 50.
    load(database, "integer [a]=" + repeat("(", 50) + "7" + repeat(")", 50) + ";\n");
    EXPECT_EQ(get_integer(database, "a"), 7);
}

TEST(ConfigLanguage, ReferenceCyclesFailWhenRead)
{
    ConfigDatabase database;
    // Loading succeeds even though these names refer to each other. The cycles only surface when a
    // value is read.
    load(database,
         "integer [a]=b; integer [b]=a; integer [self]=self + 1;\n"
         "typedef [t]={ integer [x]; } t [p]=q; t [q]=p;\n");
    for (const char* path : {"a", "self", "p.x"}) {
        std::int32_t value = 42;
        // Each cyclic read throws and leaves the caller's 42 in place. This holds for the compound
        // alias pair p and q as well, read through its member x.
        EXPECT_THROW(database.get_integer(path, value), std::runtime_error) << path;
        EXPECT_EQ(value, 42);
    }
    // A long chain is refused the same way instead of exhausting the stack.
    std::string chain;
    // Builds v0 through v20000, each naming the next. Only v20000 holds a literal, so v<i> is
    // 20000 - i references away from a value.
    for (int i = 0; i < 20000; ++i)
        chain += "integer [v" + std::to_string(i) + "]=v" + std::to_string(i + 1) + ";\n";
    chain += "integer [v20000]=1;\n";
    load(database, chain);
    // Ten links from the end, well within the depth limit.
    EXPECT_EQ(get_integer(database, "v19990"), 1);
    EXPECT_THROW(get_integer(database, "v0"), std::runtime_error);
    // Values kept by an earlier read do not let a longer chain through.
    EXPECT_EQ(get_integer(database, "v19001"), 1);
    EXPECT_THROW(get_integer(database, "v18500"), std::runtime_error);
}

// ---- files whose values cost far more than their text ----

// Line i declares v<i>: v1 holds first, every later one joins the one before
// to itself, so without kept values the work doubles at every line.
std::string doubling_chain(const std::string& type, const std::string& first, const std::string& op, int lines,
                           const std::string& line_end)
{
    // Example: lines = 3 with "1" and "+" gives v1=1, v2=v1 + v1 and v3=v2 + v2, which reads as 4.
    // In general v<n> = 2^(n-1), so 60 lines give 2^59 = 5.76461e+17. With strings and "&", v17 is
    // 2^16 = 65,536 bytes long, and v18 would be 131,072.
    std::string text = type + " [v1]=" + first + ";" + line_end;
    for (int i = 2; i <= lines; ++i) {
        std::string previous = "v" + std::to_string(i - 1);
        text += type + " [v" + std::to_string(i) + "]=" + previous + " " + op + " " + previous + ";" + line_end;
    }
    return text;
}

// The same through members of a record: v<i>.x joins v<i-1>.x to itself.
std::string member_doubling_chain(int lines)
{
    // The same doubling, but each step reads a member through its record: v<i>.x = 2 * v<i-1>.x.
    // The 60th record's x is 2^59.
    std::string text = "typedef [t]={ float [x]; }\nt [v1]={ [x]=1; };\n";
    for (int i = 2; i <= lines; ++i) {
        std::string previous = "v" + std::to_string(i - 1) + ".x";
        text += "t [v" + std::to_string(i) + "]={ [x]=" + previous + " + " + previous + "; };\n";
    }
    return text;
}

// A string at the length limit (v17, 65536 bytes), then f1 and f2 (lines 18
// and 19) that each read it 100 times: 13 MB of copying, past the step limit.
std::string big_string_read_often()
{
    // v17 joined with "+" to itself, 100 uses in all. The chain fills the first 17 declarations,
    // and f1, f2 and total follow. The read of total fails while evaluating f2, so f1's 6.5 MB of
    // copying alone stays under the step limit.
    std::string uses = "v17" + repeat(" + v17", 99);
    return doubling_chain("string", "\"x\"", "&", 17, "\n") + "float [f1]=" + uses + ";\nfloat [f2]=" + uses +
           ";\nfloat [total]=f1 + f2;\n";
}

// v's own tree has 5,000 terms and leans on a 20-line doubling chain; it is
// read 10,000 times (100 lines w<i> of 100 uses, summed by total). Evaluated
// at every use that would be 10,000 x 5,000 steps, past the step limit.
std::string reference_used_ten_thousand_times()
{
    // v20 = 2^19 = 524,288. The 40 groups of 125 ones add 5,000, so v = 529,288. Each w<i> is 100
    // * v = 52,928,800, and total sums the 100 w's to 5,292,880,000, which prints as 5.29288e+09.
    std::string text = doubling_chain("float", "1", "+", 20, "\n") + "float [v]=";
    for (int group = 0; group < 40; ++group)
        text += "(1" + repeat(" + 1", 124) + ") + ";
    text += "v20;\n";
    std::string total = "float [total]=w0";
    for (int i = 0; i < 100; ++i) {
        text += "float [w" + std::to_string(i) + "]=v" + repeat(" + v", 99) + ";\n";
        if (i > 0)
            total += " + w" + std::to_string(i);
    }
    return text + total + ";\n";
}

// 1,000 variables, each naming the one before: deep but cheap.
std::string long_reference_chain()
{
    // r999 is 999 references from r0's literal 7. That is the same depth the chain test above
    // shows is allowed.
    std::string text = "integer [r0]=7;\n";
    for (int i = 1; i < 1000; ++i)
        text += "integer [r" + std::to_string(i) + "]=r" + std::to_string(i - 1) + ";\n";
    return text;
}

// name labels the test, make builds the file's text, and path is what the test reads through
// get_string.
struct CostlyFile {
    const char* name;
    std::string (*make)();
    const char* path;
    const char* outcome;  // the value read as a string, or the message
};

// gtest finds this through argument-dependent lookup. A failing case is then printed by its name
// instead of as raw bytes.
void PrintTo(const CostlyFile& file, std::ostream* out) { *out << file.name; }

class ConfigCostlyFiles : public testing::TestWithParam<CostlyFile> {};

// Each loads (nothing is evaluated while loading); reading it ends quickly
// with its value or a message naming the file and line where a limit was
// passed, and a failed read leaves the caller's string as it was.
TEST_P(ConfigCostlyFiles, ReadQuicklyOrFailNamingTheLine)
{
    const CostlyFile& file = GetParam();
    ConfigDatabase database;
    load(database, file.make());
    // The preset stays only if the read throws. That is how the catch branch checks that a failed
    // read leaves the caller's string untouched.
    std::string value = "preset";
    try {
        database.get_string(file.path, value);
        EXPECT_EQ(value, file.outcome);
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), file.outcome);
        EXPECT_EQ(value, "preset");
    }
}

// The generator returns each parameter's name, so each case runs as
// Hostile/ConfigCostlyFiles.ReadQuicklyOrFailNamingTheLine/<name>. Names must stay valid
// identifiers and distinct.
INSTANTIATE_TEST_SUITE_P(
    Hostile, ConfigCostlyFiles,
    testing::Values(
        CostlyFile{"JoinDoubling", [] { return doubling_chain("string", "\"x\"", "&", 60, "\r\n"); }, "v60",
                   "ConfigDatabase -- String value too long in memory line 18"},
        // Numbers do not grow: kept values make this cheap and exact.
        CostlyFile{"SumDoubling", [] { return doubling_chain("float", "1", "+", 60, "\n"); }, "v60", "5.76461e+17"},
        CostlyFile{"MemberSumDoubling", [] { return member_doubling_chain(60); }, "v60.x", "5.76461e+17"},
        CostlyFile{"BigStringReadOften", big_string_read_often, "total",
                   "ConfigDatabase -- Evaluation too long in memory line 19"},
        CostlyFile{"ReferenceUsedTenThousandTimes", reference_used_ten_thousand_times, "total", "5.29288e+09"},
        CostlyFile{"LongReferenceChain", long_reference_chain, "r999", "7"}),
    [](const testing::TestParamInfo<CostlyFile>& info) { return std::string(info.param.name); });

TEST(ConfigStore, ReadsAfterASetSeeTheNewValue)
{
    ConfigDatabase database;
    load(database,
         "integer [a]=1; float [b]=a + 1;\n"
         "typedef [k]={ integer [n]; } k [key]={ [n]=a; }; k [alias]=key; string [c]=alias.n & b;\n");
    // alias.n leads through key.n to a = 1, and b = a + 1 = 2, so "&" gives "12". After setting a
    // to 5 the result is "56", so a value derived from a is not kept past the set.
    EXPECT_EQ(get_string(database, "c"), "12");
    database.set_integer("a", 5);
    EXPECT_EQ(get_string(database, "c"), "56");
    // Setting through the alias replaces key's member, which was a reference to a, with 9. b still
    // follows a, giving "96". A float variable then accepts a string, giving "9x".
    database.set_integer("alias.n", 9);  // a member, through the alias
    EXPECT_EQ(get_string(database, "c"), "96");
    database.set_string("b", "x");
    EXPECT_EQ(get_string(database, "c"), "9x");
}

TEST(ConfigLanguage, EndOfInput)
{
    ConfigDatabase database;
    load(database, " ");
    load(database, "");  // nothing to read is an empty file, not a failure
    EXPECT_EQ(database.to_text(), "");
    // The last token need not be followed by white space.
    for (const char* text : {"integer [a]=5;", "integer [a]=5;\r\n", "integer [a]=5;}", "integer [a]=5;\n}\n$$$ 5 ["}) {
        load(database, text);
        EXPECT_EQ(get_integer(database, "a"), 5) << text;
    }
    load(database, "integer [a]=5; ; integer [b]=6;\n");
    // The load itself succeeds and a is defined. Only declarations after the empty statement are
    // missing.
    EXPECT_THROW(get_integer(database, "b"), std::runtime_error);  // a stray ";" ends the file
}

TEST(ConfigLanguage, LiteralsAndExpressions)
{
    struct Case {
        const char* expression;
        const char* text;  // get_string
        float number;      // get_float
    } cases[] = {
        {"1.5", "1.5", 1.5f},
        {"15", "15", 15.0f},
        {"5.", "5", 5.0f},
        {"1e5", "100000", 100000.0f},
        {"1e-5", "-4", -4.0f},  // the exponent has no sign: 1e minus 5
        {"1 + 2 * 3", "7", 7.0f},
        {"(1 + 2) * 3", "9", 9.0f},
        {"2 - 3 - 4", "-5", -5.0f},
        {"-2 * 3", "-6", -6.0f},
        {"- - 5", "5", 5.0f},
        {"7 / 2", "3.5", 3.5f},
        {"s & 1 + 2", "ab3", 0.0f},
        {"3 & 4", "34", 34.0f},
        {"1000000.0", "1e+06", 1e6f},
        {"0.00001", "1e-05", 1e-5f},
        {"3000000000", "2147483647", 2147483647.0f},
        {"-123456789", "-123456789", -123456789.0f},
        {"\"x [y] = z;\"", "x [y] = z;", 0.0f},
    };
    // Every case gets a fresh database, and the string s = "ab" is always declared before v.
    for (const Case& c : cases) {
        ConfigDatabase database;
        // "+" binds tighter than "&", so "s & 1 + 2" is "ab" & 3. A float read of "ab3", like any
        // text with no leading number, gives 0. 3000000000 reads back as 2147483647, and the float
        // text uses six significant digits, so 1000000.0 reads as "1e+06".
        load(database, std::string("string [s]=\"ab\";\nfloat [v]=") + c.expression + ";\n");
        EXPECT_EQ(get_string(database, "v"), c.text) << c.expression;
        EXPECT_EQ(get_float(database, "v"), c.number) << c.expression;
    }
}

TEST(ConfigStore, Conversions)
{
    ConfigDatabase database;
    load(database,
         "float [a]=2.5; float [b]=2.4; float [c]=-2.5; float [d]=-2.7; integer [e]=-5;\n"
         "string [f]=\"12abc\"; string [g]=\"abc\"; string [h]=\"1.5\"; integer [i]=7;\n"
         "float [j]=0.5; float [k]=1e10; float [l]=-1e10; integer [m]=-2147483648;\n");
    struct IntegerCase {
        const char* path;
        std::int32_t value;
    } integers[] = {{"a", 3}, {"b", 2}, {"c", -2}, {"d", -3}, {"e", -5}, {"f", 12}, {"g", 0},
                    {"h", 2}, {"i", 7}, {"k", INT_MAX}, {"l", INT_MIN}, {"m", INT_MIN}};
    for (const auto& c : integers)
        EXPECT_EQ(get_integer(database, c.path), c.value) << c.path;
    EXPECT_EQ(get_float(database, "h"), 1.5f);
    EXPECT_EQ(get_float(database, "i"), 7.0f);
    EXPECT_EQ(get_float(database, "g"), 0.0f);
    EXPECT_EQ(get_string(database, "j"), "0.5");
    EXPECT_EQ(get_string(database, "e"), "-5");
    EXPECT_EQ(get_string(database, "m"), "-2147483648");
}

TEST(ConfigLanguage, ReferencesSearchEnclosingNamespaces)
{
    ConfigDatabase database;
    load(database,
         "integer [x]=1;\n"
         "namespace [A]={ integer [y]=10;\n"
         "  namespace [B]={ integer [x]=100; float [sum]=x + y; float [outer]=A.y; }\n"
         "  float [inner]=B.sum + x; }\n"
         "namespace [C]={ float [z]=A.B.sum; }\n");
    // sum is B's x (100) plus y found in A (10). In A.inner, x is not declared in A, so the
    // top-level x (1) is used, giving 110 + 1 = 111.
    EXPECT_EQ(get_float(database, "A.B.sum"), 110.0f);  // the inner x hides the outer one
    EXPECT_EQ(get_float(database, "A.B.outer"), 10.0f);
    EXPECT_EQ(get_float(database, "A.inner"), 111.0f);
    EXPECT_EQ(get_float(database, "C.z"), 110.0f);
    // A sibling's names need its namespace's path.
    EXPECT_EQ(load_error("namespace [P]={ integer [a]=1; } namespace [Q]={ integer [b]=a; }\n"),
              "ConfigDatabase -- Object not defined -- <a>");
    EXPECT_EQ(load_error("namespace [P]={ integer [a]=1; } namespace [Q]={ integer [b]=P.a; }\n"), "(loaded)");
}

// fire assigns its members in a different order from the typedef. It also assigns [Unused], which
// key does not declare; loading accepts it, but reading fire.Unused fails.
const char* const key_file =
    "namespace [Game Options]={ integer [Use MPH]=1; }\n"
    "typedef [key]={ string [Device Name]; integer [type]; }\n"
    "key [fire]={ [type]=2; [Device Name]=\"Keyboard\"; [Unused]=9; };\n"
    "key [alias]=fire;\n"
    "integer [plain]=3;\n";

TEST(ConfigStore, PathsMembersAndAliases)
{
    ConfigDatabase database;
    load(database, key_file);
    EXPECT_EQ(get_integer(database, "Game Options.Use MPH"), 1);
    EXPECT_EQ(get_string(database, "fire.Device Name"), "Keyboard");
    EXPECT_EQ(get_integer(database, "alias.type"), 2);
    database.set_integer("alias.type", 3);  // a member path follows the alias
    EXPECT_EQ(get_integer(database, "fire.type"), 3);

    struct Case {
        const char* path;
        const char* message;
    } failures[] = {
        {"Game Options.Nothing", "ConfigDatabase -- Object not defined -- <Game Options.Nothing><>"},
        {"Nothing", "ConfigDatabase -- Object not defined -- <Nothing><>"},
        {"Game Options", "ConfigDatabase -- is a namespace"},
        {"key", "ConfigDatabase -- variable does not exist"},
        {"fire", "ConfigDatabase -- Unexpected node type"},
        {"alias", "ConfigDatabase -- Unexpected node type"},
        {"plain.x", "ConfigDatabase -- does not have members"},
        {"fire.Unused", "no such member"},
        {"fire.type.x", "lhs not a compound object"},
    };
    // For each bad path, the getter must throw and leave "preset", and set_integer must throw
    // without changing the saved text. A whole record such as fire also refuses the literal.
    for (const Case& c : failures) {
        std::string text = "preset";
        try {
            database.get_string(c.path, text);
            ADD_FAILURE() << c.path << " did not fail";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), c.message) << c.path;
        }
        EXPECT_EQ(text, "preset") << c.path;
        // A setter fails on the same paths; a record takes no literal.
        std::string before = database.to_text();
        EXPECT_THROW(database.set_integer(c.path, 1), std::runtime_error) << c.path;
        EXPECT_EQ(database.to_text(), before) << c.path;
    }
}

TEST(ConfigStore, MembersOfMembers)
{
    ConfigDatabase database;
    load(database,
         "typedef [inner]={ integer [x]; string [s]; }\n"
         "typedef [outer]={ integer [y]; inner [in]; }\n"
         "outer [o]={ [in]={ [s]=\"deep\"; [x]=1; }; [y]=2; };\n");
    // In the source, [in] is given [s] before [x], and [y] comes after [in]; reading by path does
    // not depend on that order.
    EXPECT_EQ(get_integer(database, "o.in.x"), 1);
    EXPECT_EQ(get_integer(database, "o.y"), 2);
    database.set_string("o.in.s", "set");
    ConfigDatabase again;
    load(again, database.to_text());
    EXPECT_EQ(get_string(again, "o.in.s"), "set");
    EXPECT_EQ(get_integer(again, "o.in.x"), 1);
    // After one save and reload, the text is stable.
    EXPECT_EQ(again.to_text(), database.to_text());
}

TEST(ConfigWriter, WritesTheLayout)
{
    ConfigDatabase database;
    load(database,
         "namespace [Sound Options]={ integer [Level]=5; float [Balance]=0.5; }\n"
         "typedef [key]={ string [Device Name]; integer [type]; }\n"
         "key [fire]={ [type]=1; [Device Name]=\"Mouse\"; };\n");
    database.set_string("fire.Device Name", "Keyboard");
    database.set_integer("fire.type", 2);
    // Members are written in the typedef's order, Device Name before type, although the source
    // assigned type first. Lines end in CRLF and members are indented by a tab. A namespace closes
    // with "}", while a record value closes with "};".
    EXPECT_EQ(database.to_text(),
              "namespace [Sound Options]={\r\n"
              "\tinteger [Level]=5;\r\n"
              "\tfloat [Balance]=0.5;\r\n"
              "}\r\n"
              "\r\n"
              "typedef [key]={\r\n"
              "\tstring [Device Name];\r\n"
              "\tinteger [type];\r\n"
              "}\r\n"
              "\r\n"
              "key [fire]={\r\n"
              "\t[Device Name]=\"Keyboard\";\r\n"
              "\t[type]=2;\r\n"
              "};\r\n");
}

TEST(ConfigWriter, EmptyLinesSeparateKindsNotVariables)
{
    ConfigDatabase database;
    load(database, "namespace [a]={ } namespace [b]={ integer [i]=1; } integer [c]=1; integer [d]=2;\n"
                   "typedef [t]={ } integer [e]=3;\n");
    // A blank line follows each namespace or typedef block, and follows a run of variables when a
    // different kind comes next. The consecutive integers c and d stay together, and nothing
    // follows the last entry.
    EXPECT_EQ(database.to_text(),
              "namespace [a]={\r\n}\r\n\r\n"
              "namespace [b]={\r\n\tinteger [i]=1;\r\n}\r\n\r\n"
              "integer [c]=1;\r\ninteger [d]=2;\r\n\r\n"
              "typedef [t]={\r\n}\r\n\r\n"
              "integer [e]=3;\r\n");
}

TEST(ConfigWriter, LoadSaveLoadKeepsEveryDeclarationAndValue)
{
    // N.twice uses Top before Top is declared, and the type names contain spaces and dots. The
    // file still loads, so references are not limited to earlier declarations.
    const std::string source =
        "string [name]=\"Quell\" ;\n"
        "namespace [N]={ float [half]= 1 / 2 ; integer [twice]=Top * 2;\n"
        "  namespace [Deep]={ string [joined]=name & \"-\" & half; } }\n"
        "integer [Top]=21;\n"
        "typedef [my key]={ string [Device Name]; float [increase speed]; }\n"
        "namespace [Keys]={ [my key] [fire]={ [increase speed]=-0.5; [Device Name]=\"Pad\"; };\n"
        "  typedef [t2]={ integer [v]; } }\n"
        "Keys.t2 [dotted]={ [v]=4; };\n"
        "[my key] [alias]=Keys.fire;\n"
        "integer [intkey]=\"12abc\";\n";
    ConfigDatabase first;
    load(first, source);
    std::string written = first.to_text();
    ConfigDatabase second;
    load(second, written);
    EXPECT_EQ(second.to_text(), written);
    for (const char* path : {"name", "N.half", "N.twice", "N.Deep.joined", "Top", "Keys.fire.Device Name",
                             "Keys.fire.increase speed", "dotted.v", "alias.increase speed", "intkey"})
        EXPECT_EQ(get_string(second, path), get_string(first, path)) << path;
    EXPECT_EQ(get_string(second, "N.Deep.joined"), "Quell-0.5");
    // Expressions are saved as their source text, spacing included, not as the value computed from
    // them.
    EXPECT_NE(written.find("float [half]= 1 / 2 ;"), std::string::npos);  // texts kept as written
}

TEST(ConfigWriter, SetValuesReadBackAfterASave)
{
    ConfigDatabase database;
    load(database, "integer [i]=0; float [f]=0; string [s]=\"\";\n"
                   "typedef [k]={ string [n]; float [v]; } k [key]={ [n]=\"\"; [v]=0; };\n");
    // Integers round-trip exactly across the whole range, INT_MIN and INT_MAX included.
    for (std::int32_t value : {0, 5, -5, -123456789, 123456789, INT_MAX, INT_MIN}) {
        database.set_integer("i", value);
        ConfigDatabase again;
        load(again, database.to_text());
        EXPECT_EQ(get_integer(again, "i"), value);
    }
    for (float value : {0.75f, -0.5f, 1e-5f, -3.25e-7f, 1234567.0f, 1e6f, 3e38f, 1.17549435e-38f}) {
        database.set_float("f", value);
        database.set_float("key.v", value);
        EXPECT_EQ(get_float(database, "f"), value);
        ConfigDatabase again;
        load(again, database.to_text());
        // In memory the float is exact, but the saved text keeps only six digits. The reloaded
        // value is therefore compared with that text parsed back, within gtest's float tolerance.
        float written = std::strtof(get_string(database, "f").c_str(), nullptr);  // the six digits the text keeps
        EXPECT_FLOAT_EQ(get_float(again, "f"), written) << value;
        EXPECT_FLOAT_EQ(get_float(again, "key.v"), written) << value;
    }
    database.set_float("f", 0.75f);
    EXPECT_NE(database.to_text().find("float [f]=0.75;\r\n"), std::string::npos);
    database.set_float("f", INFINITY);
    database.set_float("key.v", NAN);
    ConfigDatabase special;
    load(special, database.to_text());
    // Infinity and NaN, whether in a variable or a record member, still read as infinity and NaN
    // after saving and reloading.
    EXPECT_TRUE(std::isinf(get_float(special, "f")));
    EXPECT_TRUE(std::isnan(get_float(special, "key.v")));
}

TEST(ConfigWriter, StringsCannotInjectConfigurationText)
{
    ConfigDatabase database;
    load(database, "string [s]=\"\"; typedef [k]={ string [n]; } k [key]={ [n]=\"\"; };\n");
    const std::string hostile = "Pad\"; integer [evil]=1; string [t]=\"";
    database.set_string("s", hostile);
    database.set_string("key.n", hostile);
    // set_string turns each double quote into a single quote. The saved literal can then never be
    // closed early, so "evil" is never declared after the reload.
    const std::string expected = "Pad'; integer [evil]=1; string [t]='";
    EXPECT_EQ(get_string(database, "s"), expected);
    EXPECT_EQ(get_string(database, "key.n"), expected);  // a member holds the string, not source text
    ConfigDatabase again;
    load(again, database.to_text());
    EXPECT_EQ(get_string(again, "s"), expected);
    EXPECT_EQ(get_string(again, "key.n"), expected);
    EXPECT_THROW(get_integer(again, "evil"), std::runtime_error);
}

class ConfigSave : public test::GameFixture {};

TEST_F(ConfigSave, ReplacesTheFileOrReportsFailure)
{
    ConfigDatabase database;
    load(database, "integer [a]=1;\n");
    // The path uses backslashes; with no such directory, save reports false instead of throwing.
    EXPECT_FALSE(database.save("Missing\\Options.txt"));  // no such directory
    test::make_dirs(user("Common"));
    test::write_file(user("Common/Options.txt"), "old");
    ASSERT_TRUE(database.save("Common\\Options.txt"));
    // The old contents are replaced whole, and the file holds exactly the CRLF text that to_text
    // gives.
    EXPECT_EQ(test::read_file(user("Common/Options.txt")), "integer [a]=1;\r\n");
}

}  // namespace
