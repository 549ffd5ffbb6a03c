/*
 * Drives the splash screen with a fake clock and checks both its states and the quads it draws.
 * The fixture writes a built-in resource file with the engine logo, installs player settings and
 * uses a recording graphics device. A test changes the settings, starts the sequence or draws a
 * frame, moves the clock, and then reads the state or decodes the recorded immediate-mode calls
 * into quads. The splash state, the clock and the settings slot are global, so tear-down resets
 * them, and a test that starts the sequence again resets it first.
 */
#include "Runtime/Graphics/SplashScreen.h"

#include "Platform/UIKit/ScreenState.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Graphics/Texture/BuiltinTextures.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Shaders/Material.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"
#include "tests/Runtime/Shaders/ShaderObjectTestSupport.h"
#include "tools/DataBuilder/SplashLogoWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using gfxrecord::Call;
using Calls = std::vector<std::string>;
// A drawn quad: its colour, then u, v, x, y of its four vertices.
using Quad = std::vector<float>;

// The time in seconds. It is a global because the splash screen is given the address of a plain
// function, which can carry no state of its own.
double g_Now = 0.0;
double FakeClock()
{
    return g_Now;
}

// The built-in shaders and the engine logo (texture and sprite as the data
// builder writes them) in the built-in resources, the splash shader in the
// script mapper, player settings with the splash screen on and a clock the
// test turns.
class SplashScreenTest : public shaderobjecttest::ShaderObjectTest
{
protected:
    void SetUp() override
    {
        // The base set-up writes the built-in resources and calls AddBuiltinObjects on the way,
        // which makes the two logo objects. Without the engine logo both pointers stay null and
        // the loop below skips them.
        ShaderObjectTest::SetUp();
        // Written: the file holds their bytes.
        for (Object* made : {static_cast<Object*>(logoSprite), static_cast<Object*>(logoTexture)})
            if (made != nullptr)
                DestroySingleObject(made);
        ScriptMapper& mapper = InstallMapper();
        for (const WrittenShader& shader : builtins)
            if (Shader* object = PPtr<Shader>(IDOf("Library/corva default resources", shader.identifier)).Resolve())
                mapper.AddShader(*object, core::string(shader.name.c_str()));
        settings = &Make<PlayerSettings>();
        settings->Reset();
        // No zoom unless a test asks for it, so logos keep their size.
        Splash().m_Animation = static_cast<SplashScreenAnimation>(0);
        SetGameManager(kManagerPlayerSettings, settings);
        // Tests count their times from here: a two-second step begun now ends at 102.
        g_Now = 100.0;
        SetSplashScreenClock(&FakeClock);
        // The pass application leaves the fake device's programs unset.
        device.shaderActive[kShaderStageVertex] = true;
        SetScreen(400, 200);
    }

    void TearDown() override
    {
        // The splash state goes first, while its settings and clock are still installed. The base
        // tear-down comes last, after the manager slot has let go of the settings.
        ResetSplashScreen();
        SetSplashScreenClock(nullptr);
        SetGameManager(kManagerPlayerSettings, nullptr);
        ResetScreenState();
        ShaderObjectTest::TearDown();
    }

    // The engine logo as the data builder writes it.
    void AddBuiltinObjects(SerializedFileWriter& writer) override
    {
        if (!withEngineLogo)
            return;
        // On failure ASSERT_TRUE returns from this function, so nothing half made reaches the
        // writer.
        ASSERT_TRUE(MakeSplashLogo(SplashLogoImagePath(std::string(CORVA_TEST_DATA_DIR) + "/../../Content"),
                                   logoTexture, logoSprite));
        writer.AddObject(*logoTexture, kSplashLogoTextureIdentifier);
        writer.AddObject(*logoSprite, kSplashLogoSpriteIdentifier);
    }

    static void SetScreen(int32_t width, int32_t height)
    {
        ResetScreenState();
        // A square screen counts as landscape, since portrait needs a width below the height.
        ReportScreenGeometry(width, height, width < height ? kPortrait : kLandscapeLeft);
    }

    // Gives the live settings and not a copy, so a change made through it is what the next start
    // or draw finds.
    SplashScreenSettings& Splash() { return settings->GetSplashScreenSettings(); }

    Sprite* EngineLogo() const
    {
        return static_cast<Sprite*>(
            GetBuiltinResourceManager()->GetResource(&TypeRecords::Sprite, "CorvaSplash-cube.png"));
    }

    Texture2D& MakeTexture(int32_t width, int32_t height)
    {
        Texture2D& texture = Make<Texture2D>();
        texture.Reset();
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns a reference.
        EXPECT_TRUE(texture.InitTexture(width, height, kTexFormatRGBA32, 0, 1, -1, 0));
        return texture;
    }

