/*
 * Tests `AssertionException`, which derives from `std::logic_error`. The checks cover the text its
 * `what()` builds from expression, line and file, the accessors for each part, the place
 * `VLX_ASSERT` records, and the exception thrown by `RenderingEnvironment::instance()` when no
 * instance exists.
 */
#include "support/checkplace.h"
#include "vexlor/assertion.h"
#include "vexlor/renderingenvironment.h"

#include <gtest/gtest.h>

namespace {

TEST(AssertionException, MessageNamesExpressionLineAndFile)
{
    try {
        throw vlx::AssertionException("_instance!=0", "vexlor/executebuffer", 19);
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(), "The assertion\n\n  _instance!=0\n\nfailed on line 19 of vexlor/executebuffer.");
        // The reference `dynamic_cast` throws `bad_cast` unless the caught object really is an
        // `AssertionException`.
        auto& assertion = dynamic_cast<const vlx::AssertionException&>(error);
        EXPECT_EQ(assertion.expression(), "_instance!=0");
        EXPECT_EQ(assertion.file(), "vexlor/executebuffer");
        EXPECT_EQ(assertion.line(), 19);
        return;
    }
    FAIL() << "not caught as std::logic_error";
}

TEST(AssertionException, TheMacroReportsTheRealFileAndLine)
{
    int checks = 0;
    // The macro runs once holding and once failing. `line` is set on the line just above it, so it
    // equals the line the macro must report.
    for (const bool holds : {true, false}) {
        std::int32_t line = 0;
        try {
            line = __LINE__ + 1;
            VLX_ASSERT(holds, "holds");
            ++checks;
        } catch (const vlx::AssertionException& error) {
            EXPECT_FALSE(holds);
            EXPECT_EQ(error.expression(), "holds");
            EXPECT_EQ(error.file(), "tests/vexlor/assertion_test.cpp");
            EXPECT_EQ(error.line(), line);
            EXPECT_STREQ(error.what(), ("The assertion\n\n  holds\n\nfailed on line " + std::to_string(line) +
                                        " of tests/vexlor/assertion_test.cpp.")
                                           .c_str());
            EXPECT_TRUE(test::names_its_place(error, "tests/vexlor/assertion_test.cpp"));
        }
    }
    // Only the holding pass gets past the macro, so exactly one increment proves the failing pass
    // threw.
    EXPECT_EQ(checks, 1);
}

// An engine check reports where it stands, not a place written by hand.
TEST(AssertionException, AnEngineCheckNamesItsSource)
{
    try {
        vlx::RenderingEnvironment::instance();
        FAIL() << "no environment, no assertion";
    } catch (const vlx::AssertionException& error) {
        EXPECT_EQ(error.expression(), "_instance!=0");
        EXPECT_TRUE(test::names_its_place(error, "vexlor/renderingenvironment.cpp"));
    }
}

}  // namespace
