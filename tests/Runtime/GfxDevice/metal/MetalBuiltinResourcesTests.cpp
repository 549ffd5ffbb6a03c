/*
 * Loads the generated built-in resources on a live Metal device and checks that their shaders
 * build and report themselves supported. The fixture installs the test device in both global
 * device pointers before it starts the shader runtime, because the shaders build against whatever
 * device is current. The test fetches a few shaders by name, then rebuilds each written shader as
 * an object of its own, and at the end searches the captured log for load failures.
 */
#include "Runtime/Shaders/Shader.h"
#include "tests/Runtime/GfxDevice/metal/GfxDeviceMetalTestSupport.h"
#include "tests/Runtime/GfxDevice/opengles/MesaBuiltinResources.h"
#include "tests/Runtime/GfxDevice/opengles/MesaSceneObjects.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using namespace metaltest;

// The built-in resources file as the data builder writes it, loaded with
// the Metal device running.
class MetalBuiltinResourcesTest : public MetalDeviceTest
{
protected:
    void SetUp() override
    {
        MetalDeviceTest::SetUp();
        if (m_Gfx == nullptr)
            return;
        m_Previous = GetUncheckedRealGfxDevice();
        m_PreviousClient = GetUncheckedGfxDevice();
        SetRealGfxDevice(m_Gfx);
        SetGfxDevice(m_Gfx);
        glestest::StartShaderRuntimeForScene();
        m_Started = true;
    }
    void TearDown() override
    {
        // Stays false when SetUp found no device, so the globals are put back only if they were
        // replaced.
        if (m_Started)
        {
            // The shaders go first, while the runtime and the device they were built with are
            // still in place.
            m_Objects.DestroyAll();
            glestest::StopShaderRuntimeForScene();
            m_Resources.Stop();
            SetRealGfxDevice(m_Previous);
            SetGfxDevice(m_PreviousClient);
        }
        MetalDeviceTest::TearDown();
    }

    glestest::MesaBuiltinResources m_Resources;
    glestest::SceneObjects m_Objects;
    GfxDevice* m_Previous = nullptr;
    GfxDevice* m_PreviousClient = nullptr;
    bool m_Started = false;
};

TEST_F(MetalBuiltinResourcesTest, EveryBuiltinShaderLoadsItsMetalProgramsAndIsSupported)
{
    if (m_Gfx == nullptr)
        GTEST_SKIP() << "no Metal layer device";
    m_Resources.Start();
    // A fatal assertion inside a helper only leaves that helper, so the test has to ask for it
    // here.
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_FALSE(m_Resources.GetShaders().empty());
    // The ones the engine finds by name, from the file (the error shader
    // stands in for unsupported ones, so it never counts as supported).
    ASSERT_NE(nullptr, m_Resources.Get<Shader>("Internal-ErrorShader.shader"));
    for (const char* name : {"Internal-Clear.shader", "Internal-Colored.shader", "Font.shader"})
    {
        SCOPED_TRACE(name);
        Shader* shader = m_Resources.Get<Shader>(name);
        ASSERT_NE(nullptr, shader);
        shader->EnsureBuilt();
        EXPECT_TRUE(shader->IsSupported());
    }
    // Every one as written.
    for (const WrittenShader& written : m_Resources.GetShaders())
    {
        SCOPED_TRACE(written.name);
        Shader& shader = m_Objects.Make<Shader>();
        ReadWrittenShader(written, shader);
        shader.EnsureBuilt();
        EXPECT_TRUE(shader.IsSupported());
    }
    // Read after both loops, so it covers the shaders found by name as well as the written ones.
    const std::string log = m_Log->Text();
    EXPECT_EQ(std::string::npos, log.find("is not available in shader blob")) << log;
    EXPECT_EQ(std::string::npos, log.find("Failed to")) << log;
    EXPECT_EQ(std::string::npos, log.find("Shader Unsupported")) << log;
}
} // namespace
