#pragma once

#include "Runtime/Shaders/SerializedShader.h"
#include "tools/DataBuilder/ShaderWriter.h"

#include <cstdint>
#include <string>
#include <vector>

// The engine's own shaders, authored in Content/Shaders/Builtin: per shader a
// description (".shader") of its properties, subshaders, passes, render
// state and tags, and the GLSL ES 3.00 source (".glsl") of each pass, one
// text with "#ifdef VERTEX" and "#ifdef FRAGMENT" sections.
//
// A description has one statement a line ("#" starts a comment):
//     shader <name>                    the shader's name (rest of the line)
//     fallback <name>
//     property <name> color|vector <x> <y> <z> <w>
//     property <name> float|range <value>
//     property <name> texture <default texture name> <dimension>
//     subshader                        starts a subshader
//     tag <name> <value>               of the subshader, or of the pass after "pass"
//     lod <number>
//     pass                             starts a pass of the subshader
//     name <text>
//     cull off|front|back
//     ztest never|less|equal|lequal|greater|notequal|gequal|always
//     zwrite on|off
//     blend <source factor> <destination factor>   (zero, one, srcalpha, oneminussrcalpha, ...)
//     colormask <0 to 15>
//     stencil <reference> <compare> <pass operation>
//     lighting on|off
//     texture <property> <unit> [<keyword>]   a sampler the program reads (with
//                                      a keyword: in the variants that have it)
//     define <name>                    "#define <name> 1" in the pass's program
//     keywords <set> <set> ...         one choice of the pass's variants: each
//                                      set is keywords joined by "+", "_" none
//     program <file.glsl>              the pass's program, in the same folder
//
// A pass with keyword lines has one program variant for every way of taking
// one set from each line; each variant's text has a "#define <keyword> 1"
// for each of its keywords after the version line. Without them a pass has
// one program of no keywords.

struct BuiltinShaderFile
{
    // The description, in the built-in folder.
    const char* description;
    // Its local file ID in "corva default resources".
    int64_t identifier;
};
extern const BuiltinShaderFile kBuiltinShaderFiles[];
extern const size_t kBuiltinShaderFileCount;

// The vertex inputs the programs may read: (source channel, target) and the
// input name the GLSL text uses.
struct BuiltinVertexInput
{
    int32_t source;
    int32_t target;
    const char* name;
};
extern const BuiltinVertexInput kBuiltinVertexInputs[];
extern const size_t kBuiltinVertexInputCount;

// The GLSL program type of OpenGL ES 3 that the built-in programs have.
constexpr int32_t kBuiltinProgramType = 4;

// Fills the parsed form from a description; false with a message naming the
// file and line when it is not one.
bool ReadShaderDescription(const std::string& folder, const std::string& file, SerializedShader& out,
                           std::string& error);

// The part of a blob entry after its magic and program type, as the shader
// runtime reads it: keywords, code, channels, parameters.
void WriteSubProgramBlobBody(const SerializedSubProgram& subProgram, std::vector<uint8_t>& body);

struct WrittenShader
{
    std::string name;
    int64_t identifier;
    ShaderWriter::Output output;
};

// One shader description of the folder written as WriteBuiltinShaders
// writes each (also for shaders that are not built-in).
bool WriteShaderDescription(const std::string& folder, const std::string& file, int64_t identifier, WrittenShader& out,
                            std::string& error);

// A parsed form written as WriteShaderDescription writes it, named after
// the file; its programs move into the code blob.
bool WriteParsedShader(const std::string& file, SerializedShader& parsed, int64_t identifier, WrittenShader& out,
                       std::string& error);

// Every built-in shader, written as a Shader object with the compiled code
// of OpenGL ES 3 (platform 9), in the order of kBuiltinShaderFiles.
bool WriteBuiltinShaders(const std::string& folder, std::vector<WrittenShader>& out, std::string& error);

// The same in two steps, so that the writing (the Metal programs above all)
// can wait: every built-in description read, in the order of
// kBuiltinShaderFiles (reading numbers their keywords, which other shaders
// share), then the parsed forms written.
bool ReadBuiltinShaders(const std::string& folder, std::vector<SerializedShader>& parsed, std::string& error);
bool WriteParsedBuiltinShaders(std::vector<SerializedShader>& parsed, std::vector<WrittenShader>& out,
                               std::string& error);