    // A sprite of a rectangle inside its own texture.
    Sprite& MakeLogo(const Rectf& rect, int32_t textureWidth, int32_t textureHeight)
    {
        Sprite& sprite = Make<Sprite>();
        // One rectangle serves as the sprite's own and as its place in the texture. The UVs
        // expected later are that rectangle divided by the texture size: (32, 16, 64, 32) in 128 x
        // 64 gives (0.25, 0.25, 0.5, 0.5).
        sprite.Initialize(rect, Vector2f(0.5f, 0.5f), 100.0f);
        sprite.GetRenderData().texture = PPtr<Texture2D>(&MakeTexture(textureWidth, textureHeight));
        sprite.GetRenderData().textureRect = rect;
        return sprite;
    }

    void AddLogo(const Sprite* sprite, float duration)
    {
        Splash().m_Logos.push_back(SplashScreenLogo{PPtr<Sprite>(sprite), duration});
    }

    // The splash quads of the last frame: each quad's colour, then its four
    // (u, v) and (x, y) pairs, as numbers; the calls' order is checked.
    std::vector<Quad> Quads() const
    {
        // Each recorded call is a name followed by its numbers. A complete quad holds 4 colour
        // values and 4 values for each of four vertices, 20 in all, in the order in which MakeQuad
        // lays them out.
        std::vector<Quad> quads;
        static const char* const kOrder[] = {"ImmediateColor", "ImmediateTexCoordAll", "ImmediateVertex"};
        size_t next = 0;
        for (const std::string& call :
             device.CallsNamed({"ImmediateBegin", "ImmediateColor", "ImmediateTexCoordAll", "ImmediateVertex"}))
        {
            std::istringstream words(call);
            std::string name;
            words >> name;
            if (name == "ImmediateBegin")
            {
                // A begin opens a new quad and restarts the call count. The values that follow go
                // to the newest quad, so a begin has to come before them.
                quads.emplace_back();
                next = 0;
                continue;
            }
            // Call 0 is the colour; after it, texture coordinates fall on odd counts and vertices
            // on even ones. For next = 3 the index is 1 + 2 % 2 = 1, a texture coordinate. That
            // order matters because a vertex takes the coordinates set before it.
            const char* expected = kOrder[next == 0 ? 0 : 1 + (next - 1) % 2];
            EXPECT_EQ(expected, name) << "call " << next << " of a quad";
            ++next;
            float value = 0.0f;
            // The z of texture coordinates and vertices is always 0.
            for (int i = 0; i < (name == "ImmediateColor" ? 4 : 2) && words >> value; ++i)
                quads.back().push_back(value);
            if (name != "ImmediateColor" && words >> value)
            {
                EXPECT_EQ(0.0f, value);
            }
        }
        return quads;
    }

    static Quad MakeQuad(const ColorRGBAf& color, const Rectf& uv, const Rectf& rect)
    {
        // Colours are expected at half strength, so opaque white is 0.5 four times. The corners
        // run (x, y), (x, y + height), (x + width, y + height), (x + width, y), and the UVs go
        // round the same way.
        return {color.r * 0.5f,
                color.g * 0.5f,
                color.b * 0.5f,
                color.a * 0.5f,
                uv.x,
                uv.y,
                rect.x,
                rect.y,
                uv.x,
                uv.y + uv.height,
                rect.x,
                rect.y + rect.height,
                uv.x + uv.width,
                uv.y + uv.height,
                rect.x + rect.width,
                rect.y + rect.height,
                uv.x + uv.width,
                uv.y,
                rect.x + rect.width,
                rect.y};
    }

    static void ExpectQuads(const std::vector<Quad>& expected, const std::vector<Quad>& actual)
    {
        // The size checks are ASSERTs so that the loops cannot index past the shorter list. A
        // failure ends this helper but not the test that called it.
        ASSERT_EQ(expected.size(), actual.size());
        for (size_t q = 0; q < expected.size(); ++q)
        {
            ASSERT_EQ(expected[q].size(), actual[q].size()) << "quad " << q;
            for (size_t i = 0; i < expected[q].size(); ++i)
                EXPECT_NEAR(expected[q][i], actual[q][i], 1e-3f) << "quad " << q << ", value " << i;
        }
    }

    void DrawAt(double now)
    {
        g_Now = now;
        // Emptying the record makes Quads() see this frame alone. The clock is set before the draw
        // because drawing also moves the sequence on to the state due at that time, and starts it
        // if it has not begun.
        device.calls.clear();
        DrawSplashScreenOverlay();
    }

    // Read while the base set-up writes the resources, so a subclass has to change it before it
    // calls SetUp.
    bool withEngineLogo = true;
    Texture2D* logoTexture = nullptr;
    Sprite* logoSprite = nullptr;
    PlayerSettings* settings = nullptr;
};

const Rectf kWholeTexture(0.0f, 0.0f, 1.0f, 1.0f);
const ColorRGBAf kWhite(1.0f, 1.0f, 1.0f, 1.0f);

// --- The state machine on the clock -------------------------------------------------------------

