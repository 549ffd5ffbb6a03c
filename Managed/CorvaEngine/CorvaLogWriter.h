#pragma once

#include "Platform/ManagedRuntime/ClassLibrary/TextWriter.h"

namespace Nakri
{
class ImageBuilder;
}

namespace System
{
class String;
}

namespace CorvaEngine
{
// The class library's console output, written to the engine console.
class CorvaLogWriter : public System::IO::TextWriter
{
    NAKRI_CLASS(CorvaLogWriter, System::IO::TextWriter)

public:
    // Installs a new writer as the console's output.
    static void Init();

    void Write(char16_t value) override;
    void Write(System::String* value) override;

    // The text as it is, no line break added; null writes nothing.
    static void WriteStringToCorvaLog(System::String* text);

    static void Register(Nakri::ImageBuilder& image);
};
} // namespace CorvaEngine
