/*
 * Implements colour arithmetic, comparison, text output and the conversion between float and byte
 * channels, then registers both colour types with the runtime. Approximate equality and hashing go
 * through Vector4, while Equals compares the channels one by one. Clamp01 is shared by Lerp and
 * the conversion to bytes; the plain operators do not clamp, so their results may leave the 0 to 1
 * range.
 */
#include "Managed/CorvaEngine/Color.h"

#include "Managed/CorvaEngine/ValueFormatting.h"
#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/ValueEquality.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

#include <cmath>
#include <type_traits>

template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::Color>::s_Class{
    Nakri::DescribeValueType<CorvaEngine::Color>("CorvaEngine", "Color", Nakri::kClassReferenceFree)};
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::Color32>::s_Class{
    Nakri::DescribeValueType<CorvaEngine::Color32>("CorvaEngine", "Color32", Nakri::kClassReferenceFree)};

namespace CorvaEngine
{
// These sizes leave no room for padding or an extra member, and trivial copyability lets the
// values be copied as raw bytes.
static_assert(sizeof(Color) == 16 && std::is_trivially_copyable_v<Color>, "four floats r, g, b, a");
static_assert(sizeof(Color32) == 4 && std::is_trivially_copyable_v<Color32>, "four bytes r, g, b, a");

namespace
{
// Below 0 gives 0, else above 1 gives 1.
float Clamp01(float value)
{
    // NaN fails both comparisons and comes back unchanged, so callers that cannot accept NaN must
    // test for it themselves.
    if (value < 0.0f)
        return 0.0f;
    return value > 1.0f ? 1.0f : value;
}
} // namespace

Color Color::op_Subtraction(Color x, Color y)
{
    return Color(x.r - y.r, x.g - y.g, x.b - y.b, x.a - y.a);
}

Color Color::op_Multiply(Color color, float factor)
{
    return Color(color.r * factor, color.g * factor, color.b * factor, color.a * factor);
}

bool Color::op_Equality(Color x, Color y)
{
    // This is a tolerance test, so it is not transitive: x may equal y and y equal z while x and z
    // differ. Equals is the stricter comparison.
    return x.ToVector4() == y.ToVector4();
}

Color Color::Lerp(Color from, Color to, float t)
{
    t = Clamp01(t);
    // With from.r 0.2, to.r 0.6 and t 0.5 the result is 0.2 + 0.4 * 0.5 = 0.4; a t of 3 is first
    // cut to 1 and gives 0.6. A NaN t passes the clamp and makes the channels NaN. Alpha is
    // blended like the others.
    return Color(from.r + (to.r - from.r) * t, from.g + (to.g - from.g) * t, from.b + (to.b - from.b) * t,
                 from.a + (to.a - from.a) * t);
}

int32_t Color::GetHashCode() const
{
    // Colours that are equal only within the tolerance of op_Equality need not share a hash, so
    // hashed lookups should rely on Equals.
    return ToVector4().GetHashCode();
}

bool Color::Equals(System::Object* other) const
{
    // The class must match exactly before the cast below, since the cast itself checks nothing.
    // Null and a boxed Color32 both give false.
    if (other == nullptr || other->GetClass() != &Nakri::ValueTypeClass<Color>::s_Class)
        return false;
    const Color& color = static_cast<Nakri::Box<Color>*>(other)->GetValue();
    return Nakri::ValueEquals(r, color.r) && Nakri::ValueEquals(g, color.g) && Nakri::ValueEquals(b, color.b) &&
           Nakri::ValueEquals(a, color.a);
}

System::String* Color::ToString() const
{
    const float channels[] = {r, g, b, a};
    return FormatValues(u"RGBA({0:F3}, {1:F3}, {2:F3}, {3:F3})", channels);
}

Color32 Color32::FromColor(Color color)
{
    // A NaN channel would make the float-to-integer conversion undefined.
    auto channel = [](float value) -> uint8_t
    { return std::isnan(value) ? 0 : uint8_t(int32_t(Clamp01(value) * 255.0f)); };
    // A channel of 0.5 becomes 127.5 and is cut to 127, while 1.0 gives 255. Clamping keeps the
    // product within 0 to 255, so the narrowing to a byte loses nothing more.
    return Color32(channel(color.r), channel(color.g), channel(color.b), channel(color.a));
}

Color Color32::ToColor() const
{
    // Byte 255 gives exactly 1 and 127 gives about 0.498, so a 0.5 that went through Color32 does
    // not come back as 0.5.
    return Color(float(r) / 255.0f, float(g) / 255.0f, float(b) / 255.0f, float(a) / 255.0f);
}

System::String* Color32::ToString() const
{
    const uint8_t channels[] = {r, g, b, a};
    return FormatValues(u"RGBA({0}, {1}, {2}, {3})", channels);
}

void Color::Register(Nakri::ImageBuilder& image)
{
    using Nakri::kMethodPublic;
    using Nakri::kMethodVirtual;
    image.Class<Color>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSerializable)
        .Field("r", &Color::r)
        .Field("g", &Color::g)
        .Field("b", &Color::b)
        .Field("a", &Color::a)
        .Method<&Color::op_Subtraction>("op_Subtraction")
        .Method<&Color::op_Multiply>("op_Multiply")
        .Method<&Color::op_Equality>("op_Equality")
        .Method<&Color::op_Inequality>("op_Inequality")
        .Method<&Color::Lerp>("Lerp")
        .Method<&Color::GetHashCode>("GetHashCode", kMethodPublic | kMethodVirtual)
        .Method<&Color::Equals>("Equals", kMethodPublic | kMethodVirtual)
        .Method<&Color::ToString>("ToString", kMethodPublic | kMethodVirtual)
        .Method<&Color::red>("get_red")
        .Method<&Color::green>("get_green")
        .Method<&Color::blue>("get_blue")
        .Method<&Color::white>("get_white")
        .Method<&Color::black>("get_black")
        .Method<&Color::yellow>("get_yellow")
        .Method<&Color::cyan>("get_cyan")
        .Method<&Color::magenta>("get_magenta")
        .Method<&Color::gray>("get_gray")
        .Method<&Color::clear>("get_clear");
}

void Color32::Register(Nakri::ImageBuilder& image)
{
    using Nakri::kMethodPublic;
    using Nakri::kMethodVirtual;
    image.Class<Color32>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSerializable)
        .Field("r", &Color32::r)
        .Field("g", &Color32::g)
        .Field("b", &Color32::b)
        .Field("a", &Color32::a)
        .Method<&Color32::ToString>("ToString", kMethodPublic | kMethodVirtual);
}
} // namespace CorvaEngine
