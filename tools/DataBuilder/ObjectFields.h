#pragma once

#include <rapidjson/document.h>

#include <cstdint>
#include <functional>
#include <string>

class Object;

// Sets an object's serialized fields by name from a JSON object, through the
// object's own transfer: its layout and bytes are taken as the stream
// writer lays them out (references as bare instance IDs), the named fields
// are replaced and the bytes are read back into it. Works alike for native
// components and script components, whose layout carries their managed
// fields.
//
//     ObjectFieldSetter setter(resolve);
//     std::string error;
//     if (!setter.Set(*collider, properties, error)) ... // "m_Size: expected 2 numbers"
//
// Values: numbers and true/false for numbers (script enums take their
// number: the runtime keeps no names of enum values), strings for strings, arrays for lists and arrays, an
// object (by field name) or an array (in field order) for a structure, "#rgb"
// style colours ("#rrggbb" or "#rrggbbaa") for colours, an array of keys
// [time, value, inSlope, outSlope] for a curve, {"colors": [[t, r, g, b]...],
// "alphas": [[t, a]...]} for a gradient, and reference texts or null for a
// reference. A field name without its "m_" prefix is found too.
class ObjectFieldSetter
{
public:
    // The instance ID a reference text stands for (0 with the reason set when
    // it names nothing, refusing the field; 0 without a reason leaves the
    // reference null); the type name is the field's ("PPtr<AudioClip>").
    using Resolver =
        std::function<int32_t(const std::string& reference, const std::string& typeName, std::string& reason)>;

    explicit ObjectFieldSetter(Resolver resolve) : m_Resolve(std::move(resolve)) {}

    // False with the field path and reason in error ("clips[2]: expected a
    // reference text"); the object is left as it was then.
    bool Set(Object& object, const rapidjson::Value& fields, std::string& error) const;

private:
    Resolver m_Resolve;
};
