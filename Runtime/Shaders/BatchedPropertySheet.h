#pragma once

#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <cstdint>

// A property sheet that collects new float, vector and matrix entries and
// sorts them into their kinds in one pass, right before the sheet goes to
// the device.
class BatchedPropertySheet : public ShaderPropertySheet
{
public:
    struct PendingProperty
    {
        // Float, vector or matrix only.
        int32_t kind;
        int32_t name;
        uint32_t descriptor;
    };

    explicit BatchedPropertySheet(MemLabel label) : ShaderPropertySheet(label), m_Pending(label) {}

    // Kinds other than float, vector and matrix are the caller's mistake.
    void AddPendingProperty(int32_t kind, int32_t name, uint32_t descriptor)
    {
        m_Pending.push_back(PendingProperty{kind, name, descriptor});
    }
    size_t GetPendingCount() const { return m_Pending.size(); }
    // New entries follow the old ones of their kind, in the order added.
    void ApplyPendingProperties();

private:
    dynamic_array<PendingProperty> m_Pending;
};
