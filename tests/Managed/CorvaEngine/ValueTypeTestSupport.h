/*
 * Helpers for the value type tests that box a value, turn a managed string into UTF-8, expose a
 * float's bits and report what a guarded body raised.
 */
#pragma once

#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"

#include <bit>
#include <cstdint>
#include <string>

namespace CorvaEngineTests
{
template <class T> System::Object* Boxed(const T& value)
{
    return Nakri::Box<T>::New(value);
}

inline std::string Text(const System::String* text)
{
    return System::String::ToUtf8(text);
}

// Tells apart floats that == treats as equal: 0.0f gives 0 and -0.0f gives 0x80000000.
inline uint32_t Bits(float value)
{
    return std::bit_cast<uint32_t>(value);
}

// The class and message of the exception that body raised; empty when it
// raised none.
struct Raised
{
    const Nakri::ClassInfo* klass = nullptr;
    std::string message;
};
template <class Body> Raised RaisedBy(Body&& body)
{
    Raised raised;
    // A null result means nothing was raised, and raised keeps its defaults.
    if (System::Exception* exception = Nakri::RunGuarded(body))
    {
        raised.klass = exception->GetClass();
        raised.message = Text(exception->GetMessage());
    }
    return raised;
}
} // namespace CorvaEngineTests
