// The core library's classes, in the image "mscorlib.dll".

#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/Attribute.h"
#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/ClassLibrary/ClassLibrary.h"
#include "Platform/ManagedRuntime/ClassLibrary/StringMembers.h"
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
    RegisterPrimitiveText(image.Class<bool>().TypeAttributes(kTypePublic | kTypeSerializable));
    RegisterPrimitiveText(image.Class<char16_t>().TypeAttributes(kTypePublic | kTypeSerializable));
    RegisterPrimitiveText(image.Class<int8_t>().TypeAttributes(kTypePublic | kTypeSerializable));
    RegisterPrimitiveText(image.Class<uint8_t>().TypeAttributes(kTypePublic | kTypeSerializable));
    RegisterPrimitiveText(image.Class<int16_t>().TypeAttributes(kTypePublic | kTypeSerializable));
    RegisterPrimitiveText(image.Class<uint16_t>().TypeAttributes(kTypePublic | kTypeSerializable));
    RegisterPrimitiveText(image.Class<int32_t>().TypeAttributes(kTypePublic | kTypeSerializable));
    RegisterPrimitiveText(image.Class<uint32_t>().TypeAttributes(kTypePublic | kTypeSerializable));
    RegisterPrimitiveText(image.Class<int64_t>().TypeAttributes(kTypePublic | kTypeSerializable));
    RegisterPrimitiveText(image.Class<uint64_t>().TypeAttributes(kTypePublic | kTypeSerializable));
    RegisterPrimitiveText(image.Class<float>().TypeAttributes(kTypePublic | kTypeSerializable));
    RegisterPrimitiveText(image.Class<double>().TypeAttributes(kTypePublic | kTypeSerializable));
    image.Class<System::IntPtr>().TypeAttributes(kTypePublic | kTypeSerializable);
    RegisterStringMembers(image.Class<System::String>().TypeAttributes(kTypePublic | kTypeSealed | kTypeSerializable));
    image.Class<System::Array>().TypeAttributes(kTypePublic | kTypeSerializable);
    image.Class<System::Type>().TypeAttributes(kTypePublic | kTypeSerializable);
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
