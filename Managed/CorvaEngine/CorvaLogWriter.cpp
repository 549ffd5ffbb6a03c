#include "Managed/CorvaEngine/CorvaLogWriter.h"

#include "Managed/CorvaEngine/InternalCall.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"

namespace CorvaEngine
{
constinit Nakri::ClassInfo CorvaLogWriter::s_Class{
    Nakri::DescribeClass<CorvaLogWriter>("CorvaEngine", "CorvaLogWriter")};

void CorvaLogWriter::Init()
{
    auto* writer = static_cast<CorvaLogWriter*>(s_Class.New());
    if (writer == nullptr)
        Nakri::Raise(nullptr);
    System::Console::SetOut(writer);
}

void CorvaLogWriter::Write(char16_t value)
{
    WriteStringToCorvaLog(System::String::NewUtf16(&value, 1));
}

void CorvaLogWriter::Write(System::String* value)
{
    WriteStringToCorvaLog(value);
}

void CorvaLogWriter::WriteStringToCorvaLog(System::String* text)
{
    static constinit InternalCall<void(System::String*)> call("CorvaEngine.CorvaLogWriter::WriteStringToCorvaLog");
    call(text);
}

void CorvaLogWriter::Register(Nakri::ImageBuilder& image)
{
    using Nakri::kMethodPublic;
    using Nakri::kMethodVirtual;
    image.Class<CorvaLogWriter>()
        .TypeAttributes(Nakri::kTypeNotPublic)
        .Method<&CorvaLogWriter::Init>("Init")
        .Method<static_cast<void (CorvaLogWriter::*)(char16_t)>(&CorvaLogWriter::Write)>("Write",
                                                                                         kMethodPublic | kMethodVirtual)
        .Method<static_cast<void (CorvaLogWriter::*)(System::String*)>(&CorvaLogWriter::Write)>(
            "Write", kMethodPublic | kMethodVirtual)
        .Method<&CorvaLogWriter::WriteStringToCorvaLog>("WriteStringToCorvaLog", Nakri::kMethodPrivate);
}
} // namespace CorvaEngine
