/*
 * Checks how a dotted field path on a script object becomes a ScriptFieldBinding, and how a float
 * is then written through it. BindScriptFieldPath turns the path into a type code and one byte
 * offset from the object, adding up the steps through nested structures. WriteScriptField needs
 * just that binding and the object, and converts the float by the type code. A path can be found
 * and still return false, when its type is not one that a curve writes.
 */
#include "Runtime/Director/ScriptFieldBinding.h"
#include "tests/Runtime/Director/DirectorTestSupport.h"

#include <cstddef>
#include <cstring>

namespace DirectorTests
{
namespace
{
using ScriptFieldBindingTest = DirectorTest;

// Values that no successful lookup in the table produces, so any member that a refused call writes
// shows up.
constexpr ScriptFieldBinding kUntouched{77, 99, 5};

// The result and the binding are expected separately, because a found field of an unsupported type
// fills the binding and still returns false.
struct BindCase
{
    const char* path;
    const Nakri::ClassInfo* klass;
    bool bound;
    // The binding as the call leaves it (kUntouched when it leaves it alone).
    ScriptFieldBinding binding;
};

// Bindings keep their offset as a signed 32-bit number, while offsetof yields size_t.
int32_t At(size_t offset)
{
    return static_cast<int32_t>(offset);
}

// Managed objects have a virtual table: offsets in them are conditionally
// supported, and supported by the compilers used.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
TEST_F(ScriptFieldBindingTest, PathsBindThroughInheritedAndValueTypeFields)
{
    const Nakri::ClassInfo* fields = &FieldBehaviour::s_Class;
    const Nakri::ClassInfo* derived = &DerivedFieldBehaviour::s_Class;
    const Nakri::ClassInfo* asset = &FieldAsset::s_Class;
    // The base for all paths that start with mix: the offset for mix.gains.low is this plus that
    // of gains inside Mix plus that of low inside Gains.
    const int32_t mix = At(offsetof(FieldBehaviour, mix));
    const BindCase cases[] = {
        {"speed", fields, true, {Nakri::kTypeCodeR4, At(offsetof(FieldBehaviour, speed)), 0}},
        {"gain", fields, true, {Nakri::kTypeCodeR8, At(offsetof(FieldBehaviour, gain)), 0}},
        {"active", fields, true, {Nakri::kTypeCodeBoolean, At(offsetof(FieldBehaviour, active)), 0}},
        // Found, but not a type a curve writes: filled, and false.
        {"count", fields, false, {Nakri::kTypeCodeI4, At(offsetof(FieldBehaviour, count)), 0}},
        {"title", fields, false, {Nakri::kTypeCodeString, At(offsetof(FieldBehaviour, title)), 0}},
        {"mix", fields, false, {Nakri::kTypeCodeValueType, mix, 0}},
        // Into structures: each inner step counts its boxed header once.
        {"mix.channels", fields, false, {Nakri::kTypeCodeI4, mix + At(offsetof(Mix, channels)), 0}},
        {"mix.gains.low",
         fields,
         true,
         {Nakri::kTypeCodeR4, mix + At(offsetof(Mix, gains)) + At(offsetof(Gains, low)), 0}},
        {"mix.gains.high",
         fields,
         true,
         {Nakri::kTypeCodeR8, mix + At(offsetof(Mix, gains)) + At(offsetof(Gains, high)), 0}},
        {"extra", derived, true, {Nakri::kTypeCodeR4, At(offsetof(DerivedFieldBehaviour, extra)), 0}},
        {"speed", derived, true, {Nakri::kTypeCodeR4, At(offsetof(DerivedFieldBehaviour, speed)), 0}},
        {"level", asset, true, {Nakri::kTypeCodeR4, At(offsetof(FieldAsset, level)), 0}},
        // Refused: no such field, an empty part, a static field, the fields
        // of the engine's classes, and a step through a reference.
        {"missing", fields, false, kUntouched},
        {"mix.missing", fields, false, kUntouched},
        {"", fields, false, kUntouched},
        {"speed.", fields, false, kUntouched},
        {".speed", fields, false, kUntouched},
        {"shared", fields, false, kUntouched},
        {"m_CachedPtr", asset, false, kUntouched},
        {"holder.inner", fields, false, kUntouched},
        {"title.m_Length", fields, false, kUntouched},
        {"speed.x", fields, false, kUntouched},
    };
    for (const BindCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.klass->GetName()) + " " + c.path);
        System::Object* object = NewScriptingObject(c.klass);
        ASSERT_NE(nullptr, object);
        // Set again for each row, so a refused path is seen to leave the binding alone and not to
        // keep an earlier result.
        ScriptFieldBinding binding = kUntouched;
        EXPECT_EQ(c.bound, BindScriptFieldPath(c.path, object, binding));
        EXPECT_EQ(c.binding.typeCode, binding.typeCode);
        EXPECT_EQ(c.binding.offset, binding.offset);
        EXPECT_EQ(c.binding.reserved, binding.reserved);
    }
    ScriptFieldBinding binding = kUntouched;
    // Without an object there is no class to search: the call returns false and, as with a refused
    // path, does not touch the offset.
    EXPECT_FALSE(BindScriptFieldPath("speed", nullptr, binding));
    EXPECT_EQ(kUntouched.offset, binding.offset);
}
#pragma GCC diagnostic pop

