/*
 * Checks that start-up has registered the camera messages, the shader property names and the
 * intermediate renderer pools. The suite runs the runtime initialisers once, and the tests then
 * only look things up, so an entry that was not registered shows as a failure.
 */
#include "Runtime/Camera/CameraRegistrations.h"

#include "Runtime/Core/Containers/FixedBlockPool.h"
#include "Runtime/Core/Messages/MessageIdentifiers.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/Shaders/FastPropertyName.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
class CameraRegistrationsTest : public testing::Test
{
protected:
    // Static, so it runs once before the first test of the suite. The lookups below depend on it
    // having run.
    static void SetUpTestSuite() { RunRuntimeInitializations(); }
};

TEST_F(CameraRegistrationsTest, TheCameraMessagesCarryTheirFlags)
{
    struct Case
    {
        // A reference, so the check reads the registered message object itself and not a copy.
        const MessageId& message;
        const char* name;
        int32_t options;
    };
    // Three messages share the value 5; the last has 13, which is 5 with the bit of value 8 added.
    const Case cases[] = {
        {kOnPreCull, "OnPreCull", 5},
        {kOnPostRender, "OnPostRender", 5},
        {kOnPreRender, "OnPreRender", 5},
        {kOnWillRenderObject, "OnWillRenderObject", 13},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(std::string(c.message.name), c.name);
        EXPECT_EQ(c.message.options, c.options) << c.name;
    }
}

TEST_F(CameraRegistrationsTest, TheShaderPropertyNamesAreRegisteredAtStartUp)
{
    // Found by hash without anything asking for the name first.
    for (const char* name : {"_CameraDepthTexture",
                             "_CameraDepthNormalsTexture",
                             "_LastCameraDepthTexture",
                             "_LastCameraDepthNormalsTexture",
                             "_Reflection",
                             "_MainTex",
                             "_Texel",
                             "_Level",
                             "_Scale",
                             "_Radius",
                             "_TexA",
                             "_TexB",
                             "_value",
                             "_FlareTexture",
                             "_CameraDepthTexture_ST",
                             "_CameraDepthNormalsTexture_ST",
                             "_LastCameraDepthTexture_ST",
                             "_LastCameraDepthNormalsTexture_ST",
                             "_MainTex_ST",
                             "_MainTex_TexelSize",
                             "_MainTex_HDR"})
    {
        FastPropertyName found;
        // A hash does not hold the text, so this lookup could not supply a missing name. Comparing
        // the text that comes back proves that the name was stored earlier.
        FindShaderPropertyByNameHash(found, GetShaderPropertyNameHash(name));
        EXPECT_EQ(std::string(found.GetName()), name);
    }
}

TEST_F(CameraRegistrationsTest, TheIntermediateRendererPoolsExistByName)
{
    for (const char* name : {"MeshIntermediateRenderer", "CanvasBatchIntermediateRenderer",
                             "InstancedMeshIntermediateRenderer", "IndirectMeshIntermediateRenderer"})
    {
        const FixedBlockPool* pool = GetIntermediateRendererPool(name);
        // Stops the test here, because the next line reads through the pointer.
        ASSERT_NE(pool, nullptr) << name;
        // With a block size that is a multiple of 16, blocks laid end to end from a 16-byte
        // aligned start all stay aligned.
        EXPECT_EQ(pool->GetBlockSize() % 16, 0u) << name;
    }
    // An unknown name and a null name both give null; the lookup does not create a pool on demand.
    EXPECT_EQ(GetIntermediateRendererPool("SkinnedIntermediateRenderer"), nullptr);
    EXPECT_EQ(GetIntermediateRendererPool(nullptr), nullptr);
}
} // namespace
