#pragma once

#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderProgram.h"
#include "Runtime/Shaders/ShaderState.h"
#include "tests/Runtime/GfxDevice/GfxDeviceTestSupport.h"

#include <initializer_list>
#include <vector>

inline ShaderKeywordSet Keywords(std::initializer_list<int> indices)
{
    ShaderKeywordSet set;
    for (int index : indices)
        set.Enable(index);
    return set;
}

// Blob bytes the fake device reads: the first byte 1 makes an unsupported
// program, 6 a program of kind 6; the rest is code.
constexpr uint8_t kBlobUnsupported = 1;
constexpr uint8_t kBlobKindSix = 6;

// A recording device that makes programs of its own from the blob.
class ProgramDevice : public RecordingGfxDevice
{
public:
    ProgramDevice() { SetRendererForTest(8); }

    // What the next programs report back.
    int32_t channelMask = -1;
    std::vector<int32_t> referencedNames;
    // Runs inside CreateGpuProgram, before the program is returned.
    std::function<void()> duringCreate;
    int created = 0;

    GpuProgram* CreateGpuProgram(int32_t programType, const dynamic_array<uint8_t>& source,
                                 GpuProgramCreationRecord& output) override
    {
        Record("CreateGpuProgram", programType, static_cast<unsigned long>(source.size()));
        ++created;
        GpuProgram* program = CORVA_NEW(GpuProgram, kMemGfxDevice)();
        program->m_Failed = !source.empty() && source[0] == kBlobUnsupported;
        program->m_Stage = !source.empty() && source[0] == kBlobKindSix ? 6 : 1;
        output.channelMask = channelMask;
        for (int32_t name : referencedNames)
            output.referencedNames.push_back(name);
        if (duringCreate)
        {
            std::function<void()> nested = std::move(duringCreate);
            nested();
        }
        return program;
    }
};

class ShaderProgramTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { RunRuntimeInitializations(); }

    ProgramDevice device;
    ScopedGfxDevice installed{&device};
    dynamic_array<int32_t> referencedNames = dynamic_array<int32_t>(kMemShader);

    Tintwork::SubProgram* MakeVariant(const ShaderKeywordSet& keywords, uint8_t first = 0)
    {
        dynamic_array<uint8_t> blob(kMemShader);
        blob.push_back(first);
        blob.push_back(0xAB);
        return CORVA_NEW(Tintwork::SubProgram, kMemShader)("Test/Shader", 2, blob, &referencedNames, keywords);
    }
    // A program of a stage with variants of the keyword sets (blob first bytes beside).
    ShaderProgram* MakeProgram(int stage, std::initializer_list<std::pair<ShaderKeywordSet, uint8_t>> variants)
    {
        ShaderProgram* program = CORVA_NEW(ShaderProgram, kMemShader)(kMemShader, variants.size(), stage);
        for (const auto& [keywords, first] : variants)
            program->AddVariant(MakeVariant(keywords, first));
        return program;
    }
};
