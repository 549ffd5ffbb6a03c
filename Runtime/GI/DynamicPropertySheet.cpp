#include "Runtime/GI/DynamicPropertySheet.h"

#include "Runtime/GfxDevice/GfxDevice.h"

DynamicPropertySheet::DynamicPropertySheet() : ShaderPropertySheet(kMemTempAlloc), m_ExtraEntries(kMemTempAlloc) {}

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
    sheet.Clear(true);
    sheet.GetExtraEntries().clear();
}
