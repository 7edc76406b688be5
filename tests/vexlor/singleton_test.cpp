/*
 * Checks vlx::Singleton through small derived types. A live object is the one instance from its
 * construction to its destruction, and hide and show toggle whether it counts as existing. A
 * singleton base placed after another base still yields its own part of the object. Each misuse
 * runs in a death test, and the expected abort message is built from the line of singleton.h that
 * holds the failing check, found by scanning the header's text.
 */
#include "support/checkplace.h"
#include "vexlor/singleton.h"

#include <gtest/gtest.h>

#include <new>
#include <string>

namespace {

struct Widget : vlx::Singleton<Widget> {
    int value = 7;
};

// A class reached through the singleton of a base part of itself.
struct Registry : vlx::Singleton<Registry> {
    virtual ~Registry() = default;
    int devices = 0;
};
struct Other {
    virtual ~Other() = default;
    int padding = 0;
};
// Listing Other first puts the Registry part after it, so its address can differ from the
// Engine's; the test checks that instance() returns the Registry part itself.
struct Engine : Other, Registry {};

TEST(Singleton, LivesFromConstructionToDestruction)
{
    EXPECT_FALSE(Widget::exists());
    {
        Widget widget;
        EXPECT_TRUE(Widget::exists());
        EXPECT_EQ(&Widget::instance(), &widget);
        EXPECT_EQ(&Widget::get(), &widget);
        // Hiding leaves the object alive but makes exists() report false until show().
        Widget::hide();
        EXPECT_FALSE(Widget::exists());
        Widget::show();
        EXPECT_TRUE(Widget::exists());
        EXPECT_EQ(Widget::instance().value, 7);
    }
    EXPECT_FALSE(Widget::exists());
    // Destruction cleared the instance, so a later object takes its place.
    Widget again;
    EXPECT_EQ(&Widget::instance(), &again);
}

TEST(Singleton, ConstructionShowsANewInstance)
{
    {
        Widget widget;
        Widget::hide();
    }
    // The hidden state from the destroyed object does not carry over to the next one.
    Widget next;  // construction shows the new instance
    EXPECT_TRUE(Widget::exists());
}

TEST(Singleton, BasePartReachesTheWholeObject)
{
    Engine engine;
    EXPECT_EQ(&Registry::instance(), static_cast<Registry*>(&engine));
    Registry::instance().devices = 3;
    EXPECT_EQ(engine.devices, 3);
}

// Each of these breaks one precondition of the singleton; they run only inside EXPECT_DEATH, where
// the failing check ends the child process.
void second_instance() { Widget a, b; }
void instance_missing() { Widget::instance(); }
void instance_hidden() { Widget w; Widget::hide(); Widget::instance(); }
void get_missing() { Widget::get(); }
void get_hidden() { Widget w; Widget::hide(); Widget::get(); }
void hide_missing() { Widget::hide(); }
void show_missing() { Widget::show(); }
void destroyed_twice()
{
    // Placement new into a local buffer lets the destructor run twice without freeing memory, so
    // only the destructor's own check stops it.
    alignas(Widget) unsigned char storage[sizeof(Widget)];
    Widget* widget = new (storage) Widget;
    widget->~Widget();
    widget->~Widget();
}

// The line of singleton.h holding the check `check` after `function`'s
// first line: where a failed check must say it stands.
int check_line(const std::string& function, const std::string& check)
{
    // Once inside turns true at the first line naming the function, it stays true, so the line
    // returned is the first holding the check at or after that line.
    bool inside = false;
    for (int line = 1;; ++line) {
        const std::string text = test::source_line("vexlor/singleton.h", line);
        if (text.empty() && line > 200)
            return 0;
        inside = inside || text.find(function) != std::string::npos;
        if (inside && text.find(check) != std::string::npos)
            return line;
    }
}

// Misuse ends the process with the C library's assertion message, naming the
// check and its real place.
TEST(SingletonDeathTest, MisuseAbortsNamingTheCheck)
{
    // The threadsafe style re-executes the test binary for each death case instead of forking the
    // running process.
    testing::GTEST_FLAG(death_test_style) = "threadsafe";
    struct Case {
        void (*misuse)();
        const char* function;
        const char* check;
        const char* expression;
    };
    // The function strings are matched as plain text: the leading spaces in "    Singleton()" keep
    // it from matching the destructor's line, and the expected expression is written without
    // spaces.
    const Case cases[] = {
        {second_instance, "    Singleton()", "check(_instance == 0", "_instance==0"},
        {destroyed_twice, "~Singleton()", "check(_instance != 0", "_instance!=0"},
        {instance_hidden, "static T& instance()", "check(!_hidden", "!_hidden"},
        {instance_missing, "static T& instance()", "check(_instance != 0", "_instance!=0"},
        {get_hidden, "static T& get()", "check(!_hidden", "!_hidden"},
        {get_missing, "static T& get()", "check(_instance != 0", "_instance!=0"},
        {hide_missing, "static void hide()", "check(_instance != 0", "_instance!=0"},
        {show_missing, "static void show()", "check(_instance != 0", "_instance!=0"},
    };
    for (const Case& c : cases) {
        const int line = check_line(c.function, c.check);
        // A zero line means the check text was not found, and the expected message would then name
        // no real place.
        ASSERT_GT(line, 0) << c.function << " holds no " << c.check;
        EXPECT_DEATH(c.misuse(), "vexlor/singleton\\.h:" + std::to_string(line) + ": .*Assertion `" +
                                     c.expression + "' failed");
    }
}

}  // namespace
