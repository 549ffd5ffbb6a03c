#pragma once

#include "Platform/ManagedRuntime/ClassInfo.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Platform/ManagedRuntime/String.h"

#include <functional>
#include <string>

namespace ScriptingTests
{
// A managed string as UTF-8; "(null)" for null.
inline std::string Text(System::String* text)
{
    return text != nullptr ? System::String::ToUtf8(text) : std::string("(null)");
}

// "Class: message" of what the call raised; empty when it raised nothing.
inline std::string Raised(const std::function<void()>& body)
{
    System::Exception* raised = Nakri::RunGuarded(body);
    if (raised == nullptr)
        return std::string();
    return std::string(raised->GetClass()->GetName()) + ": " + Text(raised->GetMessage());
}
} // namespace ScriptingTests
