/*
 * Builds small method tables by hand and checks how selectors are looked up in them: the object's
 * own class first, then its superclass, with class methods, instance methods and signatures kept
 * apart. The functions that return a name raise a shared counter, so a test can show that looking
 * a method up does not call it.
 */
#include "Platform/GameKit/GameKit.h"

#include <gtest/gtest.h>

namespace
{
int s_Called = 0;

std::string BaseName(gamekit::Object&)
{
    ++s_Called;
    return "base";
}
std::string DerivedName(gamekit::Object&)
{
    ++s_Called;
    return "derived";
}
gamekit::Id Alloc(const shell::ShellClass* objectClass)
{
    // Makes an object of the class passed in, so that a class inheriting this method can still get
    // objects of its own kind.
    return std::make_shared<gamekit::Object>(objectClass);
}
bool Flag(gamekit::Object&)
{
    return true;
}

// The end marker closes the table, so new methods go above it.
const shell::ShellMethod kBaseMethods[] = {
    gamekit::ClassMethod<gamekit::sig::Alloc>("alloc", &Alloc),
    gamekit::InstanceMethod<gamekit::sig::StringGetter>("name", &BaseName),
    gamekit::InstanceMethod<gamekit::sig::StringGetter>("baseOnly", &BaseName),
    gamekit::InstanceMethod<gamekit::sig::BoolGetter>("flag", &Flag),
    gamekit::kEndOfMethods,
};
const shell::ShellMethod kDerivedMethods[] = {
    gamekit::InstanceMethod<gamekit::sig::StringGetter>("name", &DerivedName),
    gamekit::kEndOfMethods,
};
const shell::ShellClass kBase = {"TestBase", nullptr, nullptr, nullptr, kBaseMethods};
const shell::ShellClass kDerived = {"TestDerived", &kBase, nullptr, nullptr, kDerivedMethods};
// The method table is left out of the initialiser and is therefore null, which lookup must cope
// with.
const shell::ShellClass kBare = {"TestBare", nullptr, nullptr, nullptr};

TEST(GameKitSelectors, LookupWalksUpTheSuperclassesNearestFirst)
{
    gamekit::Object derived(&kDerived);
    const struct
    {
        const char* selector;
        const char* answer;
    } cases[] = {
        {"name", "derived"},
        {"baseOnly", "base"},
    };
    // "name" is in both tables and the derived one wins; "baseOnly" is found only after moving up
    // to the superclass.
    for (const auto& item : cases)
    {
        SCOPED_TRACE(item.selector);
        ASSERT_TRUE(gamekit::RespondsToSelector(derived, item.selector));
        gamekit::sig::StringGetter get =
            gamekit::FindInstanceMethod<gamekit::sig::StringGetter>(derived, item.selector);
        ASSERT_NE(nullptr, get);
        EXPECT_EQ(item.answer, get(derived));
    }
    EXPECT_TRUE(gamekit::ClassRespondsToSelector(&kDerived, "alloc")) << "a class method of the superclass";
}

TEST(GameKitSelectors, WhatAClassLacksIsNotFound)
{
    gamekit::Object derived(&kDerived);
    gamekit::Object bare(&kBare);
    s_Called = 0;
    // Unknown selectors, a class without a table, the other kind of method,
    // and an implementation of another signature.
    EXPECT_FALSE(gamekit::RespondsToSelector(derived, "missing"));
    EXPECT_FALSE(gamekit::RespondsToSelector(bare, "name"));
    EXPECT_FALSE(gamekit::RespondsToSelector(derived, nullptr));
    EXPECT_FALSE(gamekit::RespondsToSelector(derived, "alloc")) << "alloc is a class method";
    EXPECT_FALSE(gamekit::ClassRespondsToSelector(&kDerived, "name")) << "name is an instance method";
    // The selector exists, but its implementation returns a bool. Lookup answers null instead of a
    // pointer that would be called with the wrong type; the next line shows that the right
    // signature finds it.
    EXPECT_EQ(nullptr, gamekit::FindInstanceMethod<gamekit::sig::StringGetter>(derived, "flag"));
    EXPECT_NE(nullptr, gamekit::FindInstanceMethod<gamekit::sig::BoolGetter>(derived, "flag"));
    // TestDerived inherits alloc but no table has "init", while TestBare already fails at alloc.
    // Both give a null object.
    EXPECT_EQ(nullptr, gamekit::AllocInit<gamekit::sig::Init>(&kDerived, "init")) << "no initialiser";
    EXPECT_EQ(nullptr, gamekit::AllocInit<gamekit::sig::Init>(&kBare, "init")) << "no alloc";
    EXPECT_EQ(0, s_Called);
}
} // namespace
