#pragma once

// Regular expressions with the default options, over the standard
// library's ECMAScript grammar.

#include "Platform/ManagedRuntime/Object.h"

namespace System
{
class String;
}

namespace System::Text::RegularExpressions
{
class Regex : public Object
{
    NAKRI_CLASS(Regex, Object)

public:
    // A pattern the grammar refuses raises ArgumentException; null raises
    // ArgumentNullException.
    static Regex* New(const String* pattern);
    // Whether the pattern matches anywhere in the text; null text raises
    // ArgumentNullException.
    bool IsMatch(const String* input) const;

    static void Finalize(Object* object);

    // The compiled expression, in the ordinary heap (it holds no managed
    // references); the finalizer frees it.
    void* m_Compiled = nullptr;
};
} // namespace System::Text::RegularExpressions
