#include "Managed/CorvaEngine/ApiAttributes.h"
#include "Managed/CorvaEngine/DataOnlyTypes.h"
#include "Managed/CorvaEngine/SkeletonBone.h"
#include "tests/Managed/CorvaEngine/ValueTypeTestSupport.h"

#include "Platform/ManagedRuntime/FieldInfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace CorvaEngineTests
{
namespace
{
using CorvaEngine::ParameterDefaultAttribute;
using CorvaEngine::ResultTypeRule;
using CorvaEngine::ResultTypeRuleAttribute;

template <class T> T* Made()
{
    auto* made = static_cast<T*>(T::StaticClass()->New());
    EXPECT_NE(made, nullptr);
    return made;
}

ParameterDefaultAttribute* Default(const char* text)
{
    auto* attribute = Made<ParameterDefaultAttribute>();
    attribute->Construct(text != nullptr ? System::String::New(text) : nullptr);
    return attribute;
}

TEST(ApiAttributes, ParameterDefaultsAreEqualByTheirValues)
{
    const struct
    {
        const char* a;
        const char* b;
        bool equal;
    } cases[] = {
        {"1", "1", true}, {"1", "2", false}, {nullptr, nullptr, true}, {nullptr, "1", false}, {"1", nullptr, false}};
    for (const auto& c : cases)
    {
        ParameterDefaultAttribute* a = Default(c.a);
        ParameterDefaultAttribute* b = Default(c.b);
        EXPECT_EQ(a->Equals(b), c.equal) << (c.a ? c.a : "null") << " / " << (c.b ? c.b : "null");
        if (c.equal && c.a != nullptr)
        {
            EXPECT_EQ(a->GetHashCode(), b->GetHashCode());
        }
    }
    ParameterDefaultAttribute* one = Default("1");
    EXPECT_FALSE(one->Equals(System::String::New("1")));
    EXPECT_FALSE(one->Equals(nullptr));
    EXPECT_EQ(Text(static_cast<System::String*>(one->get_Value())), "1");
}

TEST(ApiAttributes, TextLinesAndResultTypeRules)
{
    auto* lines = Made<CorvaEngine::TextLinesAttribute>();
    lines->Construct();
    EXPECT_EQ(lines->lines, 3);

    const struct
    {
        ResultTypeRule rule;
        const char* name;
    } cases[] = {{ResultTypeRule::SameAsArgument, "SameAsArgument"},
                 {ResultTypeRule::ArrayOfArgument, "ArrayOfArgument"},
                 {ResultTypeRule::ComponentOfArgument, "ComponentOfArgument"},
                 {ResultTypeRule(7), "7"}};
    for (const auto& c : cases)
    {
        auto* attribute = Made<ResultTypeRuleAttribute>();
        attribute->Construct(c.rule);
        EXPECT_EQ(Text(attribute->ToString()), c.name);
    }
    auto* byText = Made<ResultTypeRuleAttribute>();
    byText->Construct(System::String::New("T[]"));
    EXPECT_EQ(Text(byText->ToString()), "T[]");
}
TEST(ApiAttributes, SkeletonBoneKeepsItsFieldOrderAndIgnoresTheFlag)
{
    // The animation module reads the record by its layout.
    const Nakri::ClassInfo* bone = Nakri::ClassOf<CorvaEngine::SkeletonBone>::Get();
    std::vector<std::string> names;
    for (const Nakri::FieldInfo* field : bone->GetFields())
        names.push_back(field->GetName());
    EXPECT_EQ(names, (std::vector<std::string>{"name", "parentName", "position", "rotation", "scale"}));

    CorvaEngine::SkeletonBone value;
    value.set_transformModified(5);
    EXPECT_EQ(value.get_transformModified(), 0);
}
TEST(ApiAttributes, HumanBoneKeepsItsTextsBeforeItsLimitsAndCallbackOrdersStartAtOne)
{
    // Native code copies the record by its layout: the two texts, then the limits.
    std::vector<std::string> names;
    for (const Nakri::FieldInfo* field : Nakri::ClassOf<CorvaEngine::HumanBone>::Get()->GetFields())
        names.push_back(field->GetName());
    EXPECT_EQ(names, (std::vector<std::string>{"m_BoneName", "m_HumanName", "limit"}));
    names.clear();
    for (const Nakri::FieldInfo* field : Nakri::ClassOf<CorvaEngine::HumanLimit>::Get()->GetFields())
        names.push_back(field->GetName());
    EXPECT_EQ(names, (std::vector<std::string>{"m_Min", "m_Max", "m_Center", "m_AxisLength", "m_UseDefaultValues"}));

    CorvaEngine::HumanBone bone;
    bone.set_boneName(System::String::New("mixamo:Hips"));
    bone.set_humanName(System::String::New("Hips"));
    EXPECT_EQ(System::String::ToUtf8(bone.get_boneName()), "mixamo:Hips");
    EXPECT_EQ(System::String::ToUtf8(bone.get_humanName()), "Hips");

    auto* order = Made<CorvaEngine::CallbackOrderAttribute>();
    EXPECT_EQ(order->order, 0) << "zeroed before the constructor";
    order->Construct();
    EXPECT_EQ(order->order, 1);
}
} // namespace
} // namespace CorvaEngineTests
