/*
 * Drives the texture bindings through managed wrappers against a recording graphics device, so
 * each test can check the native texture's state as well as how many device calls a binding made.
 * The fixture installs that device, fixes the graphics limits and destroys the native textures
 * that its helper made. Tests clear the recorded calls before the step they measure, since
 * constructing a texture uploads it too. Refused calls are checked for the exception and for
 * leaving state and call counts as they were.
 */
#include "Managed/CorvaEngine/CorvaException.h"
#include "Managed/CorvaEngine/Texture.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTexture/RenderTexture.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Mono/Bindings/TextureBindings.h"
#include "tests/Runtime/Mono/Bindings/BindingTestSupport.h"
#include "tests/TestSupport/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

namespace BindingTests
{
namespace
{
class TextureBindingTest : public BindingSceneTest
{
protected:
    static void SetUpTestSuite()
    {
        // Runs once, before the first fixture of the suite is built, so the type system is ready
        // when the constructor and the tests create objects.
        RunRuntimeInitializations();
        // The texture class's ID registry, as engine start-up makes it.
        ClassImplementation::Find(&TypeRecords::Texture)->initializeHook();
    }

    TextureBindingTest()
    {
        // The capabilities are global. Starting from defaults with a set size limit keeps results
        // independent of earlier tests, and the destructor puts the defaults back.
        GetGraphicsCaps() = GraphicsCaps();
        GetGraphicsCaps().maxTextureSize = 4096;
    }
    ~TextureBindingTest() override
    {
        // A test may already have destroyed its texture, which leaves a null native pointer to
        // skip. This body runs before the members are destroyed, so the recording device is still
        // installed while the textures go.
        for (CorvaEngine::Texture2D* made : m_Made)
            if (Object* native = GetCachedNativePointer(made))
                DestroySingleObject(native);
        GetGraphicsCaps() = GraphicsCaps();
    }

    // A script's "new Texture2D(...)": the wrapper first, then its constructor.
    CorvaEngine::Texture2D* Constructed(int32_t width, int32_t height, bool linear = false)
    {
        auto* made = static_cast<CorvaEngine::Texture2D*>(CorvaEngine::Texture2D::StaticClass()->New());
        // Noted before construction, so the texture is cleaned up even if a later check ends the
        // test early.
        m_Made.push_back(made);
        made->Construct(width, height, CorvaEngine::TextureFormat::RGBA32, true, linear);
        return made;
    }

    static ::Texture2D* Native(CorvaEngine::Texture2D* wrapper)
    {
        return static_cast<::Texture2D*>(GetCachedNativePointer(wrapper));
    }

