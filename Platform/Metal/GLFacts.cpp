/*
 * Reads the version, extensions and limits of the current context into a plain struct, then
 * answers questions from that struct without another GL call. The requirements are tested in a
 * fixed order and the first one missed is named. The family answers build on each other: 3v2 asks
 * 3v1, which asks 2v1 and the requirement check.
 */
#include "Platform/Metal/GLFacts.h"

#include <EGL/egl.h>
#include <GLES3/gl31.h>

#include <cstring>

namespace metal
{
namespace
{
// Matches whole words in a space-separated list: with "EGL_KHR_fence_sync", a hit inside
// "EGL_KHR_fence_sync2" is rejected by the character after it and the search resumes one character
// on. The word must not be empty.
bool HasWord(const char* list, const char* word)
{
    if (list == nullptr)
        return false;
    const size_t length = std::strlen(word);
    for (const char* at = std::strstr(list, word); at != nullptr; at = std::strstr(at + 1, word))
        if ((at == list || at[-1] == ' ') && (at[length] == ' ' || at[length] == '\0'))
            return true;
    return false;
}
} // namespace

GLFacts ReadGLFacts()
{
    GLFacts facts;
    glGetIntegerv(GL_MAJOR_VERSION, &facts.majorVersion);
    glGetIntegerv(GL_MINOR_VERSION, &facts.minorVersion);
    // Without a usable context glGetString gives null, which a std::string must not be assigned;
    // the name then stays empty.
    if (const GLubyte* renderer = glGetString(GL_RENDERER))
        facts.renderer = reinterpret_cast<const char*>(renderer);
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i)
    {
        const char* name = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, GLuint(i)));
        if (name == nullptr)
            continue;
        if (std::strcmp(name, "GL_EXT_buffer_storage") == 0)
            facts.bufferStorage = true;
        else if (std::strcmp(name, "GL_EXT_clip_control") == 0)
            facts.clipControl = true;
        else if (std::strcmp(name, "GL_KHR_texture_compression_astc_ldr") == 0)
            facts.astcLDR = true;
        else if (std::strcmp(name, "GL_EXT_copy_image") == 0 || std::strcmp(name, "GL_OES_copy_image") == 0)
            facts.copyImage = true;
        else if (std::strcmp(name, "GL_EXT_texture_filter_anisotropic") == 0)
            facts.anisotropicFiltering = true;
        else if (std::strcmp(name, "GL_EXT_color_buffer_float") == 0)
            facts.colorBufferFloat = true;
    }
    // Fence sync is an extension of the EGL display, so the GL list walked above does not name it.
    facts.fenceSync = HasWord(eglQueryString(eglGetCurrentDisplay(), EGL_EXTENSIONS), "EGL_KHR_fence_sync");
    glGetIntegerv(GL_MAX_SAMPLES, &facts.maxSamples);
    glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &facts.maxCombinedTextureUnits);
    // Version 3.2 has the copy in its core, so a 3.2 driver counts even if it lists neither
    // extension.
    if (facts.majorVersion > 3 || (facts.majorVersion == 3 && facts.minorVersion >= 2))
        facts.copyImage = true;
    if (facts.anisotropicFiltering)
    {
        // GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT
        glGetFloatv(0x84FF, &facts.maxAnisotropy);
        facts.maxAnisotropy = facts.maxAnisotropy >= 1.0f ? facts.maxAnisotropy : 1.0f;
    }
    return facts;
}

const char* MissingRequirement(const GLFacts& facts)
{
    if (facts.majorVersion < 3 || (facts.majorVersion == 3 && facts.minorVersion < 1))
        return "OpenGL ES 3.1";
    if (!facts.bufferStorage)
        return "GL_EXT_buffer_storage";
    if (!facts.clipControl)
        return "GL_EXT_clip_control";
    if (!facts.fenceSync)
        return "EGL_KHR_fence_sync";
    return nullptr;
}

bool HasGPUFamily2v1(const GLFacts& facts)
{
    return facts.astcLDR;
}

bool HasGPUFamily3v1(const GLFacts& facts)
{
    return HasGPUFamily2v1(facts) && MissingRequirement(facts) == nullptr;
}

bool HasGPUFamily3v2(const GLFacts& facts)
{
    return HasGPUFamily3v1(facts);
}

bool SupportsSampleCount(const GLFacts& facts, uint64_t count)
{
    if (count == 1)
        return true;
    // A power of two shares no bit with the number below it: 4 & 3 is 0, but 6 & 5 is 4. Zero
    // would pass that test and is excluded first. A negative limit becomes 0 before the cast,
    // which would otherwise turn it into a huge one.
    return count != 0 && (count & (count - 1)) == 0 && count <= uint64_t(facts.maxSamples > 0 ? facts.maxSamples : 0);
}
} // namespace metal
