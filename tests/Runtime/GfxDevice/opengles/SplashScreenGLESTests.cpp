/*
 * Renders one splash screen frame on a real OpenGL ES device and compares it with a stored image
 * and a few probe pixels. Setup writes the built-in shaders and logo into a resource file,
 * registers those shaders by name, installs player settings and replaces the splash clock with one
 * the test moves by hand. The test then fills in the settings, begins the splash, advances the
 * clock and draws. Teardown undoes the global state before destroying the objects it pointed to.
 */
#include "Platform/UIKit/ScreenState.h"
#include "Runtime/Core/GameManager.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/Graphics/SplashScreen.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Player/BuiltinResourceManager.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Serialization/PathNamePersistentManager.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "tests/Runtime/GfxDevice/opengles/DeviceTestSupport.h"
#include "tests/Runtime/GfxDevice/opengles/MesaBuiltinResources.h"
#include "tools/DataBuilder/BuiltinShaders.h"
#include "tools/DataBuilder/SerializedFileWriter.h"
#include "tools/DataBuilder/SplashLogoWriter.h"

#include <climits>
#include <cstdlib>

namespace glestest
{
namespace
{
// The clock is installed as a plain function pointer, which can't carry state, so the time it
// returns lives in a global.
double g_Now = 0.0;
double FakeClock()
{
    return g_Now;
}

// The splash screen drawn by the OpenGL ES device on Mesa: the built-in
// shaders and the engine logo in the built-in resources as the data builder
// writes them, a background image, player settings and the screen of the
// headless surface.
class MesaSplashScreenTest : public MesaDeviceTest
{
protected:
    void SetUp() override
    {
        MesaDeviceTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        GetShaderGlobalMaximumLOD() = INT_MAX;
        InitializeShaderRuntime();
        WriteBuiltinResources();
        // An ASSERT inside a helper returns from that helper alone, so a failure there has to be
        // checked for here to stop the setup.
        ASSERT_FALSE(HasFatalFailure());

        m_Mapper = static_cast<ScriptMapper*>(
            CreateObjectFromType(&TypeRecords::ScriptMapper, 0, kMemBaseObject, kCreateObjectDefault));
        // Each shader is looked up by its path and identifier in the resource file, so the file
        // must have been written by now. Those that don't resolve are skipped.
        for (const WrittenShader& shader : m_Resources.GetShaders())
            if (Shader* object = PPtr<Shader>(GetPersistentManager().InstanceIDFromPathAndLocalID(
                                                  BuiltinResourceManager::kResourcePath, shader.identifier))
                                     .Resolve())
                m_Mapper->AddShader(*object, core::string(shader.name.c_str()));
        SetGameManager(kManagerScriptMapper, m_Mapper);
        m_Settings = static_cast<PlayerSettings*>(
            CreateObjectFromType(&TypeRecords::PlayerSettings, 0, kMemBaseObject, kCreateObjectDefault));
        m_Settings->Reset();
        SetGameManager(kManagerPlayerSettings, m_Settings);
        ResetScreenState();
        // Reports a landscape orientation, matching the landscape background fields that the test
        // fills in.
        ReportScreenGeometry(kSurfaceSize, kSurfaceSize, kLandscapeLeft);
        SetSplashScreenClock(&FakeClock);
    }

    void TearDown() override
    {
        // Still null when SetUp returned early because the base fixture skipped; then just the
        // base teardown runs.
        if (m_Settings != nullptr)
        {
            // The splash state goes first, while the settings and the background it was given
            // still exist.
            ResetSplashScreen();
            SetSplashScreenClock(nullptr);
            ResetScreenState();
            // The managers are unregistered before the loop destroys them, so no global is left
            // pointing at a dead object.
            SetGameManager(kManagerPlayerSettings, nullptr);
            SetGameManager(kManagerScriptMapper, nullptr);
            for (Object* object :
                 {static_cast<Object*>(m_Background), static_cast<Object*>(m_Settings), static_cast<Object*>(m_Mapper)})
                if (object != nullptr)
                    DestroySingleObject(object);
            CleanupShaderRuntime();
            m_Resources.Stop();
        }
        MesaDeviceTest::TearDown();
    }

