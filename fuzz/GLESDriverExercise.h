#pragma once

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiLayerGLES.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// A GL driver made of outside bytes: its version, renderer and vendor texts,
// its extension string and list, and its answers to the limit queries. The
// OpenGL ES layer initialises on it at the level the input asks for; the
// capability record must come out defined: the level no higher than asked,
// the array-sizing limits within their caches, the texts as the driver gave
// them, usage masks made of the three usage bits.
//
// Input: byte 0 the level (1 + byte % 12), byte 1 which texts are null (bits
// 0-3: vendor, renderer, version, extension string), then 16 little-endian
// 32-bit answers, then newline-separated fields: vendor, renderer, version,
// extension string, and one extension name per further field.
namespace glesdriverexercise
{
constexpr GLenum kAnswered[] = {
    GL_MAJOR_VERSION,
    GL_MINOR_VERSION,
    GL_NUM_EXTENSIONS,
    GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS,
    GL_MAX_VERTEX_ATTRIBS,
    GL_MAX_COLOR_ATTACHMENTS,
    GL_MAX_UNIFORM_BUFFER_BINDINGS,
    GL_MAX_SHADER_STORAGE_BUFFER_BINDINGS,
    GL_MAX_ATOMIC_COUNTER_BUFFER_BINDINGS,
    GL_MAX_TRANSFORM_FEEDBACK_BUFFERS,
    GL_MAX_SAMPLES,
    GL_MAX_IMAGE_UNITS,
    GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT,
    GL_MAX_ARRAY_TEXTURE_LAYERS,
    GL_MAX_TEXTURE_SIZE,
    GL_MAX_VERTEX_UNIFORM_VECTORS,
};
constexpr size_t kAnswerCount = sizeof(kAnswered) / sizeof(kAnswered[0]);

struct Driver
{
    std::string texts[4];
    bool null[4] = {};
    std::vector<std::string> extensions;
    GLint answers[kAnswerCount] = {};
};

inline Driver*& CurrentDriver()
{
    static Driver* s_Driver = nullptr;
    return s_Driver;
}

inline const GLubyte* GetString(GLenum name)
{
    const Driver& d = *CurrentDriver();
    int index = -1;
    if (name == GL_VENDOR)
        index = 0;
    else if (name == GL_RENDERER)
        index = 1;
    else if (name == GL_VERSION)
        index = 2;
    else if (name == GL_EXTENSIONS)
        index = 3;
    if (index < 0 || d.null[index])
        return nullptr;
    return reinterpret_cast<const GLubyte*>(d.texts[index].c_str());
}

inline const GLubyte* GetStringi(GLenum name, GLuint index)
{
    const Driver& d = *CurrentDriver();
    if (name != GL_EXTENSIONS || index >= d.extensions.size())
        return nullptr;
    return reinterpret_cast<const GLubyte*>(d.extensions[index].c_str());
}

inline void GetIntegerv(GLenum name, GLint* value)
{
    const Driver& d = *CurrentDriver();
    for (size_t i = 0; i < kAnswerCount; ++i)
        if (kAnswered[i] == name)
        {
            *value = d.answers[i];
            return;
        }
    *value = 1;
}

inline GLenum GetError()
{
    return GL_NO_ERROR;
}

inline void GetShaderPrecisionFormat(GLenum, GLenum, GLint* range, GLint* precision)
{
    range[0] = range[1] = 0;
    *precision = 0;
}

// Only the queries exist: initialisation asks nothing else.
inline void* Lookup(const char* name)
{
    if (std::strcmp(name, "glGetString") == 0)
        return reinterpret_cast<void*>(&GetString);
    if (std::strcmp(name, "glGetStringi") == 0)
        return reinterpret_cast<void*>(&GetStringi);
    if (std::strcmp(name, "glGetIntegerv") == 0)
        return reinterpret_cast<void*>(&GetIntegerv);
    if (std::strcmp(name, "glGetError") == 0)
        return reinterpret_cast<void*>(&GetError);
    if (std::strcmp(name, "glGetShaderPrecisionFormat") == 0)
        return reinterpret_cast<void*>(&GetShaderPrecisionFormat);
    return nullptr;
}

inline Driver Parse(const uint8_t* data, size_t size, int& level)
{
    Driver d;
    level = size > 0 ? 1 + data[0] % 12 : 2;
    const uint8_t nulls = size > 1 ? data[1] : 0;
    for (int i = 0; i < 4; ++i)
        d.null[i] = (nulls >> i) & 1;
    size_t at = 2;
    for (size_t i = 0; i < kAnswerCount && at + 4 <= size; ++i, at += 4)
        d.answers[i] = GLint(uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 | uint32_t(data[at + 2]) << 16 |
                             uint32_t(data[at + 3]) << 24);
    std::vector<std::string> fields(1);
    for (; at < size; ++at)
    {
        const char c = char(data[at]);
        if (c == '\n')
            fields.emplace_back();
        else if (c != '\0')
            fields.back() += c;
    }
    for (size_t i = 0; i < fields.size(); ++i)
    {
        if (i < 4)
            d.texts[i] = fields[i];
        else if (d.extensions.size() < 400)
            d.extensions.push_back(fields[i]);
    }
    return d;
}
} // namespace glesdriverexercise