    // The order of these two matters: the second takes the address of the first, and reverse
    // destruction takes the device out of use before it is destroyed.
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
        // A full chain for 8x4 has four levels: 8x4, 4x2, 2x1 and 1x1.
        EXPECT_EQ(4, native->GetMipmapCount());
        EXPECT_EQ(linear ? 0 : 1, native->GetStoredColorSpace());
        EXPECT_TRUE(native->IsUploaded());
        EXPECT_EQ(1u, device.CountOf("UploadTexture2D"));
        // The upload keeps the pixel data in memory, which is what later Apply calls depend on.
        EXPECT_TRUE(native->GetIsReadable());
        EXPECT_NE(nullptr, native->GetTextureData());
    }
}

TEST_F(TextureBindingTest, RefusedParametersRaiseAndLeaveNoTexture)
{
    struct Case
    {
        const char* name;
        int32_t width;
        CorvaEngine::TextureFormat format;
    };
    // Each row has one bad value: the height is 4 throughout, the wide row uses a format known to
    // work, and the format rows use a width of 4.
    const Case cases[] = {
        {"too wide", 16385, CorvaEngine::TextureFormat::RGBA32},
        {"format 0", 4, CorvaEngine::TextureFormat(0)},
        {"a format between the known ones", 4, CorvaEngine::TextureFormat(37)},
        {"a format past the last", 4, CorvaEngine::TextureFormat(1000)},
        {"a negative format", 4, CorvaEngine::TextureFormat(-1)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        dynamic_array<int32_t> before(kMemTempAlloc);
        // Counting the native textures before and after shows that a refused construction leaves
        // none behind, which the wrapper's null pointer alone could not prove.
        FindInstanceIDsOfType(&TypeRecords::Texture2D, before, false);
        // Made directly because the fixture's helper passes a fixed format.
        auto* made = static_cast<CorvaEngine::Texture2D*>(CorvaEngine::Texture2D::StaticClass()->New());
        const Raised raised = RaisedBy([&] { made->Construct(c.width, 4, c.format, false); });
        EXPECT_EQ(CorvaEngine::CorvaException::StaticClass(), raised.klass);
        EXPECT_EQ("Failed to create texture because of invalid parameters.", raised.message);
        EXPECT_EQ(nullptr, GetCachedNativePointer(made));
        dynamic_array<int32_t> after(kMemTempAlloc);
        FindInstanceIDsOfType(&TypeRecords::Texture2D, after, false);
        EXPECT_EQ(before.size(), after.size());
    }
}

TEST_F(TextureBindingTest, SizesAndTheFilterMode)
{
    CorvaEngine::Texture2D* made = Constructed(8, 4);
    EXPECT_EQ(8, Texture_Internal_GetWidth(made));
    EXPECT_EQ(4, Texture_Internal_GetHeight(made));

    // The sampler is set again only for a new mode.
    device.calls.clear();
    Texture_set_filterMode(made, 0);
    EXPECT_EQ(0, Native(made)->GetSettings().m_FilterMode);
    EXPECT_EQ(1u, device.CountOf("SetTextureParams"));
    Texture_set_filterMode(made, 0);
    EXPECT_EQ(1u, device.CountOf("SetTextureParams"));
    // The valid modes run from 0 to 2, so this is the highest, and the refusals below start right
    // outside at -1 and 3.
    Texture_set_filterMode(made, 2);
    EXPECT_EQ(2, Native(made)->GetSettings().m_FilterMode);
    EXPECT_EQ(2u, device.CountOf("SetTextureParams"));

    // A value outside the enum is refused and the mode stays.
    for (int32_t mode : {-1, 3, 1000, INT32_MIN})
    {
        SCOPED_TRACE(mode);
        const Raised raised = RaisedBy([&] { Texture_set_filterMode(made, mode); });
        EXPECT_EQ(System::ArgumentException::StaticClass(), raised.klass);
        EXPECT_EQ("Invalid FilterMode enum.", raised.message);
        EXPECT_EQ(2, Native(made)->GetSettings().m_FilterMode);
        // An unchanged count together with the unchanged mode shows that the value is checked
        // before it is stored or sent to the device.
        EXPECT_EQ(2u, device.CountOf("SetTextureParams"));
    }

    RenderTexture* target = static_cast<RenderTexture*>(
        CreateObjectFromType(&TypeRecords::RenderTexture, 0, kMemBaseObject, kCreateObjectDefault));
    target->SetWidth(320);
    target->SetHeight(200);
    // The scripts' render texture class here is the script tests' own, not
    // derived from Texture: the calls see only the wrapper's native pointer.
    auto* managed = reinterpret_cast<CorvaEngine::Texture*>(GetOrCreateScriptingWrapper(target));
    EXPECT_EQ(320, RenderTexture_Internal_GetWidth(managed));
    EXPECT_EQ(200, RenderTexture_Internal_GetHeight(managed));
    // The base class's calls read a render texture's size too.
    EXPECT_EQ(320, Texture_Internal_GetWidth(managed));
    // This texture did not come from the fixture's helper, so the test destroys it itself.
    DestroySingleObject(target);
}

TEST_F(TextureBindingTest, CallsOnANullOrDestroyedTextureRaise)
{
    CorvaEngine::Texture2D* dead = Constructed(4, 4);
    DestroySingleObject(Native(dead));
    // Destroying the native object clears the wrapper's pointer. The wrapper itself remains usable
    // as a receiver, giving a second way, besides null, to have no texture.
    ASSERT_EQ(nullptr, GetCachedNativePointer(dead));
    using Call = std::function<void(CorvaEngine::Texture2D*)>;
    // The render texture calls can take a Texture2D wrapper here because neither receiver has a
    // native object that could be read as the wrong type.
    const std::pair<const char*, Call> cases[] = {
        {"Texture.Internal_GetWidth", [](CorvaEngine::Texture2D* t) { Texture_Internal_GetWidth(t); }},
        {"Texture.Internal_GetHeight", [](CorvaEngine::Texture2D* t) { Texture_Internal_GetHeight(t); }},
        {"Texture.set_filterMode", [](CorvaEngine::Texture2D* t) { Texture_set_filterMode(t, 1); }},
        {"Texture2D.Apply",
         [](CorvaEngine::Texture2D* t) { Texture2D_Apply(t, ScriptingBool(true), ScriptingBool(false)); }},
        {"RenderTexture.Internal_GetWidth", [](CorvaEngine::Texture2D* t) { RenderTexture_Internal_GetWidth(t); }},
        {"RenderTexture.Internal_GetHeight", [](CorvaEngine::Texture2D* t) { RenderTexture_Internal_GetHeight(t); }},
    };
    for (const auto& [name, call] : cases)
        for (CorvaEngine::Texture2D* receiver : {static_cast<CorvaEngine::Texture2D*>(nullptr), dead})
        {
            SCOPED_TRACE(std::string(name) + (receiver == nullptr ? " on null" : " on destroyed"));
            // The init-capture is needed because C++17 does not let a lambda capture a structured
            // binding by its plain name.
            const Raised raised = RaisedBy([&, &call = call] { call(receiver); });
            EXPECT_EQ(System::NullReferenceException::StaticClass(), raised.klass);
            EXPECT_EQ("", raised.message);
        }
}

TEST_F(TextureBindingTest, ApplyUploadsUntilTheTextureIsNoLongerReadable)
{
    CorvaEngine::Texture2D* made = Constructed(4, 4);
    ::Texture2D* native = Native(made);
    // The name appears in the error text checked at the end.
    native->SetName("paint");
    device.calls.clear();
    EXPECT_EQ(nullptr, RaisedBy([&] { made->Apply(); }).klass);
    EXPECT_EQ(1u, device.CountOf("UploadTexture2D"));
    // The second argument gives up readability: the data is uploaded one last time, then the copy
    // in memory is dropped.
    EXPECT_EQ(nullptr, RaisedBy([&] { made->Apply(false, true); }).klass);
    EXPECT_EQ(2u, device.CountOf("UploadTexture2D"));
    EXPECT_FALSE(native->GetIsReadable());
    EXPECT_EQ(nullptr, native->GetTextureData());

    const Raised raised = RaisedBy([&] { made->Apply(); });
    EXPECT_NE(nullptr, raised.klass);
    EXPECT_EQ("Texture 'paint' is not readable, the texture memory can not be accessed from scripts. You can make the "
              "texture readable in the Texture Import Settings.",
              raised.message);
    // Still two, so the refused call raised before it reached the device.
    EXPECT_EQ(2u, device.CountOf("UploadTexture2D"));
}
} // namespace
} // namespace BindingTests