    // The built-in shaders and the engine logo, made as the data builder
    // makes it: without a device.
    void WriteBuiltinResources()
    {
        Texture2D* texture = nullptr;
        Sprite* sprite = nullptr;
        // The callback fills both pointers by reference. The objects have to stay alive until
        // Start returns, as they are handed to the writer inside it.
        m_Resources.Start(
            [&](SerializedFileWriter& writer)
            {
                SetGfxDevice(nullptr);
                const bool made = MakeSplashLogo(SplashLogoImagePath(std::string(TestDataFolder()) + "/../../Content"),
                                                 texture, sprite);
                // The device is put back before the assertion, which returns from the lambda on
                // failure and would otherwise leave no device set.
                SetGfxDevice(m_Device);
                ASSERT_TRUE(made);
                writer.AddObject(*texture, kSplashLogoTextureIdentifier);
                writer.AddObject(*sprite, kSplashLogoSpriteIdentifier);
            });
        ASSERT_FALSE(HasFatalFailure());
        // The logo objects were made with no device set, so they are destroyed the same way.
        SetGfxDevice(nullptr);
        DestroySingleObject(sprite);
        DestroySingleObject(texture);
        SetGfxDevice(m_Device);
    }

    // A background image of four colour bands, bottom to top.
    Texture2D* MakeBackground()
    {
        auto* texture = static_cast<Texture2D*>(
            CreateObjectFromType(&TypeRecords::Texture2D, 0, kMemBaseObject, kCreateObjectDefault));
        texture->Reset();
        EXPECT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32, 0, 1, -1, 0));
        static const uint8_t kBands[4][4] = {
            {40, 60, 160, 255}, {60, 90, 180, 255}, {80, 120, 200, 255}, {100, 150, 220, 255}};
        uint8_t* pixels = texture->GetTextureData()->GetDataPtr();
        // Four bytes per texel, row 0 at the bottom: texel 1 of row 2 starts at byte (2 * 4 + 1) *
        // 4 = 36.
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                std::memcpy(pixels + (y * 4 + x) * 4, kBands[y], 4);
        // Nearest sampling keeps the band colours exact when four rows are stretched over the
        // surface; filtering would blend them at the edges.
        texture->SetFilterMode(kTexFilterNearest);
        texture->SetWrapMode(kTexWrapClamp);
        texture->UpdateImageDataDontTouchMipmap();
        return texture;
    }

    MesaBuiltinResources m_Resources;
    ScriptMapper* m_Mapper = nullptr;
    PlayerSettings* m_Settings = nullptr;
    Texture2D* m_Background = nullptr;
};

TEST_F(MesaSplashScreenTest, AFrameWithBackgroundImageAndEngineLogoMatchesTheReference)
{
    // Kept in the fixture so that TearDown destroys it even if an assertion ends the test early.
    m_Background = MakeBackground();
    SplashScreenSettings& splash = m_Settings->GetSplashScreenSettings();
    splash.m_BackgroundLandscape = PPtr<Texture2D>(m_Background);
    splash.m_BackgroundLandscapeAspect = 1.0f;
    splash.m_Animation = static_cast<SplashScreenAnimation>(0);
    splash.m_LogoStyle = static_cast<SplashScreenLogoStyle>(1);
    // The splash begins at 100 and is drawn at 101, so the frame is always the one exactly one
    // second in, however long the machine takes.
    g_Now = 100.0;
    BeginSplashScreen();
    g_Now = 101.0;
    m_Device->SetViewport(RectInt(0, 0, kSurfaceSize, kSurfaceSize));
    DrawSplashScreen(true);
    const Image frame = ReadFrame();
    const std::string reference = std::string(TestDataFolder()) + "/splash-frame.png";
    // With the variable set the frame becomes the new reference, and the comparison below then
    // reads back what was just written.
    if (std::getenv("CORVA_WRITE_SPLASH_REFERENCE") != nullptr)
    {
        ASSERT_TRUE(WritePNG(reference, frame));
    }
    Image expected;
    ASSERT_TRUE(ReadPNG(reference, expected)) << reference;
    EXPECT_TRUE(MatchesImage("SplashFrame", frame, expected, 8));
    // The bands come through untinted beside the logo, and the white logo
    // sits in the middle band.
    EXPECT_EQ((Pixel{40, 60, 160, 255}), At(frame, 2, 2));
    EXPECT_EQ((Pixel{100, 150, 220, 255}), At(frame, 2, 61));
    const Pixel logo = At(frame, 32, 36);
    // The bands' red goes no higher than 100, so a value above 200 can't come from the background
    // and must be the logo.
    EXPECT_GT(int(logo[0]), 200) << "the cube's light top face";
}
} // namespace
} // namespace glestest