TEST_F(ScriptFieldBindingTest, TheWriteFollowsTheTypeCode)
{
    FieldBehaviour* object = static_cast<FieldBehaviour*>(NewScriptingObject(&FieldBehaviour::s_Class));
    ScriptFieldBinding speed, gain, active, count, low;
    ASSERT_TRUE(BindScriptFieldPath("speed", object, speed));
    ASSERT_TRUE(BindScriptFieldPath("gain", object, gain));
    ASSERT_TRUE(BindScriptFieldPath("active", object, active));
    // Refused, yet filled in with the integer type code and offset; that lets the write further
    // down show that it ignores this type.
    ASSERT_FALSE(BindScriptFieldPath("count", object, count));
    ASSERT_TRUE(BindScriptFieldPath("mix.gains.low", object, low));

    WriteScriptField(speed, object, 1.5f);
    WriteScriptField(gain, object, 0.1f);
    // One offset reaches the inner structure directly, because value types lie inside the object
    // that holds them.
    WriteScriptField(low, object, -2.0f);
    EXPECT_EQ(1.5f, object->speed);
    // The float is widened as it is, so the field holds double(0.1f), which is not the same number
    // as the double 0.1.
    EXPECT_EQ(double(0.1f), object->gain);
    EXPECT_EQ(-2.0f, object->mix.gains.low);

    // Booleans: set beyond 0.001 either way.
    const std::pair<float, bool> booleans[] = {{0.5f, true},  {-0.5f, true},     {0.0005f, false},
                                               {0.0f, false}, {-0.0005f, false}, {1.0f, true}};
    for (const auto& [value, expected] : booleans)
    {
        // Starts from the opposite value, so a write that does nothing fails for true and for
        // false alike.
        object->active = !expected;
        // The magnitude decides, not the sign: -0.5 gives true, while 0.0005 and -0.0005 lie
        // within 0.001 of zero and give false.
        WriteScriptField(active, object, value);
        EXPECT_EQ(expected, object->active) << value;
    }

    // Other types are left alone.
    object->count = 12;
    WriteScriptField(count, object, 3.0f);
    EXPECT_EQ(12, object->count);

    // Works on a copy, so the binding for speed itself stays usable.
    ScriptFieldBinding cleared = speed;
    cleared.Clear();
    // Clear resets the offset and the reserved member but keeps the type code, so a cleared
    // binding cannot be recognised by its type.
    EXPECT_EQ(Nakri::kTypeCodeR4, cleared.typeCode);
    EXPECT_EQ(0, cleared.offset);
    EXPECT_EQ(0u, cleared.reserved);
}
} // namespace
} // namespace DirectorTests
