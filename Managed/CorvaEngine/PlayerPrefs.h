#pragma once

#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/Object.h"

#include <cstdint>

namespace Nakri
{
class ImageBuilder;
}

namespace System
{
class String;
}

namespace CorvaEngine
{
// What a refused preference write raises.
class PlayerPrefsException : public System::Exception
{
    NAKRI_CLASS(PlayerPrefsException, System::Exception)

public:
    void Construct(System::String* error) { m_Message = error; }
};

// The scripts' persistent key-value store; every member is one call into
// the engine's preference store. "@" and "_" in keys name the same entry.
class PlayerPrefs : public System::Object
{
    NAKRI_CLASS(PlayerPrefs, System::Object)

public:
    static bool TrySetInt(System::String* key, int32_t value);
    static bool TrySetSetString(System::String* key, System::String* value);
    static void SetInt(System::String* key, int32_t value);
    static void SetString(System::String* key, System::String* value);
    // The default unless an integer is stored under the key.
    static int32_t GetInt(System::String* key, int32_t defaultValue);
    static System::String* GetString(System::String* key, System::String* defaultValue);
    static System::String* GetString(System::String* key);
    // True for a value of any kind.
    static bool HasKey(System::String* key);
    static void DeleteKey(System::String* key);
    static void Save();

    static void Register(Nakri::ImageBuilder& image);
};
} // namespace CorvaEngine
