#include "vexlor/assertion.h"

#include <gtest/gtest.h>

namespace {

TEST(AssertionException, MessageNamesExpressionLineAndFile)
{
    try {
        throw vlx::AssertionException("_instance!=0", "vexlor/executebuffer", 19);
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(), "The assertion\n\n  _instance!=0\n\nfailed on line 19 of vexlor/executebuffer.");
        auto& assertion = dynamic_cast<const vlx::AssertionException&>(error);
        EXPECT_EQ(assertion.expression(), "_instance!=0");
        EXPECT_EQ(assertion.file(), "vexlor/executebuffer");
        EXPECT_EQ(assertion.line(), 19);
        return;
    }
    FAIL() << "not caught as std::logic_error";
}

}  // namespace