inline void ExerciseGLESDriver(const uint8_t* data, size_t size)
{
    using namespace glesdriverexercise;
    auto check = [](bool holds)
    {
        if (!holds)
            std::abort();
    };
    int requested = 0;
    Driver driver = Parse(data, size, requested);
    CurrentDriver() = &driver;
    GetGraphicsCaps() = GraphicsCaps();
    {
        ApiLayerGLES layer;
        layer.SetProcLookup(&Lookup);
        const int level = layer.Init(requested);
        const GraphicsCaps& caps = GetGraphicsCaps();
        check(level >= 1 && level <= requested && caps.gles.level == level);
        check(caps.maxTexUnits >= 1 && caps.maxTexUnits <= kCachedTextureUnitsGLES);
        check(caps.gles.maxVertexAttributes >= 1 && caps.gles.maxVertexAttributes <= kCachedVertexAttributesGLES);
        check(caps.gles.maxUniformBufferBindings >= 0 &&
              caps.gles.maxUniformBufferBindings <= kCachedUniformBufferBindingsGLES);
        check(caps.gles.maxTransformFeedbackBuffers >= 0 &&
              caps.gles.maxTransformFeedbackBuffers <= kCachedTransformFeedbackBindingsGLES);
        check(caps.gles.maxStorageBufferBindings >= 0 &&
              caps.gles.maxStorageBufferBindings <= kCachedStorageBufferBindingsGLES);
        check(caps.gles.maxAtomicCounterBufferBindings >= 0 &&
              caps.gles.maxAtomicCounterBufferBindings <= kCachedAtomicCounterBindingsGLES);
        check(caps.maxMRTs >= 1 && caps.maxMRTs <= 8);
        check(caps.gles.maxSamples >= 1 && caps.maxAnisoLevel >= 1);
        check(caps.gles.programTypeCount >= 1 && caps.gles.programTypeCount <= 3);
        check(caps.rendererString == (driver.null[1] ? "" : driver.texts[1].c_str()));
        check(caps.vendorString == (driver.null[0] ? "" : driver.texts[0].c_str()));
        check(caps.driverVersionString == (driver.null[2] ? "" : driver.texts[2].c_str()));
        check(!caps.driverVersionDetail.empty() && !caps.fixedVersionString.empty());
        for (uint32_t usage : caps.formatUsage)
            check((usage & ~(kFormatUsageSample | kFormatUsageRandomWrite | kFormatUsageRender)) == 0);
        check(caps.formatUsage[0] == 0);
        // The extension query agrees with the list it is asked about.
        if (!driver.extensions.empty() && level != 1 && driver.answers[2] >= 1)
            check(layer.QueryExtension(driver.extensions[0].c_str()));
        (void)layer.GetExtensionsString();
    }
    CurrentDriver() = nullptr;
    GetGraphicsCaps() = GraphicsCaps();
}
