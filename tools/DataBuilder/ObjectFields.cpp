/*
 * Sets fields of an object from JSON by way of its serialized form. ObjectFieldSetter::Set writes
 * the object to bytes, parses them along its type tree into nested Values, patches those, and
 * turns them back into bytes for the object to read. Only that last read touches the object, so a
 * patch that fails leaves it as it was. Patch walks JSON and layout together, and structure fields
 * the JSON does not name keep their values. Parse and Write must agree on counts and padding, or
 * the fields behind a difference would shift.
 */
#include "tools/DataBuilder/ObjectFields.h"

#include "Runtime/Core/Object.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Serialization/CopySerializedState.h"
#include "Runtime/Serialization/TransferBase.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeBuilder.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// One field's value as the layout lays it out: a leaf's bytes, a
// structure's children, or an array's elements (made from its template).
struct Value
{
    TypeTreeCursor type;
    std::vector<uint8_t> bytes;
    std::vector<Value> children;
};

bool Aligned(const TypeTreeCursor& node)
{
    return (node.Node().m_MetaFlag & kAlignBytesFlag) != 0;
}

// The array node's element template ("data", after "size").
TypeTreeCursor ElementType(const TypeTreeCursor& array)
{
    return array.FirstChild().NextSibling();
}

// Reads one value at position at and moves at past it. False means the data ended early or a count
// or size was out of range; at and out are then left partway.
bool Parse(const TypeTreeCursor& node, const dynamic_array<uint8_t>& data, size_t& at, Value& out)
{
    out.type = node;
    if (node.Node().m_IsArray != 0)
    {
        if (at + 4 > data.size())
            return false;
        int32_t count = 0;
        std::memcpy(&count, data.data() + at, 4);
        at += 4;
        // Refused before the resize below, so a wrong count cannot ask for far more elements than
        // the data has bytes.
        if (count < 0 || size_t(count) > data.size())
            return false;
        const TypeTreeCursor element = ElementType(node);
        out.children.resize(size_t(count));
        for (Value& child : out.children)
            if (!Parse(element, data, at, child))
                return false;
    }
    else if (!node.FirstChild())
    {
        const int32_t size = node.Node().m_ByteSize;
        if (size < 0 || at + size_t(size) > data.size())
            return false;
        out.bytes.assign(data.begin() + at, data.begin() + at + size_t(size));
        at += size_t(size);
    }
    else
    {
        for (TypeTreeCursor child = node.FirstChild(); child; child = child.NextSibling())
        {
            out.children.emplace_back();
            if (!Parse(child, data, at, out.children.back()))
                return false;
        }
    }
    // Padding counts from the start of the data, not of the node: 5 moves to 8, and 8 stays. This
    // can carry at past the end, which the size check in Set then refuses.
    if (Aligned(node))
        at = (at + 3) & ~size_t(3);
    return true;
}

// The mirror of Parse. Counts come from the children present now, so a patched list may have grown
// or shrunk. Start with an empty out, as padding is measured from its beginning.
void Write(const Value& value, dynamic_array<uint8_t>& out)
{
    if (value.type.Node().m_IsArray != 0)
    {
        const int32_t count = int32_t(value.children.size());
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&count);
        out.insert(out.end(), bytes, bytes + 4);
        for (const Value& child : value.children)
            Write(child, out);
    }
    else if (!value.type.FirstChild())
        out.insert(out.end(), value.bytes.data(), value.bytes.data() + value.bytes.size());
    else
        for (const Value& child : value.children)
            Write(child, out);
    if (Aligned(value.type))
        while (out.size() % 4 != 0)
            out.push_back(0);
}

// A new value of the layout: zeros, empty arrays.
Value MakeDefault(const TypeTreeCursor& node)
{
    Value value;
    value.type = node;
    if (node.Node().m_IsArray != 0)
        return value;
    if (!node.FirstChild())
    {
        // A negative size in the layout gives an empty leaf; cast as it is, it would ask for a
        // huge one.
        value.bytes.assign(size_t(std::max(node.Node().m_ByteSize, 0)), 0);
        return value;
    }
    for (TypeTreeCursor child = node.FirstChild(); child; child = child.NextSibling())
        value.children.push_back(MakeDefault(child));
    return value;
}

