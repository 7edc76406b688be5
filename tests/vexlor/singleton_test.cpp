#include "vexlor/singleton.h"

#include <gtest/gtest.h>

#include <new>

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
struct Engine : Other, Registry {};

TEST(Singleton, LivesFromConstructionToDestruction)
{
    EXPECT_FALSE(Widget::exists());
    {
        Widget widget;
        EXPECT_TRUE(Widget::exists());
        EXPECT_EQ(&Widget::instance(), &widget);
        EXPECT_EQ(&Widget::get(), &widget);
        Widget::hide();
        EXPECT_FALSE(Widget::exists());
        Widget::show();
        EXPECT_TRUE(Widget::exists());
        EXPECT_EQ(Widget::instance().value, 7);
    }
    EXPECT_FALSE(Widget::exists());
    Widget again;
    EXPECT_EQ(&Widget::instance(), &again);
}

TEST(Singleton, ConstructionShowsANewInstance)
{
    {
        Widget widget;
        Widget::hide();
    }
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

void second_instance() { Widget a, b; }
void instance_missing() { Widget::instance(); }
void instance_hidden() { Widget w; Widget::hide(); Widget::instance(); }
void get_missing() { Widget::get(); }
void get_hidden() { Widget w; Widget::hide(); Widget::get(); }
void hide_missing() { Widget::hide(); }
void show_missing() { Widget::show(); }
void destroyed_twice()
{
    alignas(Widget) unsigned char storage[sizeof(Widget)];
    Widget* widget = new (storage) Widget;
    widget->~Widget();
    widget->~Widget();
}

// Misuse ends the process with the C library's assertion message, naming the
// check and its place.
TEST(SingletonDeathTest, MisuseAbortsNamingTheCheck)
{
    testing::GTEST_FLAG(death_test_style) = "threadsafe";
    struct Case {
        void (*misuse)();
        const char* message;
    };
    const Case cases[] = {
        {second_instance, "vexlor/singleton:24: .*Assertion `_instance==0' failed"},
        {destroyed_twice, "vexlor/singleton:31: .*Assertion `_instance!=0' failed"},
        {instance_hidden, "vexlor/singleton:37: .*Assertion `!_hidden' failed"},
        {instance_missing, "vexlor/singleton:38: .*Assertion `_instance!=0' failed"},
        {get_hidden, "vexlor/singleton:44: .*Assertion `!_hidden' failed"},
        {get_missing, "vexlor/singleton:45: .*Assertion `_instance!=0' failed"},
        {hide_missing, "vexlor/singleton:59: .*Assertion `_instance!=0' failed"},
        {show_missing, "vexlor/singleton:65: .*Assertion `_instance!=0' failed"},
    };
    for (const Case& c : cases)
        EXPECT_DEATH(c.misuse(), c.message);
}

}  // namespace
