#pragma once

// Composite formatting ("{0,-4:F2}") and the primitives' text forms, in the
// invariant culture: texts from here end up in logs and saved files, so they
// never depend on the host's locale.

#include <cstdint>
#include <string>
#include <string_view>

namespace System
{
class Object;
class String;
} // namespace System

namespace Nakri
{
class StringFormatter
{
public:
    // String.Format: the format with each item replaced by its argument's
    // text. A null format raises ArgumentNullException; a format that does
    // not match its arguments (unclosed brace, index past the arguments,
    // index or width of 1,000,000 or more, a bad number format) raises
    // FormatException.
    static System::String* Format(const System::String* format, System::Object* const* args, int32_t count);
    static std::u16string Format(std::u16string_view format, System::Object* const* args, int32_t count);

    // An object's text under the numeric format ("D4", "F2", "G", "N0",
    // "X8"; empty: the default form). Null gives the empty text. An enum
    // value gives the name of its constant (a literal static field) unless a
    // number format is asked for or no constant holds it; a class with a
    // registered ToString gives what that returns (what it raises goes on to
    // the caller); any other class gives its type name.
    static std::u16string ToString(const System::Object* value, std::u16string_view format = {});

    // The primitives' texts; a format the type does not take raises
    // FormatException.
    static std::string FormatInteger(int64_t value, std::string_view format);
    static std::string FormatUnsigned(uint64_t value, int byteWidth, std::string_view format);
    static std::string FormatSingle(float value, std::string_view format);
    static std::string FormatDouble(double value, std::string_view format);
};
} // namespace Nakri
