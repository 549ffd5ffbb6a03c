#include "Runtime/Director/ScriptFieldBinding.h"

#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingQueries.h"

#include <cstring>

namespace
{
// Fields declared by these and above them are the engine's, not the script's.
bool IsBindingStopClass(const Nakri::ClassInfo* klass)
{
    const CoreScriptingClasses& core = GetCoreScriptingClasses();
    return klass == core.Class(kCorePlayableBehaviour) || klass == core.Class(kCoreScriptableObject);
}

// The first instance field of that name declared by the class or one of its
// parents, in declaration order. A static field has no place in the object.
const Nakri::FieldInfo* FindBindableField(const Nakri::ClassInfo* klass, std::string_view name)
{
    for (; klass != nullptr && !IsBindingStopClass(klass); klass = GetScriptingClassParent(klass))
    {
        for (const Nakri::FieldInfo* field : klass->GetFields())
        {
            if (!field->IsStatic() && name == GetScriptingFieldName(field))
                return field;
        }
    }
    return nullptr;
}
} // namespace

bool BindScriptFieldPath(std::string_view path, const System::Object* object, ScriptFieldBinding& binding)
{
    const Nakri::ClassInfo* klass = GetScriptingObjectClass(object);
    if (klass == nullptr)
        return false;
    int32_t offset = 0;
    const Nakri::FieldInfo* field = nullptr;
    size_t start = 0;
    for (bool first = true;; first = false)
    {
        const size_t dot = path.find('.', start);
        const std::string_view part = path.substr(start, dot == std::string_view::npos ? dot : dot - start);
        // Only a value type's fields lie inside the holder's own memory: a
        // step through a reference would land at a foreign offset.
        if (!first && !IsScriptingValueType(klass))
            return false;
        field = FindBindableField(klass, part);
        if (field == nullptr)
            return false;
        offset += GetScriptingFieldOffset(field);
        // The runtime counts a value type's fields as in its boxed form.
        if (!first)
            offset -= static_cast<int32_t>(System::Object::kHeaderSize);
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
        klass = GetScriptingFieldType(field);
    }
    binding.typeCode = GetScriptingTypeEnum(GetScriptingFieldType(field));
    binding.offset = offset;
    binding.reserved = 0;
    return binding.typeCode == Nakri::kTypeCodeBoolean || binding.typeCode == Nakri::kTypeCodeR4 ||
           binding.typeCode == Nakri::kTypeCodeR8;
}

void WriteScriptField(const ScriptFieldBinding& binding, void* objectData, float value)
{
    uint8_t* field = static_cast<uint8_t*>(objectData) + binding.offset;
    switch (binding.typeCode)
    {
    case Nakri::kTypeCodeR4:
        std::memcpy(field, &value, sizeof(value));
        break;
    case Nakri::kTypeCodeR8:
    {
        const double wide = value;
        std::memcpy(field, &wide, sizeof(wide));
        break;
    }
    case Nakri::kTypeCodeBoolean:
        *field = value > 0.001f || value < -0.001f ? 1 : 0;
        break;
    default:
        break;
    }
}
