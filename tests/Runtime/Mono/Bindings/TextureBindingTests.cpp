#include "Managed/CorvaEngine/Texture.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Mono/Bindings/TextureBindings.h"
#include "tests/Runtime/Mono/Bindings/BindingTestSupport.h"
#include "tests/TestSupport/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <string>

namespace BindingTests
{
namespace
{
class TextureBindingTest : public BindingSceneTest
{
protected:
    static void SetUpTestSuite()
    {
        RunRuntimeInitializations();
        // The texture class's ID registry, as engine start-up makes it.
        ClassImplementation::Find(&TypeRecords::Texture)->initializeHook();
    }

    TextureBindingTest()
    {
        GetGraphicsCaps() = GraphicsCaps();
        GetGraphicsCaps().maxTextureSize = 4096;
    }
    ~TextureBindingTest() override
    {
        for (CorvaEngine::Texture2D* made : m_Made)
            if (Object* native = GetCachedNativePointer(made))
                DestroySingleObject(native);
        GetGraphicsCaps() = GraphicsCaps();
    }

    // A script's "new Texture2D(...)": the wrapper first, then its constructor.
    CorvaEngine::Texture2D* Constructed(int32_t width, int32_t height, bool linear = false)
    {
        auto* made = static_cast<CorvaEngine::Texture2D*>(CorvaEngine::Texture2D::StaticClass()->New());
        m_Made.push_back(made);
        made->Construct(width, height, CorvaEngine::TextureFormat::RGBA32, true, linear);
        return made;
    }

    static ::Texture2D* Native(CorvaEngine::Texture2D* wrapper)
    {
        return static_cast<::Texture2D*>(GetCachedNativePointer(wrapper));
    }

    RecordingGfxDevice device;
    ScopedGfxDevice installed{&device};

private:
    std::vector<CorvaEngine::Texture2D*> m_Made;
};

TEST_F(TextureBindingTest, ANewTextureIsBoundInitialisedAndUploaded)
{
    for (bool linear : {false, true})
    {
        SCOPED_TRACE(linear ? "linear" : "sRGB");
        device.calls.clear();
        CorvaEngine::Texture2D* made = Constructed(8, 4, linear);
        ::Texture2D* native = Native(made);
        ASSERT_NE(nullptr, native);
        EXPECT_EQ(8, native->GetDataWidth());
        EXPECT_EQ(4, native->GetDataHeight());
        EXPECT_EQ(kTexFormatRGBA32, native->GetTextureFormat());
        EXPECT_EQ(4, native->GetMipmapCount());
        EXPECT_EQ(linear ? 0 : 1, native->GetStoredColorSpace());
        EXPECT_TRUE(native->IsUploaded());
        EXPECT_EQ(1u, device.CountOf("UploadTexture2D"));
        EXPECT_TRUE(native->GetIsReadable());
        EXPECT_NE(nullptr, native->GetTextureData());
    }
}

TEST_F(TextureBindingTest, RefusedParametersRaiseAndLeaveNoTexture)
{
    dynamic_array<int32_t> before(kMemTempAlloc);
    FindInstanceIDsOfType(&TypeRecords::Texture2D, before, false);
    auto* made = static_cast<CorvaEngine::Texture2D*>(CorvaEngine::Texture2D::StaticClass()->New());
    const Raised raised = RaisedBy([&] { made->Construct(16385, 4); });
    EXPECT_EQ("Failed to create texture because of invalid parameters.", raised.message);
    EXPECT_EQ(nullptr, GetCachedNativePointer(made));
    dynamic_array<int32_t> after(kMemTempAlloc);
    FindInstanceIDsOfType(&TypeRecords::Texture2D, after, false);
    EXPECT_EQ(before.size(), after.size());
}

TEST_F(TextureBindingTest, ApplyUploadsUntilTheTextureIsNoLongerReadable)
{
    CorvaEngine::Texture2D* made = Constructed(4, 4);
    ::Texture2D* native = Native(made);
    native->SetName("paint");
    device.calls.clear();
    EXPECT_EQ(nullptr, RaisedBy([&] { made->Apply(); }).klass);
    EXPECT_EQ(1u, device.CountOf("UploadTexture2D"));
    EXPECT_EQ(nullptr, RaisedBy([&] { made->Apply(false, true); }).klass);
    EXPECT_EQ(2u, device.CountOf("UploadTexture2D"));
    EXPECT_FALSE(native->GetIsReadable());
    EXPECT_EQ(nullptr, native->GetTextureData());

    const Raised raised = RaisedBy([&] { made->Apply(); });
    EXPECT_NE(nullptr, raised.klass);
    EXPECT_EQ("Texture 'paint' is not readable, the texture memory can not be accessed from scripts. You can make the "
              "texture readable in the Texture Import Settings.",
              raised.message);
    EXPECT_EQ(2u, device.CountOf("UploadTexture2D"));
}
} // namespace
} // namespace BindingTests
