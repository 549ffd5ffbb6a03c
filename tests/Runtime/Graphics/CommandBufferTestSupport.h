/*
 * Sets up what a command buffer needs in order to execute without a real graphics device. A test
 * takes a buffer from the fixture, fills its stream, and runs it against the fixture's pass
 * context and node queue. It then looks at the results in the recording device, the queue or the
 * global property sheet. SetUp builds the shared services on top of the shader fixture, and
 * TearDown takes them down in nearly the reverse order, after the buffers and objects that use
 * them.
 */
#pragma once

// Command buffers run on the recording device with the shader runtime, the
// built-in shaders in the script mapper, the temporary pool and a mesh:
// streams from CommandStreamWriter, executed on a fresh node queue.

#include "Runtime/Core/ObjectTable.h"
#include "Runtime/GI/RenderNodeQueue.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/VertexFormat.h"
#include "Runtime/Graphics/RenderTexture/RenderTextureManager.h"
#include "Runtime/Graphics/RenderingCommandBuffer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "tests/Runtime/Graphics/CommandStreamWriter.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"
#include "tests/Runtime/Shaders/ShaderObjectTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace commandbuffertest
{
using namespace shaderobjecttest;

// Writes down the keywords each pass was applied with.
class CommandTestDevice : public ProgramDevice
{
public:
    CommandTestDevice() { SetRendererForTest(kRendererOpenGLES3x); }

    void SetShadersMainThread(const GpuProgram* const programs[kShaderStageCount],
                              const GpuProgramParameters* const parameters[kShaderStageCount],
                              const ShaderPropertySheet* properties, const ShaderPassContext* context) override
    {
        // Calls without a context add no entry, so the list can be shorter than the number of
        // calls. The set is stored by value and keeps the state of that moment.
        if (context != nullptr)
            appliedKeywords.push_back(context->keywords);
        ProgramDevice::SetShadersMainThread(programs, parameters, properties, context);
    }

    void ImmediateVertex(float x, float y, float z) override
    {
        immediateVertices.push_back(Vector3f(x, y, z));
        ProgramDevice::ImmediateVertex(x, y, z);
    }

    std::vector<ShaderKeywordSet> appliedKeywords;
    std::vector<Vector3f> immediateVertices;
};

class CommandBufferTest : public ShaderObjectTest
{
public:
    static Matrix4x4f Identity()
    {
        Matrix4x4f m;
        m.SetIdentity();
        return m;
    }

protected:
    void SetUp() override
    {
        // The base fixture comes first, as the mapper and the built-in shaders used below build on
        // it.
        ShaderObjectTest::SetUp();
        mapper = &InstallMapper();
        // Built-ins whose identifier does not resolve to a shader are skipped without an error, so
        // a lookup by name fails later, in the test that needs it.
        for (const WrittenShader& shader : builtins)
            if (Shader* object = PPtr<Shader>(IDOf("Library/corva default resources", shader.identifier)).Resolve())
                mapper->AddShader(*object, core::string(shader.name.c_str()));
        commandDevice.channelMask = 1;
        commandDevice.shaderActive[kShaderStageVertex] = true;
        GetGraphicsCaps().maxRenderTextureSize = 4096;
        // By reference, so that the loop writes to the capabilities themselves. With every format
        // supported, no test depends on a format fallback.
        for (bool& supported : GetGraphicsCaps().supportsRenderTextureFormat)
            supported = true;
        StaticVertexFormat::InitializeAll();
        RenderTexture::InitializeSurfaceOwnerMap();
        CreateRenderTextureManager();
        // A plain pointer to a member of the fixture, valid as long as the fixture is.
        context.properties = &globals;
    }

    void TearDown() override
    {
        for (RenderingCommandBuffer* buffer : m_Buffers)
        {
            // Temporaries go back while the render texture manager still exists, since it is
            // destroyed further down.
            buffer->ReleaseTemporaries();
            buffer->Release();
        }
        m_Buffers.clear();
        // The queue goes before the tracked objects, so no node outlives a material it may have
        // been made from.
        queue.reset();
        // IDs are kept instead of pointers: an object that the test has already destroyed, or that
        // was tracked twice, is simply not found and is skipped.
        for (int32_t id : m_Tracked)
            if (Object* object = GetObjectTable()->Find(id))
                DestroySingleObject(object);
        m_Tracked.clear();
        // Cleared before the manager goes, so that no render texture is left active past its
        // owner.
        RenderTexture::SetActive(nullptr);
        DestroyRenderTextureManager();
        RenderTexture::CleanupSurfaceOwnerMap();
        ShaderObjectTest::TearDown();
    }

    // Released with the test.
    RenderingCommandBuffer& Buffer(const std::string& name)
    {
        RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create(kMemRenderer, name.c_str());
        m_Buffers.push_back(buffer);
        return *buffer;
    }

    // Runs within one test share the context and the queue. The next test gets new ones with its
    // own fixture.
    void Run(RenderingCommandBuffer& buffer) { buffer.Execute(context, *queue); }

    // A shader of the given number of passes.
    Shader& PassShader(const char* name, int passes)
    {
        SerializedSubShader subShader;
        // The passes all have the same name, so tests tell them apart by index. Zero gives a
        // subshader without passes.
        for (int i = 0; i < passes; ++i)
            subShader.m_Passes.push_back(NormalPass("P"));
        Shader& shader = Load(ShaderOf(name, {subShader}));
        mapper->AddShader(shader, core::string(name));
        return shader;
    }

    Material& MaterialOf(Shader& shader)
    {
        Material* material = Material::CreateMaterial(shader, 0);
        // Tracked at once, so the caller may drop the reference and TearDown still destroys the
        // material.
        Track(material);
        return *material;
    }

    Mesh& Triangle()
    {
        Mesh& mesh = Make<Mesh>();
        const Vector3f positions[] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
        mesh.SetVertices(positions, 3);
        const uint16_t indices[] = {0, 1, 2};
        mesh.SetIndices(indices, 3, 0, kMeshTopologyTriangles, Mesh::kIndices16Bit);
        return mesh;
    }

    // Returns its argument, so that it can wrap the call that creates the object.
    template <class T> T* Track(T* object)
    {
        m_Tracked.push_back(object->GetInstanceID());
        return object;
    }

    // The number that stands for a property name in a stream, where commands carry an index and
    // not a string.
    static int32_t NameID(const char* name)
    {
        FastPropertyName property;
        property.Init(name);
        return property.index;
    }

    CommandTestDevice commandDevice;
    // Declared after the device it installs: members are destroyed in reverse order, so it ends
    // while the device still exists.
    ScopedGfxDevice commandInstalled{&commandDevice};
    ScriptMapper* mapper = nullptr;
    // The pass context's property sheet, where the global commands write.
    ShaderPropertySheet globals{kMemShader};
    ShaderPassContext context;
    std::unique_ptr<RenderNodeQueue> queue = std::make_unique<RenderNodeQueue>(kMemRenderer);

private:
    std::vector<RenderingCommandBuffer*> m_Buffers;
    std::vector<int32_t> m_Tracked;
};
} // namespace commandbuffertest
