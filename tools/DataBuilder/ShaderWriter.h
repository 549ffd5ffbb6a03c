#pragma once

#include "Runtime/Shaders/SerializedShader.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TypeTree;

// Writes the data of Shader objects: the object's name, the parsed form and
// the compiled code of every platform asked for, packed as one LZ4 blob (high
// compression); the dependency list is empty.
//
//     ShaderWriter writer(entryWriter);
//     ShaderWriter::Output out;
//     writer.Write("Hidden/Example", parsed, {GetShaderCompilerPlatform(kRendererOpenGLES3x)}, out);
//     fileWriter.AddRawObject(identifier, kShaderClassID, out.data, out.tree);
//
// Every sub-program of the parsed form (subshaders, passes, the present
// programs, their sub-programs, in order) is given the blob index of its
// entry. An entry starts with the magic and the sub-program's GPU program
// type; the rest is what the entry writer makes of the sub-program for the
// platform (the shader runtime's blob format).
class ShaderWriter
{
public:
    typedef std::function<void(uint32_t platform, const SerializedSubProgram& subProgram, std::vector<uint8_t>& body)>
        EntryWriter;

    struct Output
    {
        // In the byte order asked for.
        std::vector<uint8_t> data;
        std::shared_ptr<TypeTree> tree;
    };

    explicit ShaderWriter(EntryWriter entryWriter) : m_EntryWriter(std::move(entryWriter)) {}

    // False, with an error reported, when a platform's code cannot be
    // compressed or is larger than the engine reads.
    bool Write(const std::string& name, SerializedShader& parsed, const std::vector<uint32_t>& platforms, Output& out,
               bool bigEndian = false) const;

    // One platform's decompressed code: the entry table, then the entries.
    std::vector<uint8_t> PackEntries(uint32_t platform, SerializedShader& parsed) const;

private:
    EntryWriter m_EntryWriter;
};

// Sets the GPU program type of an entry the entry writer is given (its
// second word), for a platform whose programs are of another type than the
// sub-program's stored one.
void SetShaderBlobEntryProgramType(std::vector<uint8_t>& entry, int32_t programType);

// The class ID of Shader objects.
constexpr int32_t kShaderClassID = 48;
