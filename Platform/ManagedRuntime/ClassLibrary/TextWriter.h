#pragma once

#include "Platform/ManagedRuntime/Object.h"

namespace System
{
class String;
}

namespace Nakri
{
class ImageBuilder;
}

namespace System::IO
{
// Where text goes. A subclass overrides Write(char) at least; the base
// writes nowhere, and its Write(string) writes each unit through Write(char).
class TextWriter : public Object
{
    NAKRI_CLASS(TextWriter, Object)

public:
    virtual void Write(char16_t value);
    // Null writes nothing.
    virtual void Write(String* value);

    static void Register(Nakri::ImageBuilder& image);
};
} // namespace System::IO

namespace System
{
// The class library's console output: the process's standard output until
// SetOut installs another writer.
class Console : public Object
{
    NAKRI_CLASS(Console, Object)

public:
    static IO::TextWriter* get_Out();
    // A null writer raises ArgumentNullException.
    static void SetOut(IO::TextWriter* newOut);
};
} // namespace System
