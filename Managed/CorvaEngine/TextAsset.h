#pragma once

#include "Managed/CorvaEngine/Object.h"
#include "Platform/ManagedRuntime/Array.h"

#include <cstdint>

namespace System
{
class String;
}

namespace CorvaEngine
{
// A text or data file of the game (its levels and texts). A destroyed asset
// raises NullReferenceException.
class TextAsset : public Object
{
    NAKRI_CLASS(TextAsset, Object)

public:
    // The data up to its first zero byte, as UTF-8.
    System::String* get_text();
    // A copy of all the data.
    Nakri::Array<uint8_t>* get_bytes();
    System::String* ToString() { return get_text(); }

    static void Register(Nakri::ImageBuilder& image);
};
} // namespace CorvaEngine
