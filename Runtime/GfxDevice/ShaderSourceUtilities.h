#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"

#include <cstdint>

class GpuProgramParameters;

// The code of every block "#ifdef <stageName>" ... "#endif" of a combined
// source (the tag followed by white space; nested conditionals stay inside),
// concatenated in source order, from the character after the tag up to the
// matching "#endif". The remainder, when asked for, receives the source
// without those blocks: the text before the first, between them (without the
// "#endif" and the one character after it) and after the last; the whole
// source when there is none. A block without its "#endif" ends the search as
// if it were not there. The result carries the source's memory label.
core::string ExtractShaderStageBlock(const core::string& stageName, const core::string& source,
                                     core::string* remainder);

// Whether a reflected parameter is an array: its array size is above 1, or
// its name (at least 4 characters) ends in "[0]", which sets the flag.
bool IsArrayParameterName(const char* name, int length, int arraySize, bool* endsWithIndexZero);

// A flat array of 32-bit values for a program's parameters: one offset per
// value parameter, then one per parameter of each constant buffer in order.
struct ParameterValueLayout
{
    dynamic_array<uint32_t> offsets = dynamic_array<uint32_t>(kMemGfxDevice);
    dynamic_array<float> values = dynamic_array<float>(kMemGfxDevice);
};

// The most values a layout holds.
constexpr uint64_t kMaxLayoutValues = uint64_t(1) << 24;

// Fills the offsets (each parameter takes rows x columns x max(array size, 1)
// values) and sizes the value array to the total, every new value a quiet
// NaN. False, with an error and the layout as it was, beyond
// kMaxLayoutValues.
bool LayoutParameterValues(ParameterValueLayout& layout, const GpuProgramParameters& parameters);
