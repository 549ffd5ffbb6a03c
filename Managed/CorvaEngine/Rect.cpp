/*
 * Supplies the boxed comparison, text form and managed registration of Rect, and checks at compile
 * time that its layout matches the engine's Rectf. The geometry itself is inline in the class.
 */
#include "Managed/CorvaEngine/Rect.h"

#include "Managed/CorvaEngine/ValueFormatting.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/String.h"
#include "Runtime/Core/Math/Rectf.h"

#include <cstddef>

template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::Rect>::s_Class{
    Nakri::DescribeValueType<CorvaEngine::Rect>("CorvaEngine", "Rect", Nakri::kClassReferenceFree)};

namespace CorvaEngine
{
// Rectangles cross to the engine by address.
static_assert(sizeof(Rect) == sizeof(Rectf));
// The size check can't notice reordered fields of the same type, such as width and y exchanged, so
// the offsets are compared too.
static_assert(offsetof(Rect, x) == offsetof(Rectf, x) && offsetof(Rect, y) == offsetof(Rectf, y) &&
              offsetof(Rect, width) == offsetof(Rectf, width) && offsetof(Rect, height) == offsetof(Rectf, height));

bool Rect::Equals(const System::Object* other) const
{
    const Rect* r = ValueRules::BoxedValue<Rect>(other);
    // A null r ends the chain before its fields are read. Unlike operator==, this comparison finds
    // two NaN fields equal.
    return r != nullptr && ValueRules::FieldEquals(x, r->x) && ValueRules::FieldEquals(y, r->y) &&
           ValueRules::FieldEquals(width, r->width) && ValueRules::FieldEquals(height, r->height);
}

System::String* Rect::ToString() const
{
    // F2 prints two decimals, so rectangles that differ by less than that can give the same text.
    const float values[] = {x, y, width, height};
    return FormatValues(u"(x:{0:F2}, y:{1:F2}, width:{2:F2}, height:{3:F2})", values);
}

void Rect::Register(Nakri::ImageBuilder& image)
{
    image.Class<Rect>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSerializable)
        .Field("x", &Rect::x)
        .Field("y", &Rect::y)
        .Field("width", &Rect::width)
        .Field("height", &Rect::height)
        .Method<&Rect::Equals>("Equals", Nakri::kMethodPublic | Nakri::kMethodVirtual)
        .Method<&Rect::GetHashCode>("GetHashCode", Nakri::kMethodPublic | Nakri::kMethodVirtual)
        .Method<&Rect::ToString>("ToString", Nakri::kMethodPublic | Nakri::kMethodVirtual);
}
} // namespace CorvaEngine
