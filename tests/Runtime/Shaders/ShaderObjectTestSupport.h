/*
 * Builds serialized shaders in memory and loads them as Shader objects on a fake device. The free
 * functions nest: sub-programs go into a pass, passes into a subshader, subshaders into a shader,
 * and the fixture's Load() copies the result into a Shader and runs the load steps on it. SetUp()
 * puts process-wide state such as the caps and the LOD limit into a known condition before it
 * starts the shader runtime, and only then provides the built-in resources.
 */
#pragma once

#include "Runtime/Core/GameManager.h"
#include "Runtime/Player/BuiltinResourceManager.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderConstruction.h"
#include "tests/Runtime/Serialization/PersistenceTestSupport.h"
#include "tests/Runtime/Shaders/ShaderProgramTestSupport.h"
#include "tests/TestSupport/TestPaths.h"
#include "tests/TestSupport/WrittenBuiltinShaders.h"
#include "tools/DataBuilder/BuiltinShaders.h"
#include "tools/DataBuilder/SerializedFileWriter.h"

#include <algorithm>
#include <climits>
#include <string>
#include <utility>
#include <vector>

namespace shaderobjecttest
{
// The built-in shaders' sources in the repository.
inline std::string BuiltinShaderFolder()
{
    return std::string(CORVA_TEST_DATA_DIR) + "/../../Content/Shaders/Builtin";
}

inline SerializedShaderFloatValue Bound(const char* property, float value = 0.0f)
{
    SerializedShaderFloatValue bound(value);
    bound.name.Init(property);
    return bound;
}

// A GLSL ES 3 sub-program of the given code (1 as the first byte: the fake
// device refuses it).
inline SerializedSubProgram GlslSubProgram(uint8_t first = '#')
{
    SerializedSubProgram sub;
    // The same type that SetUp() lists in the caps as the one program type the device takes.
    sub.m_GpuProgramType = kBuiltinProgramType;
    sub.m_Code.push_back(first);
    return sub;
}

// A normal pass with a vertex and (unless told otherwise) a fragment program.
inline SerializedPass NormalPass(const char* name, std::initializer_list<std::pair<const char*, const char*>> tags = {},
                                 bool fragment = true)
{
    SerializedPass pass;
    pass.m_Type = SerializedPass::kTypeNormal;
    pass.m_State.m_Name = name;
    // Names and values are both stored as registered tag IDs, so lookups must register their
    // strings too.
    for (const auto& [tag, value] : tags)
        pass.m_State.m_Tags.tags[RegisterShaderTag(tag)] = RegisterShaderTag(value);
    // The mask and the program lists go together: a bit is set for each stage whose list gets a
    // sub-program.
    pass.m_ProgramMask = 1u << kProgramVertex;
    pass.m_Programs[kProgramVertex].m_SubPrograms.push_back(GlslSubProgram());
    // A pass left with its vertex program alone cannot be used, which is how tests get a shader
    // that fails to build.
    if (fragment)
    {
        pass.m_ProgramMask |= 1u << kProgramFragment;
        pass.m_Programs[kProgramFragment].m_SubPrograms.push_back(GlslSubProgram());
    }
    return pass;
}

inline SerializedPass UsePass(const std::string& useName)
{
    // Holds only the name of the pass it refers to, with no state or programs of its own.
    SerializedPass pass;
    pass.m_Type = SerializedPass::kTypeUse;
    pass.m_UseName = useName.c_str();
    return pass;
}

inline SerializedSubShader SubShaderOf(std::initializer_list<SerializedPass> passes,
                                       std::initializer_list<std::pair<const char*, const char*>> tags = {})
{
    // The passes are copied in, so a caller may change or reuse its own afterwards.
    SerializedSubShader subShader;
    for (const SerializedPass& pass : passes)
        subShader.m_Passes.push_back(pass);
    for (const auto& [tag, value] : tags)
        subShader.m_Tags.tags[RegisterShaderTag(tag)] = RegisterShaderTag(value);
    return subShader;
}

inline SerializedShader ShaderOf(const char* name, std::initializer_list<SerializedSubShader> subShaders)
{
    SerializedShader shader;
    shader.m_Name = name;
    for (const SerializedSubShader& subShader : subShaders)
        shader.m_SubShaders.push_back(subShader);
    return shader;
}

// A recording device of OpenGL ES 3 that takes GLSL ES 3 programs, a
// persistent manager over a scratch folder, and the built-in shaders of the
// repository in the built-in resources file, the error shader loaded.
class ShaderObjectTest : public PersistenceTest::Fixture
{
protected:
    void SetUp() override
    {
        PersistenceTest::Fixture::SetUp();
        // Caps are global and cases change them, so they start from the defaults before the few
        // needed values are set.
        GetGraphicsCaps() = GraphicsCaps();
        GetGraphicsCaps().gles.programTypes[0] = kBuiltinProgramType;
        GetGraphicsCaps().gles.programTypeCount = 1;
        GetGraphicsCaps().npotRT = 1;
        // No LOD limit. A case may lower this global value and TearDown() below does not restore
        // it, so it is set for each case.
        GetShaderGlobalMaximumLOD() = INT_MAX;
        device.SetRendererForTest(kRendererOpenGLES3x);
        InitializeShaderRuntime();
        if (WithBuiltinResources())
            WriteBuiltinResources();
        else
        {
            // Points the resources file at a path where nothing was written. The manager is then
            // emptied and registered anew, so that nothing found by an earlier case can answer.
            Manager().SetPathRemap("library/corva default resources", PathTo("absent").c_str());
            GetBuiltinResourceManager()->DestroyAllResources();
            GetBuiltinResourceManager()->RegisterBuiltinResources();
        }
    }
    // Off: the built-in resources file is missing.
    virtual bool WithBuiltinResources() const { return true; }
    // More objects of the built-in resources file, after the shaders.
    virtual void AddBuiltinObjects(SerializedFileWriter&) {}
    void TearDown() override
    {
        // The shader runtime is shut down while the built-in resources still exist, and the base
        // fixture goes after both.
        CleanupShaderRuntime();
        GetBuiltinResourceManager()->DestroyAllResources();
        // Empties the global slot that InstallMapper() may have filled, so it does not keep
        // pointing at a mapper of a finished case.
        SetGameManager(kManagerScriptMapper, nullptr);
        GetShaderCachedPair() = ShaderCachedPair();
        PersistenceTest::Fixture::TearDown();
        GetShaderLoaderHooks() = ShaderLoaderHooks();
        GetGraphicsCaps() = GraphicsCaps();
    }

