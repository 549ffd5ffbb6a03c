/*
 * Merges a sheet's pending entries into its name and descriptor arrays, where entries lie grouped
 * by kind and m_KindStart holds each group's first index plus a final total. One pass counts the
 * new entries per kind, the old groups then move up to open gaps, and the new entries fill those
 * gaps. Names and descriptors move in step, since one index serves both.
 */
#include "Runtime/Shaders/BatchedPropertySheet.h"

#include "Runtime/Services/Logging/LogAssert.h"

namespace
{
constexpr int kPendingKinds = 3;
}

void BatchedPropertySheet::ApplyPendingProperties()
{
    const size_t n = m_Pending.size();
    const int32_t s = m_KindStart[kShaderPropertyKindCount];
    int32_t counts[kPendingKinds] = {};
    // This check runs before the arrays are touched, so a refusal leaves the sheet's entries and
    // starts as they were.
    for (const PendingProperty& property : m_Pending)
    {
        // Another kind would be written outside the arrays' kinds.
        if (property.kind < 0 || property.kind >= kPendingKinds)
            CORVA_REPORT_RETURN(, kLogModeError, "BatchedPropertySheet: a pending property of kind %d is refused",
                                property.kind);
        ++counts[property.kind];
    }
    const size_t total = size_t(s) + n;
    if (m_Names.capacity() < total)
        m_Names.reserve(total);
    if (m_Descriptors.capacity() < total)
        m_Descriptors.reserve(total);
    m_Names.resize(total);
    m_Descriptors.resize(total);

    int32_t cursors[kPendingKinds] = {};
    if (total != 0)
    {
        // With two old floats, one old vector and one new entry of each, floats stay at 0, the
        // float gap is 2, the vector moves from 2 to 3 and its gap is 4.
        int32_t newStart[kShaderPropertyKindCount] = {};
        int lastKind = -1;
        int32_t t = 0;
        for (int kind = 0; kind < kShaderPropertyKindCount && size_t(t) < total; ++kind)
        {
            newStart[kind] = t;
            t += m_KindStart[kind + 1] - m_KindStart[kind];
            if (kind < kPendingKinds)
            {
                cursors[kind] = t;
                t += counts[kind];
            }
            lastKind = kind;
        }
        // Highest kind first, each copied from its end, so nothing is overwritten before it moved.
        for (int kind = lastKind; kind >= 1; --kind)
        {
            const int32_t oldStart = m_KindStart[kind];
            const int32_t length = m_KindStart[kind + 1] - oldStart;
            if (length == 0 || newStart[kind] == oldStart)
                continue;
            for (int32_t i = length - 1; i >= 0; --i)
            {
                m_Names[size_t(newStart[kind] + i)] = m_Names[size_t(oldStart + i)];
                m_Descriptors[size_t(newStart[kind] + i)] = m_Descriptors[size_t(oldStart + i)];
            }
        }
    }
    // The starts change after the move, which still reads the old ones. Each end grows by the
    // entries added to its own kind and the kinds before it.
    int32_t sum = 0;
    for (int kind = 0; kind < kShaderPropertyKindCount; ++kind)
    {
        if (kind < kPendingKinds)
            sum += counts[kind];
        m_KindStart[kind + 1] += sum;
    }
    for (const PendingProperty& property : m_Pending)
    {
        const int32_t at = cursors[property.kind]++;
        m_Names[size_t(at)] = property.name;
        m_Descriptors[size_t(at)] = property.descriptor;
    }
    m_Pending.clear();
}
