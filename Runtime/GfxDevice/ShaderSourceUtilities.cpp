/*
 * Cuts one stage's blocks out of a combined shader source and prepares the value storage for a
 * program's parameters. The extraction is a plain text search: it finds an opening tag, then
 * counts nested conditionals up to the matching close. Tags inside shader comments count like any
 * others. The parameter functions are independent of it, and nothing here keeps state between
 * calls.
 */
#include "Runtime/GfxDevice/ShaderSourceUtilities.h"

#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <algorithm>
#include <cstring>

namespace
{
const char kCloseTag[] = "#endif";
constexpr size_t kCloseTagLength = sizeof(kCloseTag) - 1;
const char kConditionTag[] = "#if";
constexpr size_t kConditionTagLength = sizeof(kConditionTag) - 1;
constexpr uint32_t kQuietNaNBits = 0x7FC00000u;

bool IsSpace(char c)
{
    return c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == ' ';
}

// The "#endif" that closes a block whose code starts at from; npos when none does.
size_t FindMatchingClose(const core::string& source, size_t from)
{
    // The block's own tag lies before from, so the count starts at 1. In "A #if B #endif C #endif"
    // the inner "#if" raises it to 2, the first close lowers it to 1, and the second close is
    // returned.
    int depth = 1;
    size_t position = from;
    for (;;)
    {
        const size_t close = source.find(kCloseTag, position);
        if (close == core::string::npos)
            return core::string::npos;
        // This also matches the start of "#ifdef" and "#ifndef" but not "#endif", so one search
        // covers the nested openings.
        const size_t open = source.find(kConditionTag, position);
        if (open != core::string::npos && open < close)
        {
            ++depth;
            position = open + kConditionTagLength;
            continue;
        }
        if (--depth == 0)
            return close;
        position = close + kCloseTagLength;
    }
}
} // namespace

core::string ExtractShaderStageBlock(const core::string& stageName, const core::string& source, core::string* remainder)
{
    core::string openTag("#ifdef ", source.get_memory_label());
    openTag.append(stageName);
    core::string result(source.get_memory_label());
    // Cleared before source is read, so remainder must be a different string from source.
    if (remainder != nullptr)
        remainder->clear();

    bool found = false;
    // Where the text kept for the remainder resumes after the last block.
    size_t kept = 0;
    size_t position = source.find(openTag);
    while (position != core::string::npos)
    {
        const size_t code = position + openTag.size();
        // Without this test, stage "VERTEX" would also match a tag such as "#ifdef VERTEX_LIT".
        if (code >= source.size() || !IsSpace(source[code]))
        {
            position = source.find(openTag, position + 1);
            continue;
        }
        const size_t close = FindMatchingClose(source, code);
        if (close == core::string::npos)
            break;
        result.append(source.data() + code, close - code);
        if (remainder != nullptr && position > kept)
            remainder->append(source.data() + kept, position - kept);
        found = true;
        // The "#endif" and the one character after it are dropped.
        kept = close + kCloseTagLength + 1;
        position = source.find(openTag, close + kCloseTagLength);
    }

    if (remainder != nullptr)
    {
        // When the source ends right at "#endif", kept is one past its size; the comparison keeps
        // the subtraction below from wrapping around.
        if (!found)
            *remainder = source;
        else if (kept < source.size())
            remainder->append(source.data() + kept, source.size() - kept);
    }
    return result;
}

bool IsArrayParameterName(const char* name, int length, int arraySize, bool* endsWithIndexZero)
{
    // The name is read by length and needs no terminator. "a[0]" passes, while a bare "[0]" has no
    // name before the index and does not.
    const bool indexZero = length >= 4 && std::memcmp(name + length - 3, "[0]", 3) == 0;
    if (endsWithIndexZero != nullptr)
        *endsWithIndexZero = indexZero;
    return indexZero || arraySize > 1;
}

bool LayoutParameterValues(ParameterValueLayout& layout, const GpuProgramParameters& parameters)
{
    typedef GpuProgramParameters::ValueParameter Parameter;
    dynamic_array<uint32_t> offsets(kMemGfxDevice);
    uint64_t total = 0;
    auto place = [&](const Parameter& parameter)
    {
        // The clamp keeps the cast from wrapping when the total outgrows 32 bits. For a 4x4 matrix
        // with array size 0 followed by a 1x4 vector with array size 3, the offsets are 0 and 16
        // and the total is 28.
        offsets.push_back(uint32_t(std::min(total, kMaxLayoutValues)));
        total += uint64_t(parameter.rowCount) * parameter.columnCount * uint64_t(std::max(parameter.arraySize, 1));
    };
    offsets.reserve(parameters.m_Values.size());
    for (const Parameter& parameter : parameters.m_Values)
        place(parameter);
    for (const GpuProgramParameters::ConstantBuffer& buffer : parameters.m_ConstantBuffers)
        for (const Parameter& parameter : buffer.values)
            place(parameter);
    if (total > kMaxLayoutValues)
    {
        LogReportFormat(kLogModeError, 0, "GPU program parameters need %llu values, more than the %llu a layout holds",
                        static_cast<unsigned long long>(total), static_cast<unsigned long long>(kMaxLayoutValues));
        return false;
    }
    // The layout is first touched here, after the limit check, which is what leaves it unchanged
    // on failure.
    layout.offsets = std::move(offsets);
    float quietNaN;
    std::memcpy(&quietNaN, &kQuietNaNBits, sizeof(quietNaN));
    layout.values.resize(size_t(total), quietNaN);
    return true;
}
