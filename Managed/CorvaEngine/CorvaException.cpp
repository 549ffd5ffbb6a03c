#include "Managed/CorvaEngine/CorvaException.h"

#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"

namespace CorvaEngine
{
constinit Nakri::ClassInfo CorvaException::s_Class{
    Nakri::DescribeClass<CorvaException>("CorvaEngine", "CorvaException")};

namespace
{
const char kDefaultMessage[] = "An engine operation failed.";
}

void CorvaException::Construct()
{
    m_Message = System::String::New(kDefaultMessage);
    if (m_Message == nullptr)
        Nakri::Raise(nullptr);
}

void CorvaException::Construct(System::String* message)
{
    m_Message = message;
}

void CorvaException::Construct(System::String* message, System::Exception* innerException)
{
    m_Message = message;
    m_InnerException = innerException;
}

void CorvaException::Register(Nakri::ImageBuilder& image)
{
    using Default = void (CorvaException::*)();
    using WithMessage = void (CorvaException::*)(System::String*);
    using WithInner = void (CorvaException::*)(System::String*, System::Exception*);
    image.Class<CorvaException>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSerializable)
        .Constructor<static_cast<Default>(&CorvaException::Construct)>()
        .Constructor<static_cast<WithMessage>(&CorvaException::Construct)>()
        .Constructor<static_cast<WithInner>(&CorvaException::Construct)>();
}
} // namespace CorvaEngine
