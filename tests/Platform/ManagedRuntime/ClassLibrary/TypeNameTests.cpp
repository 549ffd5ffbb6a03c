/*
 * Checks that a written type name, with or without an assembly after a comma, leads to a class
 * record or to null, and that an assembly can be added to a name that has none. A table of texts
 * goes through the lookup, one test run per row. Array brackets, empty name parts and a stray plus
 * are turned down in both the lookup and the completion.
 */
#include "tests/Platform/ManagedRuntime/ManagedTestSupport.h"

#include "Platform/ManagedRuntime/ClassLibrary/TypeName.h"
#include "Platform/ManagedRuntime/Image.h"

#include <string>

using Nakri::TypeName;

namespace
{
struct LookupCase
{
    const char* name;
    // "Namespace.Name" of the class found; null: none.
    const char* found;
};

class TypeNameLookup : public testing::TestWithParam<LookupCase>
{
};
} // namespace

TEST_P(TypeNameLookup, FindsTheClassOrNull)
{
    const Nakri::ClassInfo* klass = TypeName::Find(GetParam().name);
    // The streamed text is evaluated only when the comparison fails, so GetTypeName is never
    // called on the null that this branch expects.
    if (GetParam().found == nullptr)
        EXPECT_EQ(klass, nullptr) << klass->GetTypeName();
    else
    {
        ASSERT_NE(klass, nullptr);
        EXPECT_EQ(klass->GetTypeName(), GetParam().found);
    }
}

// An assembly in the text narrows the search: Test.Dog is found alone but not with mscorlib.
// Spaces around the name and parts after the assembly do not matter, while a comma with nothing
// behind it makes the lookup fail.
INSTANTIATE_TEST_SUITE_P(
    TypeName, TypeNameLookup,
    testing::Values(LookupCase{"System.Int32", "System.Int32"}, LookupCase{"System.Int32, mscorlib", "System.Int32"},
                    LookupCase{"System.Int32, mscorlib.dll", "System.Int32"},
                    LookupCase{" System.String , mscorlib, Version=2.0.0.0, Culture=neutral", "System.String"},
                    LookupCase{"Test.Outer+Inner", "Test.Outer+Inner"},
                    LookupCase{"Test.Outer+Inner, Test", "Test.Outer+Inner"}, LookupCase{"Test.Dog", "Test.Dog"},
                    LookupCase{"Test.Dog, mscorlib", nullptr}, LookupCase{"System.Int32, Test", nullptr},
                    LookupCase{"Test.Outer+Missing", nullptr}, LookupCase{"Test.Outer+", nullptr},
                    LookupCase{"+Inner", nullptr}, LookupCase{"System..Int32", nullptr},
                    LookupCase{".Int32", nullptr}, LookupCase{"System.Int32,", nullptr},
                    LookupCase{"System.Int32[]", nullptr}, LookupCase{"", nullptr}, LookupCase{",", nullptr},
                    LookupCase{"No.Such.Type", nullptr}, LookupCase{"Test.Outer+Test.Inner", nullptr}));

TEST(TypeName, TypeIdentityIsTheClassRecord)
{
    EXPECT_EQ(TypeName::Find("System.Int32"), Nakri::ClassOf<int32_t>::Get());
    // Both spellings must also share one type object, since the comparison is by address.
    EXPECT_EQ(TypeName::Find("System.Int32")->GetSystemType(), TypeName::Find("System.Int32, mscorlib")->GetSystemType());
}

TEST(TypeName, CompletionAppendsTheAssemblyOnlyWhenNoneIsNamed)
{
    EXPECT_EQ(TypeName::CompleteAssemblyName("Game.Door", "Assembly-CSharp"), "Game.Door, Assembly-CSharp");
    // The default assembly must not replace or follow one that is already written.
    EXPECT_EQ(TypeName::CompleteAssemblyName("Game.Door, Other", "Assembly-CSharp"), "Game.Door, Other");
    EXPECT_EQ(TypeName::CompleteAssemblyName("Game.Door+Hinge", "A"), "Game.Door+Hinge, A");
    // Text that is no type name comes back as it is.
    for (const char* text : {"", "Game..Door", "Door+", "+Door", "Game.Door+Inner.Part", "Door[]", "."})
        EXPECT_EQ(TypeName::CompleteAssemblyName(text, "A"), text) << text;
}