bool StartsWith(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

bool IsString(const Value& value)
{
    return std::strcmp(value.type.Type(), "string") == 0 && value.children.size() == 1;
}

const char* KindOf(const rapidjson::Value& json)
{
    if (json.IsNull())
        return "null";
    if (json.IsBool())
        return "true or false";
    if (json.IsNumber())
        return "a number";
    if (json.IsString())
        return "a text";
    if (json.IsArray())
        return "a list";
    return "an object";
}

// Holds references to the caller's resolver and error text, so it must not outlive them. Fail
// returns false so that a caller can report and return in one statement.
struct Context
{
    const ObjectFieldSetter::Resolver& resolve;
    std::string& error;

    bool Fail(const std::string& path, const std::string& reason)
    {
        error = path.empty() ? reason : path + ": " + reason;
        return false;
    }
};

// T must have the leaf's own size, because Write puts these bytes out as they are and another
// width would move the fields behind it.
template <class T> void Store(Value& value, T number)
{
    value.bytes.resize(sizeof(T));
    std::memcpy(value.bytes.data(), &number, sizeof(T));
}

// A number into a leaf of its type, refused when it does not fit.
bool SetNumber(Value& value, double number, bool isBool, Context& context, const std::string& path)
{
    const char* type = value.type.Type();
    const int32_t size = value.type.Node().m_ByteSize;
    auto integer = [&](double low, double high) -> bool
    {
        // Tested on the double before any cast, since casting a number outside the target's range
        // is undefined. Both ends of the range are allowed.
        if (std::floor(number) != number || number < low || number > high)
            return context.Fail(path, "expected a whole number from " + std::to_string(int64_t(low)) + " to " +
                                          std::to_string(uint64_t(high)));
        return true;
    };
    if (std::strcmp(type, "float") == 0)
        Store(value, float(number));
    else if (std::strcmp(type, "double") == 0)
        Store(value, number);
    else if (std::strcmp(type, "bool") == 0 || std::strcmp(type, "Boolean") == 0)
    {
        // A bool field takes only true or false, while the one-byte integers below take those as
        // well as numbers.
        if (!isBool)
            return context.Fail(path, "expected true or false");
        Store(value, uint8_t(number != 0.0 ? 1 : 0));
    }
    else if (isBool && size == 1)
        Store(value, uint8_t(number != 0.0 ? 1 : 0));
    else if (isBool)
        return context.Fail(path, std::string("expected a number, not true or false (a field of type ") + type + ")");
    else if (size == 1)
    {
        const bool isSigned = std::strcmp(type, "SInt8") == 0 || std::strcmp(type, "char") == 0;
        if (!integer(isSigned ? -128 : 0, isSigned ? 127 : 255))
            return false;
        // Goes through int32_t because a negative double cast straight to an unsigned type is
        // undefined. -1 ends up as the byte 255, which a signed field reads as -1.
        Store(value, uint8_t(int32_t(number)));
    }
    else if (size == 2)
    {
        const bool isSigned = std::strcmp(type, "SInt16") == 0;
        if (!integer(isSigned ? -32768 : 0, isSigned ? 32767 : 65535))
            return false;
        Store(value, uint16_t(int32_t(number)));
    }
    else if (size == 4)
    {
        // Signed unless the type's name says otherwise, so both int and SInt32 count as signed.
        const bool isSigned = !StartsWith(type, "UInt") && !StartsWith(type, "unsigned");
        if (!integer(isSigned ? -2147483648.0 : 0, isSigned ? 2147483647.0 : 4294967295.0))
            return false;
        // The unsigned case skips int32_t, which cannot hold values above 2147483647.
        Store(value, isSigned ? uint32_t(int32_t(number)) : uint32_t(number));
    }
    else if (size == 8)
    {
        const bool isSigned = !StartsWith(type, "UInt");
        // The limit is 2 to the power 53; beyond it a double no longer holds every whole number.
        if (!integer(isSigned ? -9007199254740992.0 : 0, 9007199254740992.0))
            return false;
        Store(value, isSigned ? uint64_t(int64_t(number)) : uint64_t(number));
    }
    else
        return context.Fail(path, std::string("cannot set a field of type ") + type);
    return true;
}

// "#rrggbb" or "#rrggbbaa" as four channels from 0 to 1.
bool ParseColour(const std::string& text, double channels[4])
{
    // These two lengths keep text[i + 1] inside the text. #ff8000 gives 1, 128 / 255 = 0.502 and
    // 0, and keeps the alpha of 1 set below.
    if ((text.size() != 7 && text.size() != 9) || text[0] != '#')
        return false;
    channels[3] = 1.0;
    for (size_t i = 1, c = 0; i < text.size(); i += 2, ++c)
    {
        const int high = HexDigitValue(text[i]);
        const int low = HexDigitValue(text[i + 1]);
        if (high < 0 || low < 0)
            return false;
        channels[c] = double(high * 16 + low) / 255.0;
    }
    return true;
}

Value* Child(Value& value, const char* name)
{
    for (Value& child : value.children)
        if (std::strcmp(child.type.Name(), name) == 0)
            return &child;
    return nullptr;
}

// The member's field: by its name, else with the "m_" prefix and a capital.
Value* FindField(Value& value, const std::string& name)
{
    if (Value* found = Child(value, name.c_str()))
        return found;
    // An empty name would leave no character at position 2 to capitalise.
    if (name.empty())
        return nullptr;
    // So speed finds m_Speed, but only when no field is called speed itself.
    std::string prefixed = "m_" + name;
    prefixed[2] = char(std::toupper(static_cast<unsigned char>(prefixed[2])));
    return Child(value, prefixed.c_str());
}

// Declared ahead because PatchCurve hands the key list back to Patch.
bool Patch(Value& value, const rapidjson::Value& json, Context& context, const std::string& path);

// An unknown field's reason, with the fields there are; a nested
// structure's names its type (the object's own is named by the caller).
std::string UnknownField(const Value& value, bool nested)
{
    std::string reason =
        std::string("unknown field") + (nested ? std::string(" of ") + value.type.Type() : "") + " (fields:";
    for (const Value& child : value.children)
        reason += std::string(" ") + child.type.Name();
    return reason + ")";
}

bool PatchCurve(Value& value, const rapidjson::Value& json, Context& context, const std::string& path)
{
    Value* keys = Child(value, "m_Curve");
    if (keys == nullptr || !keys->children.empty() || keys->type.Node().m_IsArray == 0)
    {
        // The list node sits under the field's vector node.
        keys = keys != nullptr && !keys->children.empty() ? &keys->children[0] : nullptr;
    }
    if (keys == nullptr || keys->type.Node().m_IsArray == 0)
        return context.Fail(path, "the curve has no key list");
    // Only the key list is replaced; the curve's other fields stay. Each key goes through Patch,
    // so it can be an object of fields or a list of values in field order.
    return Patch(*keys, json, context, path);
}

bool PatchGradient(Value& value, const rapidjson::Value& json, Context& context, const std::string& path)
{
    constexpr int kMaxKeys = 8;
    for (const auto& member : json.GetObject())
        if (std::strcmp(member.name.GetString(), "colors") != 0 && std::strcmp(member.name.GetString(), "alphas") != 0)
            return context.Fail(path + "." + member.name.GetString(), "unknown field (a gradient has colors, alphas)");
    for (const char* list : {"colors", "alphas"})
    {
        const bool colours = list[0] == 'c';
        const auto found = json.FindMember(list);
        // A list that is left out keeps its present keys and count.
        if (found == json.MemberEnd())
            continue;
        const std::string where = path + "." + list;
        const rapidjson::Value& keys = found->value;
        if (!keys.IsArray() || keys.Size() < 1 || keys.Size() > kMaxKeys)
            return context.Fail(where, "expected a list of 1 to 8 keys");
        for (rapidjson::SizeType i = 0; i < keys.Size(); ++i)
        {
            const std::string at = where + "[" + std::to_string(i) + "]";
            const rapidjson::Value& key = keys[i];
            const rapidjson::SizeType wanted = colours ? 4 : 2;
            if (!key.IsArray() || key.Size() != wanted)
                return context.Fail(at, colours ? "expected [time, r, g, b]" : "expected [time, alpha]");
            for (const auto& number : key.GetArray())
                if (!number.IsNumber() || number.GetDouble() < 0.0 || number.GetDouble() > 1.0)
                    return context.Fail(at, "expected numbers from 0 to 1");
            // Colour and alpha keys share the fields key0 to key7. A colour key writes the first
            // three channels and its ctime, an alpha key the fourth channel and its atime, so
            // setting one list does not disturb the other.
            Value* colour = Child(value, ("key" + std::to_string(i)).c_str());
            Value* time = Child(value, ((colours ? "ctime" : "atime") + std::to_string(i)).c_str());
            if (colour == nullptr || time == nullptr || colour->children.size() != 4)
                return context.Fail(at, "the gradient's layout is not known");
            // Times run from 0 to 65535 in the layout: 0.5 becomes 32767.5 and is rounded to
            // 32768.
            if (!SetNumber(*time, std::round(key[0].GetDouble() * 65535.0), false, context, at))
                return false;
            for (rapidjson::SizeType c = 1; c < wanted; ++c)
                if (!SetNumber(colour->children[colours ? c - 1 : 3], key[c].GetDouble(), false, context, at))
                    return false;
        }
        Value* count = Child(value, colours ? "m_NumColorKeys" : "m_NumAlphaKeys");
        if (count == nullptr || !SetNumber(*count, double(keys.Size()), false, context, where))
            return false;
    }
    return true;
}

bool Patch(Value& value, const rapidjson::Value& json, Context& context, const std::string& path)
{
    const char* type = value.type.Type();
    // Tested first, because a reference is also a structure with children and would otherwise be
    // patched field by field.
    if (StartsWith(type, "PPtr<"))
    {
        int32_t instanceID = 0;
        if (json.IsString())
        {
            std::string reason;
            instanceID = context.resolve(json.GetString(), type, reason);
            // 0 with a reason is an error; 0 without one is stored as a null reference, just as
            // JSON null is.
            if (instanceID == 0 && !reason.empty())
                return context.Fail(path, reason);
        }
        else if (!json.IsNull())
            return context.Fail(path, std::string("expected a reference text or null, not ") + KindOf(json));
        Value* file = Child(value, "m_FileID");
        Value* pathID = Child(value, "m_PathID");
        if (file == nullptr || pathID == nullptr)
            return context.Fail(path, "the reference's layout is not known");
        // The resolved instance ID goes into m_FileID, and m_PathID is cleared at the width it
        // already has.
        Store(*file, instanceID);
        pathID->bytes.assign(pathID->bytes.size(), 0);
        return true;
    }
    if (value.type.Node().m_IsArray != 0)
    {
        if (!json.IsArray())
            return context.Fail(path, std::string("expected a list, not ") + KindOf(json));
        const TypeTreeCursor element = ElementType(value.type);
        // A list is replaced, not merged: each new element starts from zeros, and [5, 6] over
        // three old elements leaves two.
        value.children.clear();
        for (rapidjson::SizeType i = 0; i < json.Size(); ++i)
        {
            value.children.push_back(MakeDefault(element));
            if (!Patch(value.children.back(), json[i], context, path + "[" + std::to_string(i) + "]"))
                return false;
        }
        return true;
    }
    if (!value.type.FirstChild())
    {
        if (json.IsBool())
            return SetNumber(value, json.GetBool() ? 1.0 : 0.0, true, context, path);
        if (!json.IsNumber())
            return context.Fail(path, std::string("expected a number, not ") + KindOf(json));
        return SetNumber(value, json.GetDouble(), false, context, path);
    }
    // Must come before the list case below, as a string too is a structure whose one child is an
    // array.
    if (IsString(value))
    {
        if (!json.IsString())
            return context.Fail(path, std::string("expected a text, not ") + KindOf(json));
        Value& characters = value.children[0];
        characters.children.clear();
        const TypeTreeCursor element = ElementType(characters.type);
        // Goes by the stored length, so a NUL inside the text is kept. Each element is one byte,
        // so a character of several UTF-8 bytes takes several elements.
        for (rapidjson::SizeType i = 0; i < json.GetStringLength(); ++i)
        {
            characters.children.push_back(MakeDefault(element));
            characters.children.back().bytes.assign(1, uint8_t(json.GetString()[i]));
        }
        return true;
    }
    // A field of a C# list or array: the list node under it.
    if (value.children.size() == 1 && value.children[0].type.Node().m_IsArray != 0 && json.IsArray())
        return Patch(value.children[0], json, context, path);
    if (std::strcmp(type, "AnimationCurve") == 0 && json.IsArray())
        return PatchCurve(value, json, context, path);
    if (std::strcmp(type, "Gradient") == 0 && json.IsObject())
        return PatchGradient(value, json, context, path);
    // Text that gets this far can only be a colour, for a structure of exactly four children.
    if (json.IsString())
    {
        double channels[4];
        if (value.children.size() != 4 || !ParseColour(json.GetString(), channels))
            return context.Fail(path,
                                std::string("expected ") +
                                    (value.children.size() == 4 ? "a colour \"#rrggbb[aa]\"" : "an object or a list"));
        for (size_t c = 0; c < 4; ++c)
        {
            // One-byte channels hold 0 to 255 and the others 0 to 1, so hex 80 is stored as 128 or
            // as 0.502.
            const bool bytes = value.children[c].type.Node().m_ByteSize == 1;
            if (!SetNumber(value.children[c], bytes ? std::round(channels[c] * 255.0) : channels[c], false, context,
                           path))
                return false;
        }
        return true;
    }
    if (json.IsArray())
    {
        // Values are matched to fields by position. A shorter list is allowed: [1, 2] on a
        // structure of three fields sets the first two and leaves the third.
        if (json.Size() > value.children.size())
            return context.Fail(path, "expected at most " + std::to_string(value.children.size()) + " values");
        for (rapidjson::SizeType i = 0; i < json.Size(); ++i)
            if (!Patch(value.children[i], json[i], context, path + "[" + std::to_string(i) + "]"))
                return false;
        return true;
    }
    if (!json.IsObject())
        return context.Fail(path, std::string("expected an object or a list, not ") + KindOf(json));
    for (const auto& member : json.GetObject())
    {
        const std::string name = member.name.GetString();
        // At the top the path can be empty, and the name then stands without a leading dot.
        const std::string where = path.empty() ? name : path + "." + name;
        Value* field = FindField(value, name);
        if (field == nullptr)
            return context.Fail(where, UnknownField(value, true));
        if (!Patch(*field, member.value, context, where))
            return false;
    }
    return true;
}

} // namespace

