/*
 * Exercises registration, lookup, module loading and error reporting of the class registry. The
 * tests share the process-wide instance, so what one registers stays visible to those after it.
 */
#include "platform/com/classregistry.h"
#include "platform/com/comerror.h"

#include <gtest/gtest.h>

using namespace com;

namespace {
struct IGreeter : virtual Object {
    virtual QString hello() const = 0;
};
struct Greeter : IGreeter {
    QString hello() const override { return QStringLiteral("hej"); }
};
} // namespace

TEST(ClassRegistry, CreatesRegisteredClassByProgIdOrClsidIgnoringCase)
{
    auto& reg = ClassRegistry::instance();
    reg.registerClass("Test.Greeter", "{AAAA0000-0000-0000-0000-000000000001}",
                      [] { return std::make_shared<Greeter>(); });
    // Goes through create and then a cast to the interface, so both the lookup and the cast must
    // succeed.
    auto g = reg.createAs<IGreeter>("test.GREETER");
    EXPECT_EQ(g->hello(), "hej");
    EXPECT_TRUE(query<IGreeter>(reg.create("{aaaa0000-0000-0000-0000-000000000001}")));
}

TEST(ClassRegistry, LoadsModuleNamedByIdentifierFromPluginFolder)
{
    // The test's environment points PELMORA_PLUGIN_PATH at the build's binary folder.
    auto& reg = ClassRegistry::instance();
    // Shows that the create below does the loading. It holds only until the module is first
    // loaded, as its registration is never withdrawn.
    EXPECT_FALSE(reg.isRegistered("ComTestModule.Thing"));
    ObjectPtr obj = reg.create("ComTestModule.Thing");
    ASSERT_TRUE(obj);
    EXPECT_TRUE(reg.isRegistered("ComTestModule.Thing"));
}

TEST(ClassRegistry, CreateAsRaises13WhenTheObjectLacksTheInterface)
{
    struct Plain : Object {};
    auto& reg = ClassRegistry::instance();
    // No class identifier is given, so this entry can be found by its programmatic identifier
    // alone.
    reg.registerClass("Test.Plain", QString(), [] { return std::make_shared<Plain>(); });
    try {
        reg.createAs<IGreeter>("Test.Plain");
        FAIL() << "expected 13";
    } catch (const ComError& e) {
        EXPECT_EQ(e.number(), vbeTypeMismatch);
        EXPECT_EQ(e.source(), "Test.Plain");
    }
}

TEST(ClassRegistry, UnknownIdentifierRaises429)
{
    try {
        ClassRegistry::instance().create("NoSuchModule.NoClass");
        FAIL() << "expected 429";
    } catch (const ComError& e) {
        EXPECT_EQ(e.number(), 429);
        EXPECT_EQ(e.source(), "NoSuchModule.NoClass");
    }
    // The part before the first dot is empty, so loadModule refuses it before looking in any
    // folder, and tryCreate turns the resulting 429 into nullptr.
    EXPECT_EQ(ClassRegistry::instance().tryCreate("../../etc.passwd"), nullptr);
}
