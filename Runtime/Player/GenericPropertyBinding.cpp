/*
 * Keeps a small table of float properties and connects animation curves to them by the CRC-32 of
 * the property's name. RegisterProperty fills the table, GenerateBinding turns a name into a CRC,
 * BindValue turns that CRC into a table index, and the value calls go through the index straight
 * to the getter or setter. Entries are only appended, so an index stays good for the life of the
 * object.
 */
#include "Runtime/Player/GenericPropertyBinding.h"

#include "Runtime/Core/Utilities/CRC32.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Shaders/FastPropertyName.h"

#include <cstring>

namespace
{
uint32_t NameCRC(const char* name)
{
    return ComputeCRC32(name, std::strlen(name));
}
} // namespace

void GenericPropertyBinding::RegisterProperty(const char* name, const void* context, Getter getter, Setter setter)
{
    if (name == nullptr || getter == nullptr || setter == nullptr)
        CORVA_REPORT_RETURN(, kLogModeError,
                            "Generic property binding: a property needs a name, a getter and a setter");
    if (m_Count >= kMaxProperties)
        CORVA_REPORT_RETURN(, kLogModeError, "Generic property binding: no room for property %s (at most %u)", name,
                            kMaxProperties);
    m_NameCRCs[m_Count] = NameCRC(name);
    m_Getters[m_Count] = getter;
    m_Setters[m_Count] = setter;
    m_Contexts[m_Count] = context;
    // The count grows last and bounds both Find and IsBound, so only filled entries can be
    // reached.
    ++m_Count;
}

float GenericPropertyBinding::GetFloatValue(const BoundCurve& bound) const
{
    return IsBound(bound) ? m_Getters[bound.index](*bound.target, bound) : 0.0f;
}

void GenericPropertyBinding::SetFloatValue(const BoundCurve& bound, float value) const
{
    if (IsBound(bound))
        m_Setters[bound.index](*bound.target, bound, value);
}

// The first match wins: of two entries with the same CRC, the later one takes up room but is not
// found.
int32_t GenericPropertyBinding::Find(uint32_t crc) const
{
    for (uint32_t i = 0; i < m_Count; ++i)
        if (m_NameCRCs[i] == crc)
            return static_cast<int32_t>(i);
    return -1;
}

bool GenericPropertyBinding::GenerateBinding(const char* attribute, bool isPPtrCurve, GenericBinding& binding) const
{
    if (attribute == nullptr || isPPtrCurve)
        return false;
    const uint32_t crc = NameCRC(attribute);
    if (Find(crc) < 0)
        return false;
    binding.attribute = crc;
    return true;
}

const void* GenericPropertyBinding::BindValue(Object& target, const GenericBinding& binding, BoundCurve& bound) const
{
    const int32_t index = Find(binding.attribute);
    if (index < 0 || binding.isPPtrCurve != 0)
        return nullptr;
    // The stored index spares the value calls a search; IsBound still checks it against the table
    // on each call.
    bound.index = index;
    bound.attribute = binding.attribute;
    bound.target = &target;
    bound.isPPtrCurve = false;
    return m_Contexts[index];
}

int32_t PropertyNameToID(const System::String* name)
{
    if (name == nullptr)
        return -1;
    // The local string owns the UTF-8 bytes, so it must live until the lookup has returned.
    const core::string utf8 = ScriptingStringToCoreString(name);
    return GetShaderPropertyId(utf8.c_str());
}