TEST_F(SplashScreenTest, StepsLastAtLeastTwoSecondsThenTheFadeOutHalfASecond)
{
    Sprite& first = MakeLogo(Rectf(0.0f, 0.0f, 64.0f, 32.0f), 64, 32);
    Sprite& second = MakeLogo(Rectf(0.0f, 0.0f, 32.0f, 32.0f), 32, 32);
    struct Case
    {
        const char* name;
        std::vector<float> durations;
        bool engineLogo;
        // The clock after the start at which each step ends, the fade's last.
        std::vector<double> stepEnds;
    };
    // The ends are running sums of the step lengths. Durations of 1 and 0.5 are raised to 2 each,
    // giving 2 and 4, and the half-second fade ends at 4.5. That row also shows that the engine
    // logo adds no step of its own when other logos are listed; alone it gets one step of two
    // seconds.
    const Case cases[] = {
        {"engine logo alone", {}, true, {2.0, 2.5}},
        {"nothing to show", {}, false, {0.0, 0.5}},
        {"short durations count as two seconds", {1.0f, 0.5f}, true, {2.0, 4.0, 4.5}},
        {"longer durations are kept", {3.0f, 2.25f}, false, {3.0, 5.25, 5.75}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ResetSplashScreen();
        Splash().m_Logos.clear();
        for (size_t i = 0; i < c.durations.size(); ++i)
            AddLogo(i == 0 ? &first : &second, c.durations[i]);
        Splash().m_ShowEngineLogo = c.engineLogo;
        g_Now = 100.0;
        BeginSplashScreen();
        // Even with nothing to show, the start itself reports showing logos. The move to the
        // fade-out waits for the first update.
        EXPECT_EQ(kSplashShowingLogos, GetSplashScreenState());
        double stepStart = 100.0;
        for (size_t step = 0; step < c.stepEnds.size(); ++step)
        {
            SCOPED_TRACE(step);
            const bool fading = step + 1 == c.stepEnds.size();
            g_Now = 100.0 + c.stepEnds[step] - 0.01;
            // Skips the check for a step of no length: with an end of 0.0 the moment before it is
            // 99.99, earlier than the start.
            if (g_Now > stepStart)
            {
                UpdateSplashScreen();
                EXPECT_EQ(fading ? kSplashFadingOut : kSplashShowingLogos, GetSplashScreenState()) << "not yet";
            }
            g_Now = 100.0 + c.stepEnds[step];
            UpdateSplashScreen();
            // Reaching an end enters the next state. With the ends {2, 4, 4.5}, step 0 stays with
            // the logos, step 1 enters the fade-out because 1 + 2 == 3, and step 2 finishes.
            EXPECT_EQ(fading ? kSplashFinished
                             : (step + 2 == c.stepEnds.size() ? kSplashFadingOut : kSplashShowingLogos),
                      GetSplashScreenState());
            stepStart = g_Now;
        }
        EXPECT_TRUE(IsSplashScreenFinished());
        // A finished sequence still answers yes to fading out, so that question alone does not
        // tell the two states apart.
        EXPECT_TRUE(IsSplashScreenFadingOut());
    }
}

TEST_F(SplashScreenTest, FinishedAnswersStartAndUpdateTheSequence)
{
    EXPECT_FALSE(IsSplashScreenFinished()) << "switched on, not started";
    EXPECT_EQ(kSplashNotStarted, GetSplashScreenState()) << "the question alone does not start it";
    Splash().m_ShowSplashScreen = false;
    // Switched off counts as finished, so code that waits for the end is not held up, although the
    // state stays at not started.
    EXPECT_TRUE(IsSplashScreenFinished());
    EXPECT_FALSE(IsSplashScreenEnabled());
    DrawSplashScreenOverlay();
    EXPECT_EQ(kSplashNotStarted, GetSplashScreenState()) << "switched off, nothing draws";
    EXPECT_EQ(0u, device.CountOf("ImmediateBegin"));

    // Switched on, the first draw starts the sequence.
    Splash().m_ShowSplashScreen = true;
    DrawAt(100.0);
    EXPECT_EQ(kSplashShowingLogos, GetSplashScreenState());
    EXPECT_FALSE(IsSplashScreenFadingOut());
    // The engine logo alone: two seconds, then the fade-out; the question updates.
    g_Now = 102.0;
    // No draw or update comes between 100 and this point, so it is the question that notices the
    // end of the two seconds and moves the state to the fade-out.
    EXPECT_FALSE(IsSplashScreenFinished());
    EXPECT_TRUE(IsSplashScreenFadingOut());
    g_Now = 102.5;
    EXPECT_TRUE(IsSplashScreenFinished());
    DrawAt(103.0);
    EXPECT_EQ(0u, device.CountOf("ImmediateBegin")) << "finished: nothing more is drawn";
}

TEST_F(SplashScreenTest, PausingHoldsTheStepAndResumingShiftsItsStart)
{
    BeginSplashScreen();
    g_Now = 101.0;
    PauseSplashScreen(true);
    // Pause and resume are each given twice to show that a repeat changes nothing. One second of
    // the step is used up at 101. The resume at 130 shifts the start by 29 seconds to 129, so the
    // step ends at 131.
    PauseSplashScreen(true);
    g_Now = 130.0;
    UpdateSplashScreen();
    EXPECT_EQ(kSplashShowingLogos, GetSplashScreenState()) << "the clock stands still while paused";
    PauseSplashScreen(false);
    PauseSplashScreen(false);
    g_Now = 130.99;
    UpdateSplashScreen();
    EXPECT_EQ(kSplashShowingLogos, GetSplashScreenState()) << "one second of the step was left";
    g_Now = 131.0;
    UpdateSplashScreen();
    EXPECT_EQ(kSplashFadingOut, GetSplashScreenState());

    // The shell's hand-over: a fresh half second from now, paused until the scene is active.
    g_Now = 131.2;
    // The fade-out is already under way since 131.0, with 0.3 seconds left. Starting it again has
    // to give the full half second: held from 131.2 to 140, it ends at 140.5, where the remainder
    // would have ended at 140.3.
    BeginSplashScreenFadeOut();
    PauseSplashScreen(true);
    g_Now = 140.0;
    EXPECT_FALSE(IsSplashScreenFinished());
    PauseSplashScreen(false);
    g_Now = 140.49;
    EXPECT_FALSE(IsSplashScreenFinished());
    g_Now = 140.5;
    EXPECT_TRUE(IsSplashScreenFinished());
}

// --- Background ----------------------------------------------------------------------------------

TEST_F(SplashScreenTest, TheOverlayPullsTheColourTowardBlackOrWhite)
{
    struct Case
    {
        ColorRGBAf color;
        int32_t style;
        float overlay;
        ColorRGBAf expected;
    };
    // The expected values fit one rule. Style 1 darkens until the largest component is 0.5, style
    // 0 lightens until the smallest is 0.5, and the overlay scales that pull. In the second row
    // 0.8 needs 0.3 / 0.8 = 0.375, halved by the overlay to 0.1875, so 0.8 becomes 0.65. Alpha
    // moves toward 1 by the same share, from 0.5 to 0.59375. An overlay of 0 or -1 changes
    // nothing.
    const Case cases[] = {
        {{1.0f, 0.2f, 0.2f, 1.0f}, 1, 1.0f, {0.5f, 0.1f, 0.1f, 1.0f}},
        {{0.8f, 0.8f, 0.4f, 0.5f}, 1, 0.5f, {0.65f, 0.65f, 0.325f, 0.59375f}},
        {{0.4f, 0.5f, 0.1f, 1.0f}, 1, 1.0f, {0.4f, 0.5f, 0.1f, 1.0f}},
        {{0.2f, 0.4f, 0.6f, 0.5f}, 0, 1.0f, {0.5f, 0.625f, 0.75f, 0.6875f}},
        {{0.6f, 0.5f, 0.9f, 1.0f}, 0, 1.0f, {0.6f, 0.5f, 0.9f, 1.0f}},
        {{1.0f, 0.2f, 0.2f, 1.0f}, 1, 0.0f, {1.0f, 0.2f, 0.2f, 1.0f}},
        {{0.2f, 0.4f, 0.6f, 0.5f}, 0, -1.0f, {0.2f, 0.4f, 0.6f, 0.5f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.style << " " << c.overlay << " " << c.color.r);
        Splash().m_BackgroundColor = c.color;
        Splash().m_LogoStyle = static_cast<SplashScreenLogoStyle>(c.style);
        Splash().m_OverlayOpacity = c.overlay;
        const ColorRGBAf color = GetSplashBackgroundColor();
        EXPECT_NEAR(c.expected.r, color.r, 1e-6f);
        EXPECT_NEAR(c.expected.g, color.g, 1e-6f);
        EXPECT_NEAR(c.expected.b, color.b, 1e-6f);
        EXPECT_NEAR(c.expected.a, color.a, 1e-6f);
    }
    // A background image is drawn untinted.
    Splash().m_BackgroundLandscape = PPtr<Texture2D>(&MakeTexture(8, 8));
    EXPECT_EQ(kWhite, GetSplashBackgroundColor());
}

TEST_F(SplashScreenTest, TheBackgroundImageIsChosenAndCroppedToCoverTheScreen)
{
    Texture2D& landscape = MakeTexture(8, 4);
    Texture2D& portrait = MakeTexture(4, 8);
    Splash().m_BackgroundLandscapeAspect = 2.0f;
    Splash().m_BackgroundPortraitAspect = 0.5f;
    Splash().m_BackgroundLandscapeUvs = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    // The portrait crop is the right half of its texture. This shows that covering the screen cuts
    // further inside these UVs and does not start from the whole image: half of the width 0.5 is
    // 0.25, centred at x = 0.5 + 0.125 = 0.625.
    Splash().m_BackgroundPortraitUvs = Rectf(0.5f, 0.0f, 0.5f, 1.0f);
    const Rectf wide(0.0f, 0.0f, 400.0f, 100.0f);
    const Rectf tall(0.0f, 0.0f, 100.0f, 400.0f);
    const Rectf square(0.0f, 0.0f, 200.0f, 200.0f);

    Splash().m_BackgroundPortrait = PPtr<Texture2D>(&portrait);
    EXPECT_EQ(nullptr, GetSplashBackgroundTexture(tall)) << "no landscape image: the colour, even with a portrait one";

    Splash().m_BackgroundLandscape = PPtr<Texture2D>(&landscape);
    struct Case
    {
        const char* name;
        bool withPortrait;
        Rectf screen;
        Texture2D* texture;
        Rectf uv;
    };
    // The square screen takes the landscape image although a portrait one is set. Its 2 * 200 =
    // 400 is twice the screen's width, so the middle half is kept. In the last row 2 * 400 = 800
    // against a width of 100 keeps an eighth, starting at (1 - 0.125) / 2 = 0.4375.
    const Case cases[] = {
        // A * h = 200 < 400: the full width, half the height.
        {"wider than the image", true, wide, &landscape, Rectf(0.0f, 0.25f, 1.0f, 0.5f)},
        {"taller than the landscape image", true, square, &landscape, Rectf(0.25f, 0.0f, 0.5f, 1.0f)},
        // A * h = 200 >= 100: half the portrait crop's width.
        {"portrait screen, portrait image", true, tall, &portrait, Rectf(0.625f, 0.0f, 0.25f, 1.0f)},
        {"portrait screen, landscape image only", false, tall, &landscape, Rectf(0.4375f, 0.0f, 0.125f, 1.0f)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Splash().m_BackgroundPortrait = c.withPortrait ? PPtr<Texture2D>(&portrait) : PPtr<Texture2D>();
        EXPECT_EQ(c.texture, GetSplashBackgroundTexture(c.screen));
        EXPECT_EQ(c.uv, GetSplashBackgroundUVRect(c.screen));
    }
}

TEST_F(SplashScreenTest, TheBackgroundZoomsInOverTheWholeSequence)
{
    // The image has the same aspect as the 400 x 200 screen, so covering it cuts nothing and the
    // zoom alone shapes the crop.
    Texture2D& image = MakeTexture(8, 4);
    Splash().m_BackgroundLandscape = PPtr<Texture2D>(&image);
    Splash().m_BackgroundLandscapeAspect = 2.0f;
    Splash().m_ShowEngineLogo = false;
    Sprite& logo = MakeLogo(Rectf(0.0f, 0.0f, 16.0f, 16.0f), 16, 16);
    // Listing one sprite twice makes two steps. Their 3 + 2 seconds are the T of the scale, which
    // shows that the zoom runs on across the steps and does not restart with each logo.
    AddLogo(&logo, 3.0f);
    AddLogo(&logo, 2.0f);
    const Rectf screen(0.0f, 0.0f, 400.0f, 200.0f);
    struct Case
    {
        int32_t animation;
        double since;
        // The crop's scale: (1 + k (T - s)) / (1 + k T) with T = 5.
        float scale;
    };
    // The rows fit k = 0.01 for animation 1 and k = 0.05 for animation 2. Halfway through
    // animation 1 the scale is (1 + 0.01 * 2.5) / (1 + 0.01 * 5) = 1.025 / 1.05.
    const Case cases[] = {
        {0, 2.5, 1.0f},
        {1, 0.0, 1.0f},
        {1, 2.5, 1.025f / 1.05f},
        {2, 5.0, 1.0f / 1.25f},
    };
    Splash().m_BackgroundAnimationZoom = 1.0f;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.animation << " at " << c.since);
        ResetSplashScreen();
        Splash().m_Animation = static_cast<SplashScreenAnimation>(c.animation);
        g_Now = 100.0;
        BeginSplashScreen();
        DrawAt(100.0 + c.since);
        const std::vector<Quad> quads = Quads();
        ASSERT_FALSE(quads.empty());
        const float h = c.scale;
        // The crop shrinks about the centre of the image, which enlarges the picture: a scale of
        // 0.8 gives (0.1, 0.1, 0.8, 0.8). The background is the first quad of a frame, and a logo
        // quad after it is left out of the comparison.
        ExpectQuads({MakeQuad(kWhite, Rectf(0.5f - 0.5f * h, 0.5f - 0.5f * h, h, h), screen)}, {quads[0]});
    }
}

// --- Logos ---------------------------------------------------------------------------------------

TEST_F(SplashScreenTest, LogoLayoutsOnALandscapeScreen)
{
    // 400 x 200: m = 200, logo box (50, 0, 300, 200); the engine logo is
    // 128 x 128, the listed logo shows (32, 16, 64, 32) of a 128 x 64 texture.
    Sprite& listed = MakeLogo(Rectf(32.0f, 16.0f, 64.0f, 32.0f), 128, 64);
    Sprite* engine = EngineLogo();
    ASSERT_NE(nullptr, engine);
    ASSERT_EQ(Rectf(0.0f, 0.0f, 128.0f, 128.0f), engine->GetRect());
    const ColorRGBAf background(0.25f, 0.5f, 0.75f, 1.0f);
    Splash().m_BackgroundColor = background;
    // No overlay, so the background keeps the colour set here and the expected quads can use it
    // unchanged.
    Splash().m_OverlayOpacity = 0.0f;
    const Rectf screen(0.0f, 0.0f, 400.0f, 200.0f);
    const Rectf listedUV(0.25f, 0.25f, 0.5f, 0.5f);
    const ColorRGBAf black(0.0f, 0.0f, 0.0f, 1.0f);
    struct Case
    {
        const char* name;
        std::vector<const Sprite*> logos;
        bool engineLogo;
        int32_t style;
        std::vector<Quad> quads;
    };
    // Everything is centred on x = 200, so the 42-pixel square starts at 200 - 21 = 179. The
    // listed logo alone gets 0.8 of 300 x 200, which is 240 x 160, and its aspect of 2 fits that
    // as 240 x 120. With the engine logo below, 0.8 of the upper 300 x 100 is 240 x 80, fitted as
    // 160 x 80. When the engine logo is itself the listed one, no second copy appears under it.
    const Case cases[] = {
        // The 42-pixel band at the middle, the engine logo at scale 1.
        {"engine logo alone",
         {},
         true,
         1,
         {MakeQuad(background, kWholeTexture, screen),
          MakeQuad(kWhite, kWholeTexture, Rectf(179.0f, 79.0f, 42.0f, 42.0f))}},
        // The listed logo in the upper half at scale 0.8, on the middle line;
        // the engine logo, dark for style 0, in the lower band.
        {"engine logo below",
         {&listed},
         true,
         0,
         {MakeQuad(background, kWholeTexture, screen), MakeQuad(kWhite, listedUV, Rectf(120.0f, 100.0f, 160.0f, 80.0f)),
          MakeQuad(black, kWholeTexture, Rectf(179.0f, 34.0f, 42.0f, 42.0f))}},
        {"listed engine logo in its own step",
         {engine},
         true,
         1,
         {MakeQuad(background, kWholeTexture, screen),
          MakeQuad(kWhite, kWholeTexture, Rectf(179.0f, 79.0f, 42.0f, 42.0f))}},
        // Scale 0.8 of the box, fitted to the aspect 2.
        {"listed logo alone",
         {&listed},
         false,
         1,
         {MakeQuad(background, kWholeTexture, screen),
          MakeQuad(kWhite, listedUV, Rectf(80.0f, 40.0f, 240.0f, 120.0f))}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ResetSplashScreen();
        Splash().m_Logos.clear();
        for (const Sprite* logo : c.logos)
            AddLogo(logo, 2.0f);
        Splash().m_ShowEngineLogo = c.engineLogo;
        Splash().m_LogoStyle = static_cast<SplashScreenLogoStyle>(c.style);
        g_Now = 100.0;
        BeginSplashScreen();
        // Halfway through the two-second step every logo is fully faded in.
        DrawAt(101.0);
        ExpectQuads(c.quads, Quads());
    }
}

TEST_F(SplashScreenTest, LogosFadeInAndOutAndGrowWithTheZoom)
{
    Splash().m_ShowEngineLogo = true;
    struct Case
    {
        double since;
        // Both fades fit a straight ramp of 0.8 seconds: 0.4 / 0.8 = 0.5 on the way in and, with
        // 0.2 seconds left, 0.2 / 0.8 = 0.25 on the way out.
        float alpha;
        float size;
    };
    // Engine logo alone (a 42-pixel square at full size) for 2 s, logo zoom 1:
    // scale 1 / (1 + (2 - s) * 0.05).
    const Case cases[] = {
        {0.0, 0.0f, 0.0f},
        {0.4, 0.5f, 42.0f / 1.08f},
        {1.0, 1.0f, 42.0f / 1.05f},
        {1.8, 0.25f, 42.0f / 1.01f},
    };
    Splash().m_Animation = static_cast<SplashScreenAnimation>(2);
    Splash().m_LogoAnimationZoom = 1.0f;
    // Keeps the background still, so the zoom under test is the logo's alone.
    Splash().m_BackgroundAnimationZoom = 0.0f;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.since);
        ResetSplashScreen();
        g_Now = 100.0;
        BeginSplashScreen();
        DrawAt(100.0 + c.since);
        const std::vector<Quad> quads = Quads();
        // A logo without opacity is not drawn at all, so this frame has no second quad to compare.
        if (c.alpha == 0.0f)
        {
            EXPECT_EQ(1u, quads.size()) << "the background only";
            continue;
        }
        ASSERT_EQ(2u, quads.size());
        // The logo grows about the centre of the screen, (200, 100). At one second it is 42 / 1.05
        // = 40 wide and starts at (180, 80).
        const float x = 200.0f - c.size * 0.5f;
        const float y = 100.0f - c.size * 0.5f;
        ExpectQuads({MakeQuad(ColorRGBAf(1.0f, 1.0f, 1.0f, c.alpha), kWholeTexture, Rectf(x, y, c.size, c.size))},
                    {quads[1]});
    }
}

