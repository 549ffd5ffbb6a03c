#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/StlAllocator.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Shaders/SerializedShaderState.h"
#include "Runtime/Shaders/SerializedSubProgram.h"
#include "Runtime/Shaders/SerializedTagMap.h"

#include <cstddef>
#include <cstdint>
#include <map>

// The parsed form of a shader asset: declared properties, subshaders with
// their passes, names, fallback and dependencies; and the fields of a Shader
// object that carry it together with the compiled code of every platform.

// A property a shader declares, with its default.
struct SerializedTextureProperty
{
    core::string m_DefaultName{kMemShader};
    int32_t m_TexDim = 0;

    static const char* GetTypeString() { return "SerializedTextureProperty"; }
    static constexpr bool kMightContainPPtr = false;
    static constexpr size_t kMinimumStreamSize = 8;
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct SerializedProperty
{
    // 0 colour, 1 vector, 2 float, 3 range, 4 texture.
    static constexpr int32_t kColor = 0;
    static constexpr int32_t kVector = 1;
    static constexpr int32_t kFloat = 2;
    static constexpr int32_t kRange = 3;
    static constexpr int32_t kTexture = 4;
    // A vector, float or range default that is a colour.
    static constexpr uint32_t kFlagColor = 0x20;

    core::string m_Name{kMemShader};
    core::string m_Description{kMemShader};
    dynamic_array<core::string> m_Attributes{kMemShader};
    int32_t m_Type = 0;
    uint32_t m_Flags = 0;
    float m_DefValue[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    SerializedTextureProperty m_DefTexture;

    static const char* GetTypeString() { return "SerializedProperty"; }
    static constexpr bool kMightContainPPtr = false;
    static constexpr size_t kMinimumStreamSize = 44;
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct SerializedProperties
{
    dynamic_array<SerializedProperty> m_Props{kMemShader};

    static const char* GetTypeString() { return "SerializedProperties"; }
    static constexpr bool kMightContainPPtr = false;
    static constexpr size_t kMinimumStreamSize = 4;
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

// Program kinds of a pass's slots; slot 0 is never used.
enum SerializedProgramKind
{
    kProgramVertex = 1,
    kProgramFragment = 2,
    kProgramGeometry = 3,
    kProgramHull = 4,
    kProgramDomain = 5,
    kProgramKindCount = 6,
};

struct SerializedPass
{
    static constexpr int32_t kTypeNormal = 0;
    static constexpr int32_t kTypeUse = 1;
    static constexpr int32_t kTypeGrab = 2;

    typedef std::map<core::string, int32_t, std::less<core::string>,
                     stl_allocator<std::pair<const core::string, int32_t>, kMemShader>>
        NameIndexMap;

    // The names of the programs' parameters and keywords, by the index that
    // their records store.
    NameIndexMap m_NameIndices;
    int32_t m_Type = kTypeNormal;
    // A normal pass takes its name and tags from here.
    SerializedShaderState m_State;
    // Bit k set: the program of kind k is present.
    uint32_t m_ProgramMask = 0;
    SerializedProgram m_Programs[kProgramKindCount];
    bool m_HasInstancingVariant = false;
    // A use pass: the shader name, a slash and the pass name.
    core::string m_UseName{kMemShader};
    // A grab pass: its name, the texture property it fills and its tags.
    core::string m_Name{kMemShader};
    core::string m_TextureName{kMemShader};
    SerializedTagMap m_Tags;

    // Gives every parameter and keyword name of the present programs an index
    // in the name table, stored in their records; the writer calls it.
    void BuildNameIndices();
    // Sets the parameter names and keyword sets of the present programs from
    // the name table; every reader calls it. Indices the table does not hold
    // leave a name empty and drop a keyword.
    void ResolveNameIndices();

    static const char* GetTypeString() { return "SerializedPass"; }
    static constexpr bool kMightContainPPtr = false;
    static constexpr size_t kMinimumStreamSize = 756;
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct SerializedSubShader
{
    dynamic_array<SerializedPass> m_Passes{kMemShader};
    SerializedTagMap m_Tags;
    int32_t m_LOD = 0;

    static const char* GetTypeString() { return "SerializedSubShader"; }
    static constexpr bool kMightContainPPtr = false;
    static constexpr size_t kMinimumStreamSize = 12;
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

// A dependency role ("from") and the name of the shader that fills it ("to").
struct SerializedShaderDependency
{
    core::string from{kMemShader};
    core::string to{kMemShader};

    static const char* GetTypeString() { return "SerializedShaderDependency"; }
    static constexpr bool kMightContainPPtr = false;
    static constexpr size_t kMinimumStreamSize = 8;
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct SerializedShader
{
    SerializedProperties m_PropInfo;
    dynamic_array<SerializedSubShader> m_SubShaders{kMemShader};
    core::string m_Name{kMemShader};
    core::string m_CustomEditorName{kMemShader};
    core::string m_FallbackName{kMemShader};
    dynamic_array<SerializedShaderDependency> m_Dependencies{kMemShader};
    bool m_DisableNoSubshadersMessage = false;

    static const char* GetTypeString() { return "SerializedShader"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

// A reference to a Shader object by instance ID.
struct ShaderPPtr
{
    int32_t instanceID = 0;

    static const char* GetTypeString() { return "PPtr<Shader>"; }
    static constexpr size_t kMinimumStreamSize = 12;
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

// The compressed code of every platform, as a shader asset stores it: per
// platform its offset into the blob and its compressed and decompressed
// sizes.
struct ShaderPlatformBlobs
{
    dynamic_array<uint32_t> platforms = dynamic_array<uint32_t>(kMemTempAlloc);
    dynamic_array<uint32_t> offsets = dynamic_array<uint32_t>(kMemTempAlloc);
    dynamic_array<uint32_t> compressedLengths = dynamic_array<uint32_t>(kMemTempAlloc);
    dynamic_array<uint32_t> decompressedLengths = dynamic_array<uint32_t>(kMemTempAlloc);
    dynamic_array<uint8_t> compressedBlob = dynamic_array<uint8_t>(kMemTempAlloc);
};

// The most that one platform's code may decompress to.
constexpr uint32_t kMaxDecompressedShaderBlobSize = 64u * 1024u * 1024u;

// The fields of a Shader object after its NamedObject part. Reading keeps
// only the running platform's decompressed code; the platform tables are
// temporaries. The writer writes the tables given (none: empty), and
// m_ShaderIsBaked as true. The reference remapper visits the dependencies
// only.
template <class TransferFunction>
void TransferShaderFields(TransferFunction& transfer, SerializedShader& parsedForm,
                          dynamic_array<uint8_t>& decompressedBlob, dynamic_array<ShaderPPtr>& dependencies,
                          bool& shaderIsBaked, const ShaderPlatformBlobs* blobsToWrite = nullptr);

// The shader compiler platform of a renderer id; 20 for none.
uint32_t GetShaderCompilerPlatform(int rendererID);
constexpr uint32_t kShaderCompilerPlatformNone = 20;

// The entry of the platform list to use on the running device: 0 without a
// device; the first entry of the device's platform, or 0 with an error when
// there is none.
size_t FindPlatformBlobIndex(const dynamic_array<uint32_t>& platforms);

// Decompresses the running platform's code into out (emptied first). Tables
// that disagree, compressed bytes outside the blob, a size over
// kMaxDecompressedShaderBlobSize, data that does not decompress to exactly
// its stored size and an entry table that does not fit the data leave out
// empty, with an error.
void DecompressPlatformBlob(const ShaderPlatformBlobs& blobs, dynamic_array<uint8_t>& out);

// The decompressed code of a platform begins with a table: the entry count,
// then per entry its offset from the start and its length.
constexpr uint32_t kShaderBlobEntryMagic = 0x0C044F32u;
