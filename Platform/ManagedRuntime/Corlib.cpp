// The core library's classes, in the image "mscorlib.dll".

#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/Attribute.h"
#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/ClassLibrary/ClassLibrary.h"
#include "Platform/ManagedRuntime/ClassLibrary/Reflection.h"
#include "Platform/ManagedRuntime/ClassLibrary/ValueEquality.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/Image.h"
#include "Platform/ManagedRuntime/String.h"
#include "Platform/ManagedRuntime/Thread.h"
#include "Platform/ManagedRuntime/Type.h"

namespace Nakri::Detail
{
void RegisterCorlib(ImageBuilder& image)
{
    image.Class<System::Object>().TypeAttributes(kTypePublic | kTypeSerializable);
    image.Class<System::ValueType>().TypeAttributes(kTypePublic | kTypeSerializable);
    image.Class<System::Enum>().TypeAttributes(kTypePublic | kTypeSerializable);
    image.Class<System::Void>().TypeAttributes(kTypePublic);
    RegisterPrimitiveEquality(image.Class<bool>().TypeAttributes(kTypePublic | kTypeSerializable));
    RegisterPrimitiveEquality(image.Class<char16_t>().TypeAttributes(kTypePublic | kTypeSerializable));
    RegisterPrimitiveEquality(image.Class<int8_t>().TypeAttributes(kTypePublic | kTypeSerializable));
    RegisterPrimitiveEquality(image.Class<uint8_t>().TypeAttributes(kTypePublic | kTypeSerializable));
    RegisterPrimitiveEquality(image.Class<int16_t>().TypeAttributes(kTypePublic | kTypeSerializable));
    RegisterPrimitiveEquality(image.Class<uint16_t>().TypeAttributes(kTypePublic | kTypeSerializable));
    RegisterPrimitiveEquality(image.Class<int32_t>().TypeAttributes(kTypePublic | kTypeSerializable));
    RegisterPrimitiveEquality(image.Class<uint32_t>().TypeAttributes(kTypePublic | kTypeSerializable));
    RegisterPrimitiveEquality(image.Class<int64_t>().TypeAttributes(kTypePublic | kTypeSerializable));
    RegisterPrimitiveEquality(image.Class<uint64_t>().TypeAttributes(kTypePublic | kTypeSerializable));
    RegisterPrimitiveEquality(image.Class<float>().TypeAttributes(kTypePublic | kTypeSerializable));
    RegisterPrimitiveEquality(image.Class<double>().TypeAttributes(kTypePublic | kTypeSerializable));
    image.Class<System::IntPtr>().TypeAttributes(kTypePublic | kTypeSerializable);
    image.Class<System::String>().TypeAttributes(kTypePublic | kTypeSealed | kTypeSerializable);
    image.Class<System::Array>().TypeAttributes(kTypePublic | kTypeSerializable);
    ClassBuilder<System::Type> type = image.Class<System::Type>();
    type.TypeAttributes(kTypePublic | kTypeSerializable);
    RegisterTypeMembers(type);
    image.Class<System::Attribute>().TypeAttributes(kTypePublic | kTypeAbstract | kTypeSerializable);
    image.Class<System::Exception>().TypeAttributes(kTypePublic | kTypeSerializable);
    image.Class<System::NullReferenceException>().TypeAttributes(kTypePublic | kTypeSerializable);
    image.Class<System::IndexOutOfRangeException>().TypeAttributes(kTypePublic | kTypeSealed | kTypeSerializable);
    image.Class<System::ArrayTypeMismatchException>().TypeAttributes(kTypePublic | kTypeSerializable);
    image.Class<System::InvalidCastException>().TypeAttributes(kTypePublic | kTypeSerializable);
    image.Class<System::OverflowException>().TypeAttributes(kTypePublic | kTypeSerializable);
    image.Class<System::ArgumentException>().TypeAttributes(kTypePublic | kTypeSerializable);
    image.Class<System::ArgumentNullException>().TypeAttributes(kTypePublic | kTypeSerializable);
    image.Class<System::Threading::Thread>().TypeAttributes(kTypePublic | kTypeSealed);
    RegisterClassLibrary(image);
}
} // namespace Nakri::Detail
