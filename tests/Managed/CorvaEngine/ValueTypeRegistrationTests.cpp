/*
 * Checks that the managed runtime knows the engine's value types the way scripts reach them: by
 * class lookup, by field offset, by method name and through composite formatting. The first test
 * holds a table of expected layouts against the runtime's class records. The second boxes a
 * Vector3 and invokes its members on the value inside the box. The third sends boxed values
 * through the formatter and the logger, with Formatted carrying UTF-8 text in and out, and ends
 * with an exception that has to pass through the formatter.
 */
#include "Managed/CorvaEngine/CorvaEngineImage.h"
#include "Managed/CorvaEngine/DefaultLogger.h"
#include "Managed/CorvaEngine/Keyframe.h"
#include "Managed/CorvaEngine/Matrix4x4.h"
#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/Quaternion.h"
#include "Managed/CorvaEngine/Rect.h"
#include "Managed/CorvaEngine/RectOffset.h"
#include "Managed/CorvaEngine/Vector2.h"
#include "Managed/CorvaEngine/Vector3.h"
#include "Managed/CorvaEngine/Vector4.h"
#include "tests/Managed/CorvaEngine/ValueTypeTestSupport.h"

#include "Platform/ManagedRuntime/ClassInfo.h"
#include "Platform/ManagedRuntime/ClassLibrary/StringFormatter.h"
#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"
#include "Platform/ManagedRuntime/FieldInfo.h"
#include "Platform/ManagedRuntime/Image.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Platform/ManagedRuntime/MethodInfo.h"
#include "Platform/ManagedRuntime/String.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace CorvaEngineTests
{
namespace
{
// One expected row. klass is the address of the static class record, so the lookup by name is
// checked for identity and not for a look-alike.
struct Registered
{
    const char* name;
    const Nakri::ClassInfo* klass;
    // Bytes of the bare value without the box header: three floats make 12 for Vector3, although
    // its first field is recorded at offset 16.
    uint32_t size;
    // In memory order, because the index of a name decides the offset it is checked against.
    std::vector<std::string> fields;
};

// Script fields of these types are read and written at the offsets the
// runtime records, in the engine's layouts.
TEST(ValueTypeRegistration, TheEngineAssemblyKnowsTheValueTypesAndTheirFields)
{
    using namespace CorvaEngine;
    // Matrix4x4 is listed column by column: m00, m10, m20 and m30 come first, so m01 has index 4
    // and is expected at offset 16 + 4 * 4 = 32. Listing it by rows would transpose matrices that
    // scripts read.
    const Registered types[] = {
        {"Vector2", &Nakri::ValueTypeClass<Vector2>::s_Class, 8, {"x", "y"}},
        {"Vector3", &Nakri::ValueTypeClass<Vector3>::s_Class, 12, {"x", "y", "z"}},
        {"Vector4", &Nakri::ValueTypeClass<Vector4>::s_Class, 16, {"x", "y", "z", "w"}},
        {"Quaternion", &Nakri::ValueTypeClass<Quaternion>::s_Class, 16, {"x", "y", "z", "w"}},
        {"Rect", &Nakri::ValueTypeClass<Rect>::s_Class, 16, {"x", "y", "width", "height"}},
        {"Keyframe", &Nakri::ValueTypeClass<Keyframe>::s_Class, 16, {"time", "value", "inSlope", "outSlope"}},
        {"Matrix4x4",
         &Nakri::ValueTypeClass<Matrix4x4>::s_Class,
         64,
         {"m00", "m10", "m20", "m30", "m01", "m11", "m21", "m31", "m02", "m12", "m22", "m32", "m03", "m13", "m23",
          "m33"}},
    };
    const Nakri::Assembly* engine = Nakri::GetRootDomain()->OpenAssembly(kCorvaEngineImageName);
    // Fatal, because the loop dereferences engine.
    ASSERT_NE(engine, nullptr);
    for (const Registered& type : types)
    {
        SCOPED_TRACE(type.name);
        EXPECT_EQ(engine->GetImage()->FindClass("CorvaEngine", type.name), type.klass);
        EXPECT_TRUE(type.klass->IsValueType());
        EXPECT_EQ(type.klass->GetElementSize(), type.size);
        const std::vector<const Nakri::FieldInfo*>& fields = type.klass->GetFields();
        // Fatal as well: the loop below indexes both lists by the same i and would run past the
        // shorter one.
        ASSERT_EQ(fields.size(), type.fields.size());
        // For Vector3 the offsets come to 16, 20 and 24.
        for (size_t i = 0; i < fields.size(); ++i)
        {
            EXPECT_EQ(fields[i]->GetName(), type.fields[i]);
            // Boxed: after the 16-byte header, one float after another.
            EXPECT_EQ(fields[i]->GetOffset(), int32_t(16 + 4 * i));
            EXPECT_EQ(fields[i]->GetType(), &Nakri::ValueTypeClass<float>::s_Class);
        }
    }
}
// Reflection reaches the text form, hash and Equals of a boxed value.
TEST(ValueTypeRegistration, BoxedValuesAnswerTheirMembersByName)
{
    using CorvaEngine::Vector3;
    const Nakri::ClassInfo* klass = &Nakri::ValueTypeClass<Vector3>::s_Class;
    const Vector3 value(-1.0f, 0.0f, -3.0f);
    System::Object* box = Nakri::Box<Vector3>::New(value);
    // Points at the value within the box. The three calls below use it as their instance, so box
    // and self refer to the same floats.
    void* self = Nakri::UnboxValue(box);

    // Shared by the three calls. It is checked after each one, before the result is unboxed or
    // cast.
    System::Exception* exception = nullptr;
    System::Object* hash = Nakri::Invoke(Nakri::FindMethod(klass, "GetHashCode", 0), self, nullptr, &exception);
    ASSERT_EQ(exception, nullptr);
    // Worked from the float bits: -1 is 0xBF800000, 0 adds nothing, and -3 is 0xC0400000, which
    // shifted right by two with its sign becomes 0xF0100000. The exclusive or of the two is
    // 0x4F900000.
    EXPECT_EQ(uint32_t(Nakri::Unbox<int32_t>(hash)), 0x4F900000u);

    // A second box with the same floats, so Equals has to compare contents and cannot succeed on
    // identity.
    void* args[] = {Nakri::Box<Vector3>::New(value)};
    System::Object* equal = Nakri::Invoke(Nakri::FindMethod(klass, "Equals", 1), self, args, &exception);
    ASSERT_EQ(exception, nullptr);
    EXPECT_TRUE(Nakri::Unbox<bool>(equal));

    System::Object* text = Nakri::Invoke(Nakri::FindMethod(klass, "ToString", 0), self, nullptr, &exception);
    ASSERT_EQ(exception, nullptr);
    EXPECT_EQ(System::String::ToUtf8(static_cast<System::String*>(text)), "(-1.0, 0.0, -3.0)");
}

// An exception raised while the argument is turned into text is not caught here. The last check of
// the formatting test relies on that.
std::string Formatted(const char* format, System::Object* argument)
{
    System::Object* args[] = {argument};
    return Text(Nakri::StringFormatter::Format(System::String::New(format), args, 1));
}

TEST(ValueTypeRegistration, CompositeFormattingUsesTheValuesOwnText)
{
    using CorvaEngine::HideFlags;
    // The enum rows show how the specifier chooses the form: with none or with G a known constant
    // prints its name, with D its number, so DontSave appears once as a name and once as 52.
    const struct
    {
        const char* format;
        System::Object* argument;
        const char* expected;
    } cases[] = {
        {"at {0}", Boxed(CorvaEngine::Vector3(1.0f, 2.5f, -3.0f)), "at (1.0, 2.5, -3.0)"},
        {"{0}", Boxed(CorvaEngine::Rect(1.0f, 2.0f, 3.0f, 4.0f)), "(x:1.00, y:2.00, width:3.00, height:4.00)"},
        {"{0}", Boxed(HideFlags::DontSave), "DontSave"},
        {"{0:G}", Boxed(HideFlags::HideInHierarchy), "HideInHierarchy"},
        // No constant of that value, or a number asked for.
        {"{0}", Boxed(HideFlags(3)), "3"},
        {"{0:D}", Boxed(HideFlags::DontSave), "52"},
        {"{0}", Boxed(CorvaEngine::SendMessageOptions::RequireReceiver), "RequireReceiver"},
        {"{0}", Boxed(CorvaEngine::SendMessageOptions::ReceiverOptional), "ReceiverOptional"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Formatted(c.format, c.argument), c.expected) << c.format << " " << c.expected;

    // What Debug.Log(vector) shows.
    EXPECT_EQ(Text(CorvaEngine::DefaultLogger::MessageText(Boxed(CorvaEngine::Vector3(1.0f, 2.5f, -3.0f)))),
              "(1.0, 2.5, -3.0)");

    // What the value's own text raises reaches the caller.
    System::Object* recordless = CorvaEngine::RectOffset::StaticClass()->New();
    // The text is dropped because the exception is what counts. Had the formatter swallowed it,
    // klass would stay null and the next check would fail.
    const Raised raised = RaisedBy([&] { Formatted("{0}", recordless); });
    EXPECT_EQ(raised.klass, System::NullReferenceException::StaticClass());
    EXPECT_EQ(raised.message, "GetRef");
}
} // namespace
} // namespace CorvaEngineTests
