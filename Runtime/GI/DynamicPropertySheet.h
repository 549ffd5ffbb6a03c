#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <cstdint>

class GfxDevice;

// The per-draw shader values of one draw or batch: a property sheet in
// temporary memory with an extra array for values the sheet's kinds do not
// hold. Lives on the stack of the draw.
class DynamicPropertySheet : public ShaderPropertySheet
{
public:
    DynamicPropertySheet();
    ~DynamicPropertySheet() override;

    bool HasDynamicEntries() const override { return !m_ExtraEntries.empty() || !m_SideEntries.empty(); }
    // May borrow a buffer of the caller's (assign_external): a borrowed one
    // is not freed.
    dynamic_array<uint8_t>& GetExtraEntries() { return m_ExtraEntries; }

    // Flags: bit 0 the value is a colour, bit 1 append without searching.
    static constexpr uint32_t kVectorColor = 1u << 0;
    static constexpr uint32_t kVectorAppend = 1u << 1;
    // A vector added after the sheet was built: kind 1, name, descriptor
    // (offset into the side values, count 1, the colour flag).
    struct SideEntry
    {
        uint32_t kind;
        int32_t name;
        uint32_t descriptor;
    };
    // Writes the slot of the sheet's vector of that name (colours converted
    // in a linear project), or appends a side entry when there is none or
    // when asked to. Side values stay below 1 MiB: past it the vector is
    // refused with an error. False when refused.
    bool SetVector(FastPropertyName name, const Vector4f& value, uint32_t flags);
    const dynamic_array<SideEntry>& GetSideEntries() const { return m_SideEntries; }
    Vector4f GetSideValue(const SideEntry& entry) const;
    void ClearSideEntries();

private:
    dynamic_array<uint8_t> m_ExtraEntries;
    dynamic_array<SideEntry> m_SideEntries;
    dynamic_array<uint8_t> m_SideValues;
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
