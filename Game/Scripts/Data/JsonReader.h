#pragma once

#include "Platform/ManagedRuntime/ClassLibrary/Dictionary.h"
#include "Platform/ManagedRuntime/ClassLibrary/List.h"
#include "Platform/ManagedRuntime/Object.h"
#include "Platform/ManagedRuntime/String.h"

#include <cstdint>

namespace Game
{
// The tree a JSON text reads into: objects are dictionaries (insertion
// order), arrays lists, strings strings, numbers boxed 64-bit integers (no
// decimal point) or doubles, the words boxed booleans and null.
using JsonDictionary = System::Collections::Generic::Dictionary<System::String*, System::Object*>;
using JsonList = System::Collections::Generic::List<System::Object*>;

enum class JsonToken : int32_t
{
    None,
    CurlyOpen,
    CurlyClose,
    SquareOpen,
    SquareClose,
    Colon,
    Comma,
    String,
    Number,
    True,
    False,
    Null,
};

// A lenient recursive-descent reader: malformed structure gives null where
// it is met. It raises OverflowException where the text ends at a place
// that needs a character (an empty text, the end right after a value inside
// an unfinished object or array, a cut \u escape) and FormatException for
// bad hex digits in a \u escape. Anything after the first value is ignored.
class JsonReader
{
public:
    // Objects and arrays nested deeper than this make the whole text null.
    static constexpr int32_t kMaxDepth = 512;

    // Null for a null text.
    static System::Object* Parse(const System::String* text);
};
} // namespace Game
