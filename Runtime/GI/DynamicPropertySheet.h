#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <cstdint>

class GfxDevice;
struct Vector4f;

// The per-draw shader values of one draw or batch: a property sheet in
// temporary memory with an extra array for values the sheet's kinds do not
// hold. Lives on the stack of the draw.
class DynamicPropertySheet : public ShaderPropertySheet
{
public:
    DynamicPropertySheet();
    ~DynamicPropertySheet() override;

    bool HasDynamicEntries() const override { return !m_ExtraEntries.empty(); }
    // May borrow a buffer of the caller's (assign_external): a borrowed one
    // is not freed.
    dynamic_array<uint8_t>& GetExtraEntries() { return m_ExtraEntries; }

private:
    dynamic_array<uint8_t> m_ExtraEntries;
};

// A dynamic sheet bound to the device that receives it.
class DynamicPropertySheetScope
{
public:
    explicit DynamicPropertySheetScope(GfxDevice& device);
    DynamicPropertySheetScope(const DynamicPropertySheetScope&) = delete;
    DynamicPropertySheetScope& operator=(const DynamicPropertySheetScope&) = delete;

    DynamicPropertySheet& GetSheet() { return m_Sheet; }
    // A built-in vector goes straight to the device and marks its built-in
    // values changed.
    void SetBuiltinVector(int builtinIndex, const Vector4f& value);

private:
    friend void ApplyDynamicPropertySheet(DynamicPropertySheetScope& scope);

    GfxDevice& m_Device;
    DynamicPropertySheet m_Sheet;
};

// Hands the sheet to the device and clears it; an empty sheet with an empty
// extra array is not handed over.
void ApplyDynamicPropertySheet(DynamicPropertySheetScope& scope);
