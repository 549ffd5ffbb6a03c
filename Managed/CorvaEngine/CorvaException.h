#pragma once

#include "Platform/ManagedRuntime/Exception.h"

#include <cstdint>

namespace Nakri
{
class ImageBuilder;
}

namespace CorvaEngine
{
// What native code raises into scripts when an engine rule is broken.
class CorvaException : public System::Exception
{
    NAKRI_CLASS(CorvaException, System::Exception)

public:
    // E_POINTER, whichever way the exception is made.
    static constexpr int32_t kResult = int32_t(0x80004003);

    CorvaException() { m_Result = kResult; }

    // The managed constructors: a default message, a message, a message
    // with the exception that caused this one.
    void Construct();
    void Construct(System::String* message);
    void Construct(System::String* message, System::Exception* innerException);

    static void Register(Nakri::ImageBuilder& image);
};
} // namespace CorvaEngine
