#pragma once

#include "Platform/PhysicsKit/PxFoundation.h"

// The kit's reports, passed to the engine log. The kit calls it from any
// thread; it keeps no state.
class ErrorStream : public physicskit::PxErrorCallback
{
public:
    // The logged text, "[Physics.PhysX] " and the kit's message, is cut to this many characters.
    static constexpr size_t kMaxMessageLength = 10239;

    ~ErrorStream() override {}
    // Debug and performance warnings are dropped; debug information is a
    // plain log message; anything else an error at the kit's file and line.
    void reportError(physicskit::PxErrorCode::Enum code, const char* message, const char* file, int line) override;
};
