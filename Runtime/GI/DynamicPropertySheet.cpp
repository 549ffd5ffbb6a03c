/*
 * Collects the shader values of one draw and hands them to the device in a single call. SetVector
 * either overwrites a vector the base sheet already has or appends a side entry, whose descriptor
 * locates the value's bytes in m_SideValues. ApplyDynamicPropertySheet passes the filled sheet on
 * and then empties it, so the same scope can be filled again.
 */
#include "Runtime/GI/DynamicPropertySheet.h"

#include "Runtime/Core/Math/ColorSpaceConversion.h"
#include "Runtime/Core/Math/ColorUtility.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <cstring>

DynamicPropertySheet::DynamicPropertySheet()
    : ShaderPropertySheet(kMemTempAlloc), m_ExtraEntries(kMemTempAlloc), m_SideEntries(kMemTempAlloc),
      m_SideValues(kMemTempAlloc)
{
}

bool DynamicPropertySheet::SetVector(FastPropertyName name, const Vector4f& value, uint32_t flags)
{
    // Without the append flag an existing vector is overwritten through the base sheet, which gets
    // the raw value plus kSetColor; only the append path below converts colours itself.
    if ((flags & kVectorAppend) == 0 && FindProperty(name, kShaderParamVector) >= 0)
        return ShaderPropertySheet::SetVector(name, value, (flags & kVectorColor) != 0 ? kSetColor : 0) >= 0;
    const size_t offset = m_SideValues.size();
    // The descriptor keeps the offset in 20 bits: past that it would wrap
    // onto another value.
    if (offset + sizeof(Vector4f) > kMaxValueBytes)
    {
        LogReportFormat(kLogModeError, 0, "Too many per-object shader values: %s dropped", name.GetName());
        return false;
    }
    const bool color = (flags & kVectorColor) != 0;
    Vector4f stored = value;
    if (color && GetActiveColorSpace() == 1)
    {
        stored.x = GammaToLinearSpace(stored.x);
        stored.y = GammaToLinearSpace(stored.y);
        stored.z = GammaToLinearSpace(stored.z);
    }
    m_SideValues.resize_uninitialized(offset + sizeof(Vector4f));
    std::memcpy(m_SideValues.data() + offset, &stored, sizeof(stored));
    // Offset, count and colour flag share one word. Values take 16 bytes apiece, so the third
    // appended vector has offset 32.
    m_SideEntries.push_back(SideEntry{uint32_t(kShaderParamVector), name.index,
                                      uint32_t(offset) | 1u << kCountShift | (color ? kColorFlag : 0u)});
    return true;
}

Vector4f DynamicPropertySheet::GetSideValue(const SideEntry& entry) const
{
    Vector4f value;
    const size_t offset = GetDescriptorOffset(entry.descriptor);
    if (offset + sizeof(value) <= m_SideValues.size())
        std::memcpy(&value, m_SideValues.data() + offset, sizeof(value));
    return value;
}

void DynamicPropertySheet::ClearSideEntries()
{
    m_SideEntries.clear();
    m_SideValues.clear();
}

DynamicPropertySheet::~DynamicPropertySheet() {}

DynamicPropertySheetScope::DynamicPropertySheetScope(GfxDevice& device) : m_Device(device) {}

void DynamicPropertySheetScope::SetBuiltinVector(int builtinIndex, const Vector4f& value)
{
    m_Device.SetBuiltinVector(builtinIndex, value);
    m_Device.SetBuiltinParamsChanged();
}

void ApplyDynamicPropertySheet(DynamicPropertySheetScope& scope)
{
    DynamicPropertySheet& sheet = scope.m_Sheet;
    if (sheet.GetNames().empty() && !sheet.HasDynamicEntries())
        return;
    scope.m_Device.SetShaderPropertiesCopied(sheet);
    // Emptied only after the hand-over, and side entries go together with their values: a
    // descriptor left behind would point into a cleared array.
    sheet.Clear(true);
    sheet.GetExtraEntries().clear();
    sheet.ClearSideEntries();
}
