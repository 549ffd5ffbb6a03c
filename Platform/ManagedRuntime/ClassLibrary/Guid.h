#pragma once

// A 128-bit identifier, parsed from and printed as the class library does.

#include "Platform/ManagedRuntime/Object.h"

#include <cstdint>
#include <string_view>

namespace System
{
class String;

struct Guid
{
    int32_t a = 0;
    int16_t b = 0;
    int16_t c = 0;
    uint8_t d[8] = {};

    // The 32 hex digits alone ("N"), with four dashes ("D"), and "D" in
    // braces ("B") or parentheses ("P"); white space around is allowed.
    // Null raises ArgumentNullException, other text FormatException.
    static Guid Parse(const String* text);
    static bool TryParse(std::u16string_view text, Guid& result);
    void ConstructFromString(String* text) { *this = Parse(text); }

    // The "D" form in lower case.
    String* ToString() const;

    bool operator==(const Guid& other) const;
    bool op_Equality(const Guid& other) const { return *this == other; }
};
} // namespace System

NAKRI_DECLARE_VALUE_TYPE(System::Guid);
