#pragma once

// The text work on a program's GLSL that needs no GL: cutting the one text
// into its stages, the driver patches, the vertex-attribute and
// clip-distance scans and the reading of reflected uniform names. Shader
// text is outside input: everything here works on (text, length) and never
// reads past it. Work strings carry the temporary label.

#include "Runtime/Core/Containers/String.h"

#include <cstddef>
#include <cstdint>

struct GlslStagesGLES
{
    core::string vertex{kMemTempAlloc};
    core::string fragment{kMemTempAlloc};
    core::string geometry{kMemTempAlloc};
    core::string hull{kMemTempAlloc};
    core::string domain{kMemTempAlloc};
};

// The sections "#ifdef VERTEX", "FRAGMENT", "GEOMETRY", "DOMAIN" and "HULL",
// each cut from what the previous cut left; the final leftover is shared and
// goes before the vertex and fragment texts, and before the others when
// their section is longer than 2 characters. Every text is trimmed of
// spaces, line feeds and tabs.
void SplitGlslStagesGLES(const char* text, size_t length, GlslStagesGLES& stages);

// Bit i for every "HLSLcc_ClipDistances_" followed by the number i (0-31).
uint32_t ScanClipDistanceMaskGLES(const core::string& vertexText);

// The text up to the first character that is not white space, a "#" or
// "//" line, or a "/* */" comment (one opened inside a "#" line included).
void SplitShaderPreambleGLES(const core::string& text, core::string& preamble, core::string& rest);
// Preamble, "#define CORVA_ADRENO_ES3 1\n", rest.
core::string InsertAdrenoDefineGLES(const core::string& text);
// Without the "#extension" line of GL_OES_EGL_image_external (from the last
// "#extension" at or before the name up to the next line feed); unchanged
// when the name is absent or no "#extension" precedes it.
core::string RemoveExternalImageExtensionGLES(const core::string& text);
// Preamble + "precision highp float" or "precision mediump float" + ";\n" +
// rest, unless the text already has either statement (then unchanged).
core::string InsertFragmentPrecisionGLES(const core::string& text, bool highPrecision);

// The vertex attribute names, in binding order, and the channel each feeds.
struct VertexAttributeNameGLES
{
    const char* name;
    int channel;
};
constexpr int kVertexAttributeNameCountGLES = 18;
extern const VertexAttributeNameGLES kVertexAttributeNamesGLES[kVertexAttributeNameCountGLES];
// The rows whose name the vertex text mentions (plain substring search), in
// table order; returns how many.
int ScanVertexAttributesGLES(const core::string& vertexText, int rows[kVertexAttributeNameCountGLES]);

// A reflected uniform as the program registers it.
struct UniformNameGLES
{
    core::string name{kMemTempAlloc};
    int arraySize = 0;
    uint32_t type = 0;
    // Matrix stored as an array of column vectors.
    bool storedAsVectors = false;
    // An array whose name does not end in "[0]": refused.
    bool refused = false;
};
// Reads a name as glGetActiveUniform reports it (name, array size, GL type):
// flattened "hlslcc_mtxAxB" matrices (A and B both 2 to 4; other digits
// keep the uniform as it is), the "[0]" of arrays, "hlslcc_zcmp".
void ParseUniformNameGLES(const char* name, size_t length, int arraySize, uint32_t type, UniformNameGLES& out);
