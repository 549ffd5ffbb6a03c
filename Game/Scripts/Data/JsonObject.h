#pragma once

#include "Game/Scripts/Data/JsonReader.h"

#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/ClassLibrary/List.h"
#include "Platform/ManagedRuntime/String.h"

#include <cstdint>

namespace Game
{
// A handle on one JSON object: copies share the dictionary. Every operation
// on a handle without a dictionary raises NullReferenceException, except
// ToString. The getters without a default raise KeyNotFoundException for a
// missing key; the numeric ones convert as the class library's Convert does
// (OverflowException out of range, FormatException for a bad string,
// InvalidCastException for a list or an object).
struct JsonObject
{
    JsonDictionary* dictionary = nullptr;

    JsonObject() = default;
    explicit JsonObject(JsonDictionary* wrapped) : dictionary(wrapped) {}
    // Wraps the value when it is a dictionary, else holds none.
    static JsonObject FromValue(System::Object* value);

    bool Contains(System::String* key) const;

    int32_t GetInt(System::String* key) const;
    int32_t GetInt(System::String* key, int32_t defaultValue) const;
    void SetInt(System::String* key, int32_t value) const;
    bool GetBool(System::String* key) const;
    bool GetBool(System::String* key, bool defaultValue) const;
    void SetBool(System::String* key, bool value) const;
    float GetFloat(System::String* key) const;
    float GetFloat(System::String* key, float defaultValue) const;
    void SetFloat(System::String* key, float value) const;
    // Null when the value is no string.
    System::String* GetString(System::String* key) const;
    System::String* GetString(System::String* key, System::String* defaultValue) const;
    void SetString(System::String* key, System::String* value) const;
    JsonObject GetObject(System::String* key) const;
    // With create, a missing key first gets a new empty object.
    JsonObject GetObject(System::String* key, bool create) const;
    // Stores the other's dictionary itself, shared.
    void SetObject(System::String* key, JsonObject value) const;
    // Null when the value is no list.
    JsonList* GetList(System::String* key) const;
    System::Collections::Generic::List<JsonObject>* GetObjectList(System::String* key) const;
    void SetList(System::String* key, JsonList* value) const;
    bool Remove(System::String* key) const;
    // The null word for a handle without a dictionary.
    System::String* ToString() const;

    static JsonObject Parse(System::String* text);

    // The class library's general conversions the getters use.
    static int32_t ToInt32(System::Object* value);
    static float ToSingle(System::Object* value);

private:
    JsonDictionary& Checked() const;
};
} // namespace Game

NAKRI_DECLARE_VALUE_TYPE(Game::JsonObject);
