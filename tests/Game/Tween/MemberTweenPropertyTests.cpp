/*
 * Tests tweens that reach a target's members by name through getter and setter delegates: the
 * values written, integer rounding and wrapping, equality, and accessors that are missing, null,
 * swapped or failing. A test gives TweenManager a target and a config, moves time with Frame, 0.25
 * seconds unless a length is passed, and reads the target's fields back. Guarded wraps calls into
 * managed code, while RaisedClass returns the class of an exception for comparison. Rounds that
 * break a property end by clearing the manager's list, so that it isn't ticked in the next one.
 */
#include "Game/Tween/MemberTweenProperties.h"
#include "Game/Tween/PathTweenProperties.h"
#include "Game/Tween/Spline.h"
#include "Game/Tween/TweenProperties.h"
#include "Game/Tween/TweenUtils.h"
#include "Runtime/Mono/ManagedExceptionReport.h"
#include "tests/Game/Tween/TweenSceneTestSupport.h"

#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"

#include <limits>
#include <string>

namespace TweenTests
{
namespace
{
using CorvaEngine::Color;
using TweenEngine::TweenProperty;

class MemberTweenProperties : public TweenSceneTest
{
protected:
    System::String* Name(const char* name) { return System::String::New(name); }
};

// Clears a member property's setter or its getter.
template <class Property> void ClearAccessor(TweenProperty* property, bool setter)
{
    // The cast is not checked at run time, so Property has to be the property's own class or a
    // base of it.
    auto* member = static_cast<Property*>(property);
    if (setter)
        member->setter = nullptr;
    else
        member->getter = nullptr;
}

TEST_F(MemberTweenProperties, IntMemberRoundsHalvesToEven)
{
    MemberTarget* target = MemberTarget::New();
    // 0 to 3 over 1.5 s in frames of 0.25: 0.5, 1, 1.5, 2, 2.5, 3.
    Guarded([&] { TweenManager::To(target, 1.5f, TweenConfig::New()->IntMember(Name("count"), 3)); });
    std::vector<int32_t> seen;
    for (int frame = 0; frame < 6; ++frame)
    {
        Frame();
        seen.push_back(target->count);
    }
    // Half values go to the even neighbour: 0.5 to 0, 1.5 to 2, 2.5 to 2. Rounding them up would
    // give 1, 1, 2, 2, 3, 3.
    EXPECT_EQ(seen, (std::vector<int32_t>{0, 1, 2, 2, 2, 3}));
}

TEST_F(MemberTweenProperties, IntMemberSumsAndDifferencesWrapAsManagedIntsDo)
{
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    // Worked through in 32 bits. To kMax from -1 the difference is 2^31, which wraps to kMin. From
    // kMin to kMax it is 2^32 - 1, which wraps to -1. A relative From adds its 1 to kMax first and
    // so also starts at kMin. A relative To takes the configured 1 as the difference and adds
    // nothing beforehand.
    const struct
    {
        const char* name;
        int32_t current;
        int32_t configured;
        bool from;
        bool relative;
        int32_t start;
        int32_t diff;
    } cases[] = {
        {"to the far end", -1, kMax, false, false, -1, kMin},
        {"from the far end", kMax, kMin, true, false, kMin, -1},
        {"relative from past the end", kMax, 1, true, true, kMin, -1},
        {"relative to", kMax, 1, false, true, kMax, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        MemberTarget* target = MemberTarget::New();
        target->count = c.current;
        TweenEngine::IntMemberTweenProperty* property = nullptr;
        Guarded(
            [&]
            {
                property = TweenEngine::IntMemberTweenProperty::New(Name("count"), c.configured, c.relative);
                TweenConfig* config = TweenConfig::New()->AddTweenProperty(property);
                if (c.from)
                    TweenManager::From(target, 1.0f, config);
                else
                    TweenManager::To(target, 1.0f, config);
            });
        Frame();
        EXPECT_EQ(property->startValue, c.start);
        EXPECT_EQ(property->diffValue, c.diff);
    }
}

TEST_F(MemberTweenProperties, NamedMembersMoveToAndFromTheirValues)
{
    // A To runs from the current value to the configured one: alpha from 1 to 2, offset y from 2
    // to 10. Relative adds the current value to the goal, 1 + 2 = 3 and 2 + 10 = 12. A From uses
    // the same two ends in the other order, so it finishes where the target stood. The x and z of
    // offset stay at 1 and 3 throughout.
    const struct
    {
        const char* name;
        bool from;
        bool relative;
        float alphaHalfway;
        float alphaEnd;
        Vector3 offsetHalfway;
        Vector3 offsetEnd;
    } cases[] = {
        {"to", false, false, 1.5f, 2.0f, {1.0f, 6.0f, 3.0f}, {1.0f, 10.0f, 3.0f}},
        {"relative to", false, true, 2.0f, 3.0f, {1.0f, 7.0f, 3.0f}, {1.0f, 12.0f, 3.0f}},
        {"from", true, false, 1.5f, 1.0f, {1.0f, 6.0f, 3.0f}, {1.0f, 2.0f, 3.0f}},
        {"relative from", true, true, 2.0f, 1.0f, {1.0f, 7.0f, 3.0f}, {1.0f, 2.0f, 3.0f}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        MemberTarget* target = MemberTarget::New();
        target->alpha = 1.0f;
        target->offset = Vector3(1.0f, 2.0f, 3.0f);
        target->tint = Color(0.0f, 0.0f, 0.0f, 0.0f);
        Guarded(
            [&]
            {
                TweenConfig* config = TweenConfig::New()
                                          ->FloatMember(Name("alpha"), 2.0f, c.relative)
                                          ->Vector3YMember(Name("offset"), c.relative ? 10.0f : 10.0f, c.relative)
                                          ->ColorMember(Name("tint"), Color(1.0f, 1.0f, 1.0f, 1.0f), false);
                if (c.from)
                    TweenManager::From(target, 1.0f, config);
                else
                    TweenManager::To(target, 1.0f, config);
            });
        // Steps of half the duration give values that floats hold exactly, which lets the checks
        // below use plain equality.
        Frame(0.5);
        EXPECT_EQ(target->alpha, c.alphaHalfway);
        EXPECT_TRUE(Same(target->offset, c.offsetHalfway)) << Describe(target->offset);
        // The tint is not relative in any case and runs between 0 and 1, so halfway is 0.5 in both
        // directions.
        EXPECT_TRUE(target->tint == Color(0.5f, 0.5f, 0.5f, 0.5f));
        Frame(0.5);
        EXPECT_EQ(target->alpha, c.alphaEnd);
        EXPECT_TRUE(Same(target->offset, c.offsetEnd)) << Describe(target->offset);
        EXPECT_TRUE(target->tint == (c.from ? Color(0.0f, 0.0f, 0.0f, 0.0f) : Color(1.0f, 1.0f, 1.0f, 1.0f)));
    }
}

// What an accessor raises reaches the caller of the accessor delegate as a
// managed exception: a C++ failure becomes one, as on every call into
// scripts.
TEST_F(MemberTweenProperties, AccessorFailuresReachTheCallerAsManagedExceptions)
{
    const struct
    {
        const char* name;
        // Chooses what the faulty member does when read or written: 0 works, 1 raises a managed
        // exception, 2 fails in C++. The last arrives as a plain System::Exception that keeps the
        // message.
        int32_t faultKind;
        const Nakri::ClassInfo* raised;
        const char* message;
    } cases[] = {
        {"no fault", 0, nullptr, nullptr},
        {"managed", 1, System::ArgumentException::StaticClass(), "managed fault"},
        {"native", 2, System::Exception::StaticClass(), "native fault"},
    };
    // Catches managed exceptions and nothing else, so a C++ exception that came through
    // unconverted would leave the lambda and fail the test.
    const auto managedRaised = [](auto&& body) -> System::Exception*
    {
        try
        {
            body();
        }
        catch (const Nakri::ManagedException& raised)
        {
            return raised.GetException();
        }
        return nullptr;
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        MemberTarget* target = MemberTarget::New();
        target->alpha = 1.5f;
        TweenEngine::PropertySetter<float>* setter = nullptr;
        TweenEngine::PropertyGetter<float>* getter = nullptr;
        Guarded(
            [&]
            {
                setter = TweenEngine::TweenUtils::CreatePropertySetter<TweenEngine::PropertySetter<float>>(
                    target, Name("faulty"));
                getter = TweenEngine::TweenUtils::CreatePropertyGetter<TweenEngine::PropertyGetter<float>>(
                    target, Name("faulty"));
            });
        ASSERT_NE(setter, nullptr);
        ASSERT_NE(getter, nullptr);
        // The fault is switched on once both delegates exist, so a raise can only come from
        // calling them.
        target->faultKind = c.faultKind;
        float read = 0.0f;
        System::Exception* fromGetter = managedRaised([&] { read = getter->Invoke(); });
        System::Exception* fromSetter = managedRaised([&] { setter->Invoke(2.5f); });
        for (System::Exception* raised : {fromGetter, fromSetter})
        {
            if (c.raised == nullptr)
            {
                EXPECT_EQ(raised, nullptr);
                continue;
            }
            ASSERT_NE(raised, nullptr);
            EXPECT_EQ(raised->GetClass(), c.raised);
            EXPECT_EQ(System::String::ToUtf8(raised->GetMessage()), c.message);
        }
        // A getter that raised returned nothing, so read keeps its 0. The faulty member stands on
        // alpha: the getter gives 1.5 and the setter writes 2.5, and a setter that raised leaves
        // 1.5 in place.
        EXPECT_EQ(read, c.raised == nullptr ? 1.5f : 0.0f);
        EXPECT_EQ(target->alpha, c.raised == nullptr ? 2.5f : 1.5f);
    }
}

TEST_F(MemberTweenProperties, MemberTheTargetLacksIsLoggedAndDropped)
{
    MemberTarget* target = MemberTarget::New();
    // The log has to listen before the tween is made, because the entries are checked without
    // running a frame.
    LogEntries log;
    Tween* tween = nullptr;
    Guarded(
        [&]
        {
            tween = TweenManager::To(
                target, 1.0f, TweenConfig::New()->FloatMember(Name("missing"), 1.0f)->FloatMember(Name("alpha"), 4.0f));
        });
    // Fatal, because the two lines after it index the entries. The first names the missing member,
    // the second the class of the property that was dropped.
    ASSERT_EQ(log.entries.size(), 2u);
    EXPECT_EQ(log.entries[0].message, std::string(TweenEngine::TweenUtils::kMissingPropertyText) + "missing");
    EXPECT_NE(log.entries[1].message.find("FloatMemberTweenProperty"), std::string::npos) << log.entries[1].message;
    // The other property of the same config survives: four frames of 0.25 make up the second, and
    // alpha reaches 4.
    ASSERT_EQ(tween->AllTweenProperties()->Count(), 1);
    Frames(4);
    EXPECT_EQ(target->alpha, 4.0f);
}

TEST_F(MemberTweenProperties, MemberOfAnotherTypeRaisesTheAccessorsError)
{
    MemberTarget* target = MemberTarget::New();
    // Both members exist but hold another type, an int and below a float. Unlike an unknown name,
    // which is logged, this raises out of To itself.
    EXPECT_NE(
        RaisedClass([&] { TweenManager::To(target, 1.0f, TweenConfig::New()->FloatMember(Name("count"), 1.0f)); }),
        nullptr);
    EXPECT_NE(
        RaisedClass([&] { TweenManager::To(target, 1.0f, TweenConfig::New()->ColorMember(Name("alpha"), Color())); }),
        nullptr);
    EXPECT_EQ(TweenManager::get_tweens()->Count(), 0);
}

TEST_F(MemberTweenProperties, EqualityGoesByNameAcrossMemberClasses)
{
    Guarded(
        [&]
        {
            using namespace TweenEngine;
            // The properties named alpha differ in class, in value and partly in the relative
            // flag, so being equal can only rest on the name.
            TweenProperty* floatAlpha = FloatMemberTweenProperty::New(Name("alpha"), 1.0f, false);
            TweenProperty* colorAlpha = ColorMemberTweenProperty::New(Name("alpha"), Color(), true);
            TweenProperty* floatBeta = FloatMemberTweenProperty::New(Name("beta"), 1.0f, false);
            TweenProperty* axisAlpha = Vector3XMemberTweenProperty::New(Name("alpha"), 1.0f, false);
            TweenProperty* position = TweenEngine::PositionTweenProperty::New(Vector3(), false, false);
            TweenProperty* scale = TweenEngine::ScaleTweenProperty::New(Vector3(), false);
            // A material colour is found by its shader property's name.
            TweenProperty* materialAlpha = MaterialColorTweenProperty::New(Color(), Name("alpha"), false);
            const struct
            {
                const char* name;
                TweenProperty* a;
                TweenProperty* b;
                bool equal;
            } cases[] = {
                {"float and colour of one name", floatAlpha, colorAlpha, true},
                {"float and vector axis of one name", floatAlpha, axisAlpha, true},
                {"other names", floatAlpha, floatBeta, false},
                {"member and transform property", floatAlpha, position, false},
                {"member and scale", colorAlpha, scale, false},
                {"material colour and colour member of one name", materialAlpha, colorAlpha, true},
                {"material colour and float member of another name", materialAlpha, floatBeta, false},
                {"material colour and position", materialAlpha, position, false},
            };
            for (const auto& c : cases)
            {
                SCOPED_TRACE(c.name);
                EXPECT_EQ(c.a->Equals(c.b), c.equal);
                EXPECT_EQ(c.b->Equals(c.a), c.equal);
            }
        });
}
TEST_F(MemberTweenProperties, AnAccessorThatScriptsMadeNullRaisesWhereItIsRead)
{
    // A member property's setter and getter are public fields: a null one
    // raises NullReferenceException where it is read, and only there;
    // validation makes the setter again, preparation the getter. Each call
    // runs on a property that a tween of 1 second stepped once before the
    // field was cleared.
    using namespace TweenEngine;
    const struct
    {
        const char* name;
        // Plain function pointers, so each lambda has to capture nothing and to name TweenProperty
        // as its return type, or the different property classes wouldn't fit one table.
        TweenProperty* (*make)();
        void (*clear)(TweenProperty* property, bool setter);
        // A component's tick reads the whole vector first.
        bool tickReadsGetter;
    } kinds[] = {
        {"float",
         []() -> TweenProperty* { return FloatMemberTweenProperty::New(System::String::New("alpha"), 4, false); },
         ClearAccessor<FloatMemberTweenProperty>, false},
        {"int", []() -> TweenProperty* { return IntMemberTweenProperty::New(System::String::New("count"), 4, false); },
         ClearAccessor<IntMemberTweenProperty>, false},
        {"Vector3",
         []() -> TweenProperty*
         { return Vector3MemberTweenProperty::New(System::String::New("offset"), Vector3(4, 4, 4), false); },
         ClearAccessor<Vector3MemberTweenProperty>, false},
        {"Color",
         []() -> TweenProperty*
         { return ColorMemberTweenProperty::New(System::String::New("tint"), Color(1, 1, 1, 1), false); },
         ClearAccessor<ColorMemberTweenProperty>, false},
        {"Vector3 x",
         []() -> TweenProperty* { return Vector3XMemberTweenProperty::New(System::String::New("offset"), 4, false); },
         ClearAccessor<Vector3XMemberTweenProperty>, true},
        {"Vector3 z",
         []() -> TweenProperty* { return Vector3ZMemberTweenProperty::New(System::String::New("offset"), 4, false); },
         ClearAccessor<Vector3XMemberTweenProperty>, true},
        {"Vector3 path",
         []() -> TweenProperty*
         {
             Spline::NodeList* nodes = Spline::NodeList::New();
             nodes->Add(Vector3(0, 0, 0));
             nodes->Add(Vector3(4, 0, 0));
             return Vector3PathMemberTweenProperty::New(System::String::New("offset"), Spline::New(nodes, true), false);
         },
         ClearAccessor<Vector3PathMemberTweenProperty>, false},
    };
    const Nakri::ClassInfo* nullReference = System::NullReferenceException::StaticClass();
    const struct
    {
        const char* name;
        void (*run)(TweenProperty* property, System::Object* target);
        bool readsSetter;
        bool readsGetter;
    } calls[] = {
        {"ValidateTarget", [](TweenProperty* p, System::Object* target) { p->ValidateTarget(target); }, false, false},
        {"PrepareForUse", [](TweenProperty* p, System::Object*) { p->PrepareForUse(); }, false, false},
        {"Tick", [](TweenProperty* p, System::Object*) { p->Tick(0.5f); }, true, true},
    };
    // Leaves a property that has been validated, prepared and ticked once with both accessors, and
    // a tween still running, since one frame is a quarter of its second.
    const auto start = [&](const auto& kind, MemberTarget* target)
    {
        TweenProperty* property = nullptr;
        Guarded(
            [&]
            {
                property = kind.make();
                TweenManager::To(target, 1.0f, TweenConfig::New()->AddTweenProperty(property));
            });
        Frame();
        return property;
    };
    // Seven kinds, two accessors and three calls make 42 rounds. Each starts from a new target and
    // property, because the validating and preparing calls put an accessor back.
    for (const auto& kind : kinds)
        for (const bool setter : {true, false})
            for (const auto& call : calls)
            {
                SCOPED_TRACE(std::string(kind.name) + (setter ? ", setter, " : ", getter, ") + call.name);
                MemberTarget* target = MemberTarget::New();
                TweenProperty* property = start(kind, target);
                kind.clear(property, setter);
                // Reads as two cases. Without a setter every kind raises in Tick. Without a getter
                // just the single-axis kinds do, since they need the current vector to keep the
                // other two axes.
                const bool reads = setter ? call.readsSetter : call.readsGetter && kind.tickReadsGetter;
                EXPECT_EQ(RaisedClass([&] { call.run(property, target); }), reads ? nullReference : nullptr);
                // The tween may still hold a property with a null accessor, and the frame of the
                // next start would tick it.
                Guarded([] { TweenManager::get_tweens()->Clear(); });
            }

    // Preparing for a target that lacks the member logs the name and finds
    // no getter, whose call raises.
    for (const auto& kind : kinds)
    {
        SCOPED_TRACE(std::string(kind.name) + ", a target without the member");
        TweenProperty* property = start(kind, MemberTarget::New());
        // The tween began on a target that has the member. Changing the target behind it lets
        // preparation alone meet the missing name, without a new validation.
        property->ownerTween->target = StandInMaterial::New();
        LogEntries log;
        EXPECT_EQ(RaisedClass([&] { property->PrepareForUse(); }), nullReference);
        ASSERT_EQ(log.entries.size(), 1u);
        EXPECT_EQ(log.entries[0].message.rfind(TweenUtils::kMissingPropertyText, 0), 0u) << log.entries[0].message;
        Guarded([] { TweenManager::get_tweens()->Clear(); });
    }

    // In the manager's walk each frame's tick raises, which the engine logs
    // for the manager's update, and the member stays where it was until the
    // tween's clock (moved before the tick) completes it.
    const struct
    {
        const char* name;
        TweenConfig* (*configure)(TweenConfig* config);
        bool setter;
    } walks[] = {
        {"a float's setter", [](TweenConfig* c) { return c->FloatMember(System::String::New("alpha"), 4); }, true},
        {"a component's getter", [](TweenConfig* c) { return c->Vector3XMember(System::String::New("offset"), 4); },
         false},
    };
    for (const auto& w : walks)
    {
        SCOPED_TRACE(w.name);
        MemberTarget* target = MemberTarget::New();
        Tween* tween = nullptr;
        Guarded([&] { tween = TweenManager::To(target, 1.0f, w.configure(TweenConfig::New())); });
        LogEntries log;
        Frame();
        EXPECT_TRUE(log.entries.empty());
        // After 0.25 of 1 second the value is 4 * 0.25 = 1. It has to stay there once the accessor
        // is gone.
        EXPECT_EQ(w.setter ? target->alpha : target->offset.x, 1.0f);
        TweenProperty* property = (*tween->AllTweenProperties())[0];
        if (w.setter)
            ClearAccessor<FloatMemberTweenProperty>(property, true);
        else
            ClearAccessor<Vector3XMemberTweenProperty>(property, false);
        // Frames 2, 3 and 4 move the clock to 0.5, 0.75 and 1 second and log one raise each. Frame
        // 5 logs none.
        for (int frame = 2; frame <= 5; ++frame)
        {
            SCOPED_TRACE(frame);
            Frame();
            ASSERT_TRUE(LoggedNullReferences(log, frame <= 4 ? 1 : 0));
            EXPECT_EQ(w.setter ? target->alpha : target->offset.x, 1.0f);
        }
        // Completion goes by the clock and not by the value: the tween is complete although the
        // member stopped at 1 on its way to 4.
        EXPECT_EQ(tween->state, TweenState::Complete);
        Guarded([] { TweenManager::get_tweens()->Clear(); });
    }
}

TEST_F(MemberTweenProperties, ASetterThatScriptsReplacedIsTheOneTheNextTickCalls)
{
    // A float property that ticked through its setter, whose setter a script
    // then swaps for one of another target, or of a member that fails.
    using namespace TweenEngine;
    MemberTarget* first = MemberTarget::New();
    MemberTarget* second = MemberTarget::New();
    FloatMemberTweenProperty* property = nullptr;
    Guarded(
        [&]
        {
            property = FloatMemberTweenProperty::New(System::String::New("alpha"), 4, false);
            TweenManager::To(first, 1.0f, TweenConfig::New()->AddTweenProperty(property));
        });
    Frame();
    Guarded([&] { property->Tick(0.5f); });
    // The value that the first setter wrote serves as the expected one for the later setters at
    // the same time.
    const float atHalf = first->alpha;
    // Set to values that differ from each other and from atHalf, so a write to the wrong target
    // shows.
    first->alpha = 0.0f;
    second->alpha = -1.0f;
    Guarded([&] { property->setter = TweenUtils::CreatePropertySetter<PropertySetter<float>>(second, Name("alpha")); });
    Guarded([&] { property->Tick(0.5f); });
    EXPECT_EQ(second->alpha, atHalf);
    // A tick that held on to the earlier delegate or its target would have written here.
    EXPECT_EQ(first->alpha, 0.0f);

    // The same delegate again and again, then its member fails natively: the
    // failure still arrives as a managed exception.
    Guarded([&] { property->setter = TweenUtils::CreatePropertySetter<PropertySetter<float>>(first, Name("faulty")); });
    for (int tick = 0; tick < 2; ++tick)
        EXPECT_EQ(RaisedClass([&] { property->Tick(0.5f); }), nullptr);
    // The delegate stays the same and only its target's behaviour changes, so a call that worked
    // twice has to be ready to convert a failure on the third.
    first->faultKind = 2;
    EXPECT_EQ(RaisedClass([&] { property->Tick(0.5f); }), System::Exception::StaticClass());
    // Put back, the first target's member is written again.
    Guarded([&] { property->setter = TweenUtils::CreatePropertySetter<PropertySetter<float>>(first, Name("alpha")); });
    // The fault is still on, but it concerns only the faulty member, so writing alpha works.
    Guarded([&] { property->Tick(0.5f); });
    EXPECT_EQ(first->alpha, atHalf);
    Guarded([] { TweenManager::get_tweens()->Clear(); });
}
} // namespace
} // namespace TweenTests