// --- Drawing -------------------------------------------------------------------------------------

TEST_F(SplashScreenTest, FramesClearOnlyWhileLogosShowAndTheFadeOutLosesOpacity)
{
    const ColorRGBAf background(0.2f, 0.3f, 0.4f, 1.0f);
    Splash().m_BackgroundColor = background;
    Splash().m_OverlayOpacity = 0.0f;
    Splash().m_ShowEngineLogo = false;
    const Rectf screen(0.0f, 0.0f, 400.0f, 200.0f);
    BeginSplashScreen();
    device.calls.clear();
    g_Now = 100.0;
    // Called directly with true, the draw clears the screen and opens and closes a frame of its
    // own. The overlay call used further down does not clear.
    DrawSplashScreen(true);
    EXPECT_EQ((Calls{Call("Clear", 7u, background, 1.0f, 0)}), device.CallsNamed({"Clear"}));
    EXPECT_EQ((Calls{"BeginFrame", "EndFrame"}), device.CallsNamed({"BeginFrame", "EndFrame"}));
    // Pixel coordinates over the screen while drawing, the matrices restored after.
    EXPECT_EQ((Calls{Call("SetViewport", RectInt(0, 0, 400, 200))}), device.CallsNamed({"SetViewport"}));
    EXPECT_EQ((Calls{Call("ImmediateBegin", kPrimitiveQuads, 13u)}), device.CallsNamed({"ImmediateBegin"}));

    // Nothing listed: the fade-out began at once; through the hook there is no clear.
    struct Case
    {
        double since;
        float alpha;
    };
    // The alpha follows a smooth curve and not a straight line: with t = since / 0.5 it is 1 -
    // (3t² - 2t³). For 0.125, t is 0.25 and the alpha is 1 - 0.15625 = 0.84375; for 0.45, t is 0.9
    // and 0.028 is left.
    const Case cases[] = {{0.0, 1.0f}, {0.125, 0.84375f}, {0.25, 0.5f}, {0.45, 0.028f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.since);
        DrawAt(100.0 + c.since);
        EXPECT_EQ(kSplashFadingOut, GetSplashScreenState());
        EXPECT_EQ(0u, device.CountOf("Clear"));
        ColorRGBAf faded = background;
        faded.a = c.alpha;
        const std::vector<Quad> quads = Quads();
        ASSERT_EQ(1u, quads.size());
        ExpectQuads({MakeQuad(faded, kWholeTexture, screen)}, quads);
    }
    // Paused, the background stays opaque.
    PauseSplashScreen(true);
    // The last row had faded the background to 0.028, so full opacity here shows that a pause sets
    // the fade aside and does not freeze it where it stood.
    DrawAt(100.49);
    ExpectQuads({MakeQuad(background, kWholeTexture, screen)}, Quads());
}

