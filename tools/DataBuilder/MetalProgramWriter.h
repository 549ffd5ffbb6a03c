#pragma once

#include "Runtime/Shaders/SerializedShader.h"

#include <cstdint>
#include <string>
#include <vector>

// The Metal programs (platform 14) of an OpenGL ES program variant, made
// from the same GLSL ES 3.00 text in the Metal layer's dialect
// (Platform/Metal/MTLLibrary.h), one program per stage:
// - plain uniforms the stage reads become its constant buffer "Globals"
//   (std140 offsets, buffer index 0), a std140 block the stage reads its
//   own buffer at the next index; the GL block and its members get a name
//   of the stage, since GL keeps one per program where Metal has one per
//   stage;
// - samplers the stage reads become texture and sampler indices in
//   declaration order;
// - the vertex stage's "in_*" inputs are read at the attribute location of
//   their engine channel.
// Which declarations and uses a stage has is read through the text's
// conditionals, with the variant's defines and the stage's.

constexpr int32_t kMetalVertexProgramTypeWritten = 23;
constexpr int32_t kMetalFragmentProgramTypeWritten = 24;
constexpr uint32_t kMetalShaderPlatform = 14;

// A program blob: u32 source offset, the entry name and its NUL, the source.
std::vector<uint8_t> MakeMetalProgramBlob(const std::string& entryName, const std::string& source);

// The pair from the variant's text (the code of its vertex sub-program);
// false with a message when the text has something the dialect cannot
// carry (a conditional it cannot read, a uniform of another type).
bool MakeMetalPrograms(const SerializedSubProgram& variant, SerializedSubProgram& vertex,
                       SerializedSubProgram& fragment, std::string& error);