    void WriteBuiltinResources()
    {
        std::string error;
        // On failure ASSERT_TRUE returns from this function, which therefore has to be void.
        ASSERT_TRUE(CopyWrittenBuiltinShaders(builtins, error)) << error;
        SerializedFileWriter writer;
        for (const WrittenShader& shader : builtins)
            writer.AddRawObject(shader.identifier, kShaderClassID, shader.output.data, shader.output.tree);
        AddBuiltinObjects(writer);
        // Sorted by identifier as the data builder writes the file: added
        // objects may lie among the shaders'.
        std::vector<SerializedFileWriter::ObjectEntry>& objects = writer.GetObjects();
        // Stable, so objects with equal identifiers keep the order in which they were added.
        std::stable_sort(objects.begin(), objects.end(),
                         [](const auto& a, const auto& b) { return a.localIdentifier < b.localIdentifier; });
        // The order counts: the file is written and mapped before the resources are registered
        // again, and the error shader, which comes from that file, is loaded last.
        Manager().SetPathRemap("library/corva default resources", Write(writer, "corva default resources").c_str());
        GetBuiltinResourceManager()->DestroyAllResources();
        GetBuiltinResourceManager()->RegisterBuiltinResources();
        LoadErrorShader();
    }

    // Needed by cases that look up a dependency of a shader that is not baked, as those lookups go
    // through the mapper.
    ScriptMapper& InstallMapper()
    {
        ScriptMapper& mapper = Make<ScriptMapper>();
        SetGameManager(kManagerScriptMapper, &mapper);
        return mapper;
    }

    // A shader read as the loader leaves it, then built.
    Shader& Load(const SerializedShader& parsed, bool baked = false)
    {
        // The parsed form and the baked flag have to be in place before the two load calls. The
        // build releases the shader's own copy, while the caller's stays intact and can be loaded
        // again.
        Shader& shader = Make<Shader>();
        *shader.GetParsedForm() = parsed;
        shader.SetBaked(baked);
        shader.PrepareAfterLoad();
        shader.AfterLoad(0);
        return shader;
    }

    static const Tintwork::SubShader& SubShaderAt(const Shader& shader, size_t index)
    {
        // The shader must hold a runtime shader, which is not so for a broken one without built-in
        // resources, and the index must be in range.
        return *shader.GetRuntimeShader()->GetSubShader(index);
    }

    static std::vector<std::string> PassNames(const Tintwork::SubShader& subShader)
    {
        std::vector<std::string> names;
        for (int i = 0; i < subShader.GetPassCount(); ++i)
            names.emplace_back(subShader.GetPass(i)->m_Name.c_str());
        return names;
    }

    ProgramDevice device;
    // Declared after the device whose address it takes, and so destroyed before it.
    ScopedGfxDevice installed{&device};
    std::vector<WrittenShader> builtins;
};
} // namespace shaderobjecttest
