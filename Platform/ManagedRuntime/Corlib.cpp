// The core library's classes, in the image "mscorlib.dll".

#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/Attribute.h"
#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/ClassLibrary/ClassLibrary.h"
#include "Platform/ManagedRuntime/ClassLibrary/Reflection.h"
#include "Platform/ManagedRuntime/ClassLibrary/StringMembers.h"
#include "Platform/ManagedRuntime/ClassLibrary/ValueEquality.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/Image.h"
#include "Platform/ManagedRuntime/String.h"
#include "Platform/ManagedRuntime/Thread.h"
#include "Platform/ManagedRuntime/Type.h"

namespace Nakri::Detail
{
namespace
{
// A primitive's class with its Equals, GetHashCode and ToString members.
template <class T> void RegisterPrimitive(ImageBuilder& image)
{
    // Held in a named local because both helpers below take the same builder; the flags and the
    // members all go to the one class of T.
    ClassBuilder<T> primitive = image.Class<T>();
    primitive.TypeAttributes(kTypePublic | kTypeSerializable);
    RegisterPrimitiveEquality(primitive);
    RegisterPrimitiveText(primitive);
}
} // namespace

// Fills the image by one Class call per type, each followed by its attribute flags and, for some,
// its members. Bases come before the classes derived from them: Object before ValueType, Exception
// before ArgumentException, and that before ArgumentNullException.
void RegisterCorlib(ImageBuilder& image)
{
    image.Class<System::Object>().TypeAttributes(kTypePublic | kTypeSerializable);
    image.Class<System::ValueType>().TypeAttributes(kTypePublic | kTypeSerializable);
    image.Class<System::Enum>().TypeAttributes(kTypePublic | kTypeSerializable);
    image.Class<System::Void>().TypeAttributes(kTypePublic);
    // Each C++ type gives its own instantiation and so its own class: char16_t and uint16_t have
    // the same width, yet they are distinct types and are registered separately.
    RegisterPrimitive<bool>(image);
    RegisterPrimitive<char16_t>(image);
    RegisterPrimitive<int8_t>(image);
    RegisterPrimitive<uint8_t>(image);
    RegisterPrimitive<int16_t>(image);
    RegisterPrimitive<uint16_t>(image);
    RegisterPrimitive<int32_t>(image);
    RegisterPrimitive<uint32_t>(image);
    RegisterPrimitive<int64_t>(image);
    RegisterPrimitive<uint64_t>(image);
    RegisterPrimitive<float>(image);
    RegisterPrimitive<double>(image);
    // Goes straight to Class rather than through RegisterPrimitive, so this line adds no equality
    // or text members.
    image.Class<System::IntPtr>().TypeAttributes(kTypePublic | kTypeSerializable);
    RegisterStringMembers(image.Class<System::String>().TypeAttributes(kTypePublic | kTypeSealed | kTypeSerializable));
    image.Class<System::Array>().TypeAttributes(kTypePublic | kTypeSerializable);
    // Kept in a local so that RegisterTypeMembers can go on with the builder after the flags are
    // set.
    ClassBuilder<System::Type> type = image.Class<System::Type>();
    type.TypeAttributes(kTypePublic | kTypeSerializable);
    RegisterTypeMembers(type);
    image.Class<System::Attribute>().TypeAttributes(kTypePublic | kTypeAbstract | kTypeSerializable);
    // The names follow the get_ form of property accessors, and get_HResult is bound to GetResult.
    // The C++ getters are not virtual themselves: kMethodVirtual on get_Message and get_StackTrace
    // is what the registered record says of them. SetStackTrace and SetResult are not registered
    // in this chain, so they serve C++ callers.
    image.Class<System::Exception>()
        .TypeAttributes(kTypePublic | kTypeSerializable)
        .Method<&System::Exception::GetMessage>("get_Message", kMethodPublic | kMethodVirtual)
        .Method<&System::Exception::GetInnerException>("get_InnerException")
        .Method<&System::Exception::GetStackTrace>("get_StackTrace", kMethodPublic | kMethodVirtual)
        .Method<&System::Exception::GetResult>("get_HResult");
    image.Class<System::NullReferenceException>().TypeAttributes(kTypePublic | kTypeSerializable);
    // The one exception class here that is flagged sealed; the C++ class is not final, so the
    // compiler does not enforce it.
    image.Class<System::IndexOutOfRangeException>().TypeAttributes(kTypePublic | kTypeSealed | kTypeSerializable);
    image.Class<System::ArrayTypeMismatchException>().TypeAttributes(kTypePublic | kTypeSerializable);
    image.Class<System::InvalidCastException>().TypeAttributes(kTypePublic | kTypeSerializable);
    image.Class<System::OverflowException>().TypeAttributes(kTypePublic | kTypeSerializable);
    image.Class<System::ArgumentException>().TypeAttributes(kTypePublic | kTypeSerializable);
    image.Class<System::ArgumentNullException>().TypeAttributes(kTypePublic | kTypeSerializable);
    image.Class<System::Threading::Thread>().TypeAttributes(kTypePublic | kTypeSealed);
    // Runs last, on the same image, once the classes above have been entered in it.
    RegisterClassLibrary(image);
}
} // namespace Nakri::Detail