bool ObjectFieldSetter::Set(Object& object, const rapidjson::Value& fields, std::string& error) const
{
    if (!fields.IsObject())
    {
        error = std::string("expected an object of fields, not ") + KindOf(fields);
        return false;
    }
    TypeTree tree(kMemTypeTree);
    // The tree, the bytes and the final read all use kTransferCloning, so that the layout matches
    // the data in both directions.
    GenerateTypeTree(object, tree, kTransferCloning);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToBytes(object, bytes, kTransferCloning);
    Value root;
    size_t at = 0;
    // Bytes left over mean that layout and data went out of step, and patches would land in the
    // wrong fields.
    if (!Parse(tree.Root(), bytes, at, root) || at != bytes.size())
    {
        error = "the object's layout does not describe its data";
        return false;
    }
    Context context{m_Resolve, error};
    for (const auto& member : fields.GetObject())
    {
        const std::string name = member.name.GetString();
        Value* field = FindField(root, name);
        if (field == nullptr)
            return context.Fail(name, UnknownField(root, false));
        if (!Patch(*field, member.value, context, name))
            return false;
    }
    // Reached only when each field has been patched.
    dynamic_array<uint8_t> patched(kMemTempAlloc);
    Write(root, patched);
    ReadObjectFromBytes(object, patched, kTransferCloning);
    return true;
}