// The child reports through its exit code, because failed expectations inside it would not reach
// the parent. It succeeds when exactly one material exists, that material's _MainTex is the white
// texture and one quad was drawn. std::_Exit then ends the process without running destructors or
// exit handlers.
TEST_F(SplashScreenTest, WithoutAnImageTheBackgroundIsTheBuiltinWhiteTexture)
{
    // The built-in textures live for the process: made in a child.
    EXPECT_EXIT(
        {
            builtintex::InitializeBuiltinTextures();
            Texture2D* white = builtintex::GetWhiteTexture();
            Splash().m_ShowEngineLogo = false;
            BeginSplashScreen();
            DrawAt(100.0);
            dynamic_array<Object*> materials(kMemTempAlloc);
            FindObjectsOfType(&TypeRecords::Material, materials, false);
            FastPropertyName mainTex;
            mainTex.Init("_MainTex");
            const bool bound = white != nullptr && materials.size() == 1 &&
                               static_cast<Material*>(materials[0])->GetTexture(mainTex) == white &&
                               Quads().size() == 1;
            std::_Exit(bound ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(SplashScreenTest, ALostDeviceIsAskedToRecoverAndNothingIsDrawn)
{
    BeginSplashScreen();
    device.validState = false;
    device.calls.clear();
    DrawSplashScreen(true);
    // The draw asks for recovery once and returns before it opens a frame, so no BeginFrame is
    // left without its end.
    EXPECT_EQ(1u, device.CountOf("HandleInvalidState"));
    EXPECT_EQ(0u, device.CountOf("Clear"));
    EXPECT_EQ(0u, device.CountOf("ImmediateBegin"));
    EXPECT_EQ(0u, device.CountOf("BeginFrame"));

    // Inside a frame already: no frame of its own.
    g_Now = 101.0;
    device.validState = true;
    // With a frame already open the draw must neither begin nor end one, or it would close the
    // frame of its caller. The two quads are the background and the engine logo.
    device.SetInsideFrameForTest(true);
    device.calls.clear();
    DrawSplashScreen(false);
    EXPECT_EQ(0u, device.CountOf("BeginFrame"));
    EXPECT_EQ(0u, device.CountOf("EndFrame"));
    EXPECT_EQ(2u, device.CountOf("ImmediateBegin"));
    // Taken back so that tear-down does not run with the device still marked as inside a frame.
    device.SetInsideFrameForTest(false);
}

TEST_F(SplashScreenTest, AZeroHeightLogoTakesAspectOneAndIsReportedOnce)
{
    // A height of 0 gives no usable width / height, so the aspect falls back to 1. The scaled box
    // of 240 x 160 then holds a 160 x 160 square, at x = 200 - 80 = 120 and y = 100 - 80 = 20. The
    // UV rectangle keeps its height of 0.
    Sprite& flat = MakeLogo(Rectf(0.0f, 0.0f, 32.0f, 0.0f), 32, 32);
    Splash().m_ShowEngineLogo = false;
    AddLogo(&flat, 2.0f);
    LogCapture capture;
    BeginSplashScreen();
    DrawAt(101.0);
    const std::vector<Quad> quads = Quads();
    ASSERT_EQ(2u, quads.size());
    // Scale 0.8 of the 300 x 200 box, fitted square.
    ExpectQuads({MakeQuad(kWhite, Rectf(0.0f, 0.0f, 1.0f, 0.0f), Rectf(120.0f, 20.0f, 160.0f, 160.0f))}, {quads[1]});
    // Another start asks the aspect again, without a second report.
    ResetSplashScreen();
    // The capture has been running since before the first start, so the count covers both starts
    // and the draw between them.
    BeginSplashScreen();
    EXPECT_EQ(1u, std::count_if(capture.lines.begin(), capture.lines.end(),
                                [](const LogCapture::Line& line)
                                { return line.text.find("zero height") != std::string::npos; }));
}

TEST_F(SplashScreenTest, AnUnresolvedLogoRunsItsStepWithNothingDrawn)
{
    Splash().m_ShowEngineLogo = false;
    // No object stands behind this ID, yet the entry still takes its place in the sequence. Its
    // 2.5 seconds are above the two-second minimum and are kept, so the step ends at 102.5.
    Splash().m_Logos.push_back(SplashScreenLogo{PPtr<Sprite>(-123456), 2.5f});
    BeginSplashScreen();
    DrawAt(101.0);
    EXPECT_EQ(1u, Quads().size()) << "the background only";
    g_Now = 102.49;
    UpdateSplashScreen();
    EXPECT_EQ(kSplashShowingLogos, GetSplashScreenState());
    g_Now = 102.5;
    UpdateSplashScreen();
    EXPECT_EQ(kSplashFadingOut, GetSplashScreenState());
}

// Without the engine logo in the built-in resources the listed logos still run.
class SplashScreenWithoutEngineLogoTest : public SplashScreenTest
{
protected:
    void SetUp() override
    {
        // The flag has to be cleared before the base set-up runs, since that is when the resource
        // file is written.
        withEngineLogo = false;
        SplashScreenTest::SetUp();
    }
};

TEST_F(SplashScreenWithoutEngineLogoTest, TheListedLogosAreShownAsIfTheEngineLogoWereOff)
{
    Sprite& logo = MakeLogo(Rectf(0.0f, 0.0f, 32.0f, 32.0f), 32, 32);
    AddLogo(&logo, 3.0f);
    // The setting is still on while the sprite is missing from the resources. The start logs the
    // failed load and goes on with the listed logo, whose three seconds end at 103.
    ASSERT_TRUE(Splash().GetShowEngineLogo());
    LogCapture capture;
    BeginSplashScreen();
    EXPECT_NE(std::string::npos,
              capture.Text().find("The resource CorvaSplash-cube.png could not be loaded from the resource file!"));
    EXPECT_EQ(kSplashShowingLogos, GetSplashScreenState());
    g_Now = 102.99;
    UpdateSplashScreen();
    EXPECT_EQ(kSplashShowingLogos, GetSplashScreenState()) << "the listed logo's three seconds";
    g_Now = 103.0;
    UpdateSplashScreen();
    EXPECT_EQ(kSplashFadingOut, GetSplashScreenState());
}
} // namespace
