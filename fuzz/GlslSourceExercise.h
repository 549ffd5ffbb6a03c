#pragma once

#include "Runtime/GfxDevice/opengles/GLEnumsGLES.h"
#include "Runtime/GfxDevice/opengles/GlslSourceGLES.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

// The input is a program's GLSL text. The text work of a GLSL program runs
// on it without GL: the stage split, both driver patches, the precision
// insertion, the scans, and the uniform-name reading on its first line.
inline void ExerciseGlslSource(const uint8_t* data, size_t size)
{
    const auto check = [](bool holds)
    {
        if (!holds)
            std::abort();
    };
    const char* text = reinterpret_cast<const char*>(data);
    GlslStagesGLES stages;
    SplitGlslStagesGLES(text, size, stages);
    const core::string* all[] = {&stages.vertex, &stages.fragment, &stages.geometry, &stages.hull, &stages.domain};
    for (const core::string* stage : all)
    {
        core::string preamble(kMemTempAlloc);
        core::string rest(kMemTempAlloc);
        SplitShaderPreambleGLES(*stage, preamble, rest);
        check(preamble.size() + rest.size() == stage->size());
        check(std::memcmp(preamble.data(), stage->data(), preamble.size()) == 0);
        check(InsertAdrenoDefineGLES(*stage).size() == stage->size() + std::strlen("#define CORVA_ADRENO_ES3 1\n"));
        check(RemoveExternalImageExtensionGLES(*stage).size() <= stage->size());
        check(InsertFragmentPrecisionGLES(*stage, size % 2 == 0).size() >= stage->size());
    }
    (void)ScanClipDistanceMaskGLES(stages.vertex);
    int rows[kVertexAttributeNameCountGLES];
    const int found = ScanVertexAttributesGLES(stages.vertex, rows);
    check(found >= 0 && found <= kVertexAttributeNameCountGLES);

    // A uniform name as a driver reports it: up to the first line feed, at
    // most a name buffer's length.
    size_t length = 0;
    while (length < size && length < 1023 && text[length] != '\n')
        ++length;
    static const uint32_t kTypes[] = {GL_FLOAT, GL_FLOAT_VEC4, GL_INT, GL_FLOAT_MAT4, GL_SAMPLER_2D};
    const int arraySize = size > 0 ? int(data[size - 1]) - 16 : 1;
    UniformNameGLES name;
    ParseUniformNameGLES(text, length, arraySize, kTypes[size % 5], name);
    check(name.name.size() <= length);
}
