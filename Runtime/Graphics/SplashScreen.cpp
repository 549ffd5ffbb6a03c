/*
 * Plays the splash sequence: the logos one after another, then a fade of the background, then
 * finished. Everything lives in one SplashState, which UpdateSplashScreen advances by comparing
 * the clock with the current step's start and duration. Drawing calls that update first, so the
 * sequence moves on as frames are drawn and also when IsSplashScreenFinished is polled.
 * SetupSplashLogo loads a step's texture, tint and timing into the state, and DrawFrame only reads
 * them. Settings are fetched again on each use, and without them nothing is drawn.
 */
#include "Runtime/Graphics/SplashScreen.h"

#include "Runtime/Camera/OrthoMatrices.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Core/PPtr.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/Core/Utilities/ReportLogEntryOnce.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/RenderTexture/RenderTargetClear.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Graphics/Texture/BuiltinTextures.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Platform/iOS/TimeSinceStartup.h"
#include "Runtime/Player/BuiltinResourceManager.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <algorithm>

namespace
{
// Lower limit for a logo's time on screen; shorter durations in the settings are raised to it both
// for the step and for the total.
constexpr double kMinimumLogoSeconds = 2.0;
constexpr double kFadeOutSeconds = 0.5;
constexpr float kLogoFadeSeconds = 0.8f;
constexpr float kZoomRate = 0.05f;
constexpr float kLogoScale = 0.8f;
constexpr float kEngineLogoScale = 1.0f;
// Height of the engine logo's band as a fraction of the shorter screen side. The 0.105 in
// DrawFrame is half of it and centres the band, so the two must change together.
constexpr float kEngineLogoBand = 0.21f;
constexpr float kOverlayThreshold = 0.5f;
constexpr float kVertexColorFactor = 0.5f;
constexpr uint32_t kSplashMaterialHideFlags = 61;
const char kEngineLogoName[] = "CorvaSplash-cube.png";
const char kSplashShaderName[] = "Hidden/Internal-GUITexture";

const ColorRGBAf kWhite(1.0f, 1.0f, 1.0f, 1.0f);
const ColorRGBAf kBlack(0.0f, 0.0f, 0.0f, 1.0f);

// The whole state of the sequence. Objects are held as PPtr and resolved at each use, so one that
// has gone away yields null instead of a dangling pointer. ResetSplashScreen restores these
// defaults by assigning a fresh value.
struct SplashState
{
    SplashScreenState state = kSplashNotStarted;
    // Start of the current step on the splash clock; resuming from a pause moves it forward.
    double stepStart = 0.0;
    double splashStart = 0.0;
    double stepDuration = 0.0;
    double pauseStart = 0.0;
    bool paused = false;
    float backgroundZoom = 0.0f;
    float logoZoom = 0.0f;
    PPtr<Sprite> engineLogo;
    float engineLogoAspect = 0.0f;
    // Sum of the listed logos' times after the minimum is applied. It paces the background zoom
    // and the engine logo shown below the others.
    float totalLogoTime = 0.0f;
    // True when the engine logo is wanted but not in the list: it then stays under the listed
    // logos instead of taking a step of its own.
    bool engineLogoBelow = false;
    int32_t logoIndex = 0;
    // Texture, aspect, tint and uv describe the logo of the current step; a null texture means the
    // step shows no logo.
    PPtr<Texture2D> texture;
    float aspect = 0.0f;
    ColorRGBAf tint;
    Rectf uv;
    PPtr<Material> material;
};

constinit SplashScreenClock s_Clock = nullptr;

SplashState& State()
{
    // Plain data for the whole run; made on first use.
    static SplashState state;
    return state;
}

double Now()
{
    // A clock that was set replaces the time since startup for all splash timing.
    return s_Clock != nullptr ? s_Clock() : GetTimeSinceStartup();
}

// Null without player settings: the splash screen is off then.
const SplashScreenSettings* Settings()
{
    const PlayerSettings* player = GetPlayerSettingsPtr();
    return player != nullptr ? &player->GetSplashScreenSettings() : nullptr;
}

int32_t LogoStyle(const SplashScreenSettings& settings)
{
    return static_cast<int32_t>(settings.m_LogoStyle);
}

// A rectangle without height would give an infinite aspect.
float SpriteAspect(const Sprite& sprite)
{
    const Rectf& rect = sprite.GetRect();
    if (rect.height == 0.0f)
    {
        ReportLogEntryOnce("A splash screen logo sprite has a rectangle of zero height; its aspect is taken as 1",
                           kLogModeWarning, sprite.GetInstanceID());
        return 1.0f;
    }
    return rect.width / rect.height;
}

Sprite* EngineLogo()
{
    return State().engineLogo.Resolve();
}

// Fills the step with the engine logo. The entry gives the duration when the logo is listed; a
// null entry means it is shown alone for the minimum time. The aspect was worked out in
// BeginSplashScreen, which therefore has to run first.
void SetupSplashEngineLogo(const SplashScreenLogo* entry)
{
    SplashState& s = State();
    const SplashScreenSettings* settings = Settings();
    Sprite* logo = EngineLogo();
    s.stepDuration = std::max(entry != nullptr ? double(entry->duration) : 0.0, kMinimumLogoSeconds);
    s.aspect = s.engineLogoAspect;
    s.texture = logo != nullptr ? logo->GetRenderData().texture : PPtr<Texture2D>();
    s.tint = settings != nullptr && LogoStyle(*settings) != 0 ? kWhite : kBlack;
    s.uv = logo != nullptr ? GetSpriteTextureUVRect(*logo) : Rectf(0.0f, 0.0f, 1.0f, 1.0f);
}

// Returns false only when there is no entry at index, which is how UpdateSplashScreen learns that
// the logos are over. An entry whose sprite is missing still returns true and takes up its time
// with no logo drawn.
bool SetupSplashLogo(int32_t index)
{
    SplashState& s = State();
    const SplashScreenSettings* settings = Settings();
    if (settings == nullptr || index < 0 || size_t(index) >= settings->m_Logos.size())
    {
        s.texture = PPtr<Texture2D>();
        return false;
    }
    const SplashScreenLogo& entry = settings->m_Logos[size_t(index)];
    Sprite* sprite = entry.logo.Resolve();
    Sprite* engineLogo = EngineLogo();
    // The engine logo in the list gets its style-dependent tint rather than plain white.
    if (sprite != nullptr && sprite == engineLogo)
    {
        SetupSplashEngineLogo(&entry);
        return true;
    }
    if (sprite != nullptr)
    {
        s.aspect = SpriteAspect(*sprite);
        s.texture = sprite->GetRenderData().texture;
        s.tint = kWhite;
        s.uv = GetSpriteTextureUVRect(*sprite);
    }
    else
        s.texture = PPtr<Texture2D>();
    s.stepDuration = std::max(double(entry.duration), kMinimumLogoSeconds);
    return true;
}

// Made on first use from the script mapper's splash shader; null (reported
// once) while there is no such shader to draw with.
Material* SplashMaterial()
{
    SplashState& s = State();
    // The reference can stop resolving once the material is destroyed, and a new one is then made.
    if (Material* material = s.material.Resolve())
        return material;
    ScriptMapper* mapper = GetScriptMapper();
    Shader* shader = mapper != nullptr ? mapper->FindShader(core::string(kSplashShaderName)) : nullptr;
    if (shader == nullptr)
    {
        ReportLogEntryOnce("The splash screen cannot draw: the shader Hidden/Internal-GUITexture was not found",
                           kLogModeError, 0);
        return nullptr;
    }
    Material* material = Material::CreateMaterial(*shader, kSplashMaterialHideFlags);
    s.material = PPtr<Material>(material);
    return material;
}

// Draws one textured rectangle in the current matrices, in pixels when called under
// LoadPixelMatrix. Vertices run bottom-left, top-left, top-right, bottom-right, each preceded by
// its texture coordinate, since the device attaches the last coordinate set to the next vertex.
void DrawSplashQuad(const Rectf& rect, Texture* texture, const ColorRGBAf& color, const Rectf& uv)
{
    GfxDevice* device = GetGfxDevice();
    Material* material = SplashMaterial();
    if (device == nullptr || material == nullptr)
        return;
    static const FastPropertyName kMainTex = []
    {
        FastPropertyName name;
        name.Init("_MainTex");
        return name;
    }();
    material->SetTexture(kMainTex, texture);
    Shader* shader = material->GetShader();
    const int subShader = shader != nullptr ? shader->GetActiveSubShaderIndex() : 0;
    // The texture must be set before this call, which applies the pass; the returned channel mask
    // tells ImmediateBegin which vertex data the shader takes.
    const int32_t channels = material->SetPass(0, GetGlobalShaderPassContext(), subShader);
    device->ImmediateBegin(kPrimitiveQuads, uint32_t(channels));
    device->ImmediateColor(color.r * kVertexColorFactor, color.g * kVertexColorFactor, color.b * kVertexColorFactor,
                           color.a * kVertexColorFactor);
    device->ImmediateTexCoordAll(uv.x, uv.y, 0.0f);
    device->ImmediateVertex(rect.x, rect.y, 0.0f);
    device->ImmediateTexCoordAll(uv.x, uv.y + uv.height, 0.0f);
    device->ImmediateVertex(rect.x, rect.y + rect.height, 0.0f);
    device->ImmediateTexCoordAll(uv.x + uv.width, uv.y + uv.height, 0.0f);
    device->ImmediateVertex(rect.x + rect.width, rect.y + rect.height, 0.0f);
    device->ImmediateTexCoordAll(uv.x + uv.width, uv.y, 0.0f);
    device->ImmediateVertex(rect.x + rect.width, rect.y, 0.0f);
    device->ImmediateEnd();
}

// Draws a logo fitted into area with its aspect kept. The time span from start to end drives both
// the fade and the zoom, and outside it nothing is drawn.
void DrawSplashLogo(const Rectf& area, Texture* texture, const Rectf& uv, bool zoom, bool anchorBottom,
                    ColorRGBAf color, float aspect, float scale, float now, float start, float end)
{
    if (texture == nullptr)
        return;
    // The nearer end of the span decides: 0.4 seconds after the start or before the end gives 0.4
    // / 0.8 = 0.5.
    const float alpha = std::clamp(std::min(now - start, end - now) / kLogoFadeSeconds, 0.0f, 1.0f);
    if (alpha <= 0.0f)
        return;
    color.a = alpha;
    // The logo grows to its full scale as the end nears. With logoZoom 0.6 and 2 seconds left, z
    // is 1 / (1 + 2 × 0.6 × 0.05), about 0.943; at the end it is 1.
    const float z = zoom ? 1.0f / (1.0f + (end - now) * State().logoZoom * kZoomRate) : 1.0f;
    const float s = z * scale;
    const float width = s * area.width;
    const float height = s * area.height;
    const float x0 = area.x + (area.width - width) * 0.5f;
    const float y0 = anchorBottom ? area.y : area.y + (area.height - height) * 0.5f;
    float fittedWidth = width;
    float fittedHeight = height;
    // Height limits a logo narrower than the area, otherwise width does. In a scaled area of 400 ×
    // 200, aspect 1 gives 200 × 200 and aspect 4 gives 400 × 100, centred in either case.
    if (height * aspect < width)
        fittedWidth = height * aspect;
    else
        fittedHeight = width / aspect;
    DrawSplashQuad(
        Rectf(x0 + (width - fittedWidth) * 0.5f, y0 + (height - fittedHeight) * 0.5f, fittedWidth, fittedHeight),
        texture, color, uv);
}

// The portrait image is only an alternative to the landscape one: without a landscape image the
// result is null even if a portrait one is set. A square screen uses landscape.
Texture2D* BackgroundTexture(const SplashScreenSettings& settings, const Rectf& screen)
{
    Texture2D* landscape = settings.m_BackgroundLandscape.Resolve();
    if (landscape == nullptr)
        return nullptr;
    Texture2D* portrait = settings.m_BackgroundPortrait.Resolve();
    return portrait != nullptr && screen.width < screen.height ? portrait : landscape;
}

void DrawFrame(const SplashScreenSettings& settings)
{
    SplashState& s = State();
    const double now = Now();
    ColorRGBAf color = GetSplashBackgroundColor();
    if (s.state == kSplashFadingOut && !s.paused)
    {
        // The factor 2 maps the half-second fade to 0..1, and the cubic eases both ends. At 0.125
        // seconds f is 0.25 and alpha 1 - 0.15625 = 0.84375; at 0.25 seconds it is 0.5.
        const float f = std::clamp(2.0f * float(std::min(now - s.stepStart, kFadeOutSeconds)), 0.0f, 1.0f);
        color.a = 1.0f - (3.0f * f * f - 2.0f * f * f * f);
    }
    const ScreenManager& screenManager = GetScreenManager();
    const float width = float(screenManager.GetWidth());
    const float height = float(screenManager.GetHeight());
    const Rectf screen(0.0f, 0.0f, width, height);
    if (Texture2D* background = BackgroundTexture(settings, screen))
    {
        const float k = s.backgroundZoom * kZoomRate;
        const float total = s.totalLogoTime;
        const float since = float(now - s.splashStart);
        // Shrinking the sampled area magnifies the image. z starts at 1 and reaches 1 / (1 + k ×
        // total) when the logos end: with backgroundZoom 0.2 and a total of 4 seconds, k is 0.01
        // and z falls to about 0.962.
        const float z = (1.0f + k * (total - since)) / (1.0f + k * total);
        Rectf uv = GetSplashBackgroundUVRect(screen);
        // The rectangle is scaled about its centre, so the image zooms in place instead of
        // drifting to a corner.
        const float centerX = uv.x + uv.width * 0.5f;
        const float centerY = uv.y + uv.height * 0.5f;
        uv.width *= z;
        uv.height *= z;
        uv.x = centerX - uv.width * 0.5f;
        uv.y = centerY - uv.height * 0.5f;
        DrawSplashQuad(screen, background, color, uv);
    }
    else
        DrawSplashQuad(screen, builtintex::GetWhiteTexture(), color, Rectf(0.0f, 0.0f, 1.0f, 1.0f));

    // During the fade only the background is drawn; the last logo has already reached zero alpha
    // by its own fade.
    if (s.state != kSplashShowingLogos)
        return;
    const float m = std::min(width, height);
    // A centred box halfway between the full screen and its inner square. At 1920 × 1080, m is
    // 1080 and the box is 1500 × 1080 starting at x = 210.
    const Rectf box((width - m) * 0.25f, (height - m) * 0.25f, (width + m) * 0.5f, (height + m) * 0.5f);
    const float nowF = float(now);
    const float stepStart = float(s.stepStart);
    const float stepEnd = float(s.stepStart + s.stepDuration);
    Texture2D* current = s.texture.Resolve();
    Sprite* engineLogo = EngineLogo();
    if (s.engineLogoBelow)
    {
        // Listed logos use the upper half of the screen and rest on its lower edge, which leaves
        // the space below for the engine logo.
        DrawSplashLogo(Rectf(box.x, height * 0.5f, box.width, height * 0.5f), current, s.uv, true, true, s.tint,
                       s.aspect, kLogoScale, nowF, stepStart, stepEnd);
        if (engineLogo == nullptr)
            return;
        const ColorRGBAf engineTint = LogoStyle(settings) != 0 ? kWhite : kBlack;
        // The band is centred at 0.275 of the box height: at 1920 × 1080 it runs from y = 183.6 to
        // 410.4. Its time span is the whole sequence, so the engine logo fades in once and out
        // once while the logos above it change.
        DrawSplashLogo(Rectf(box.x, box.y + 0.275f * box.height - 0.105f * m, box.width, kEngineLogoBand * m),
                       engineLogo->GetRenderData().texture.Resolve(), GetSpriteTextureUVRect(*engineLogo), false, false,
                       engineTint, s.engineLogoAspect, kEngineLogoScale, nowF, float(s.splashStart),
                       float(s.splashStart + s.totalLogoTime));
        return;
    }
    // Compares textures rather than sprites, so another sprite cut from the engine logo's texture
    // is laid out the same way.
    const bool isEngineLogo = engineLogo != nullptr && current != nullptr &&
                              engineLogo->GetRenderData().texture.GetInstanceID() == current->GetInstanceID();
    const Rectf area =
        isEngineLogo ? Rectf(box.x, box.y + box.height * 0.5f - 0.105f * m, box.width, kEngineLogoBand * m) : box;
    DrawSplashLogo(area, current, s.uv, true, false, s.tint, s.aspect, isEngineLogo ? kEngineLogoScale : kLogoScale,
                   nowF, stepStart, stepEnd);
}

void CleanupSplashScreen(void*)
{
    ResetSplashScreen();
}

RegisterRuntimeInitializeAndCleanup s_SplashScreenCleanup(nullptr, &CleanupSplashScreen);
} // namespace

bool IsSplashScreenEnabled()
{
    const SplashScreenSettings* settings = Settings();
    return settings != nullptr && settings->GetShowSplashScreen();
}

// Starts or restarts the sequence from the first logo, taking the animation and the logo layout
// from the current settings. UpdateSplashScreen calls it by itself when nothing has started yet.
void BeginSplashScreen()
{
    SplashState& s = State();
    const double now = Now();
    s.state = kSplashShowingLogos;
    s.stepStart = now;
    s.splashStart = now;
    s.stepDuration = 0.0;
    s.logoIndex = 0;
    s.texture = PPtr<Texture2D>();
    const SplashScreenSettings* settings = Settings();
    s.backgroundZoom = 0.0f;
    s.logoZoom = 0.0f;
    if (settings != nullptr)
    {
        // Style 2 takes both zooms from the settings, style 1 uses the fixed pair below, and any
        // other value leaves them at 0, which keeps the images still.
        const int32_t animation = static_cast<int32_t>(settings->m_Animation);
        if (animation == 2)
        {
            s.backgroundZoom = settings->m_BackgroundAnimationZoom;
            s.logoZoom = settings->m_LogoAnimationZoom;
        }
        else if (animation == 1)
        {
            s.backgroundZoom = 0.2f;
            s.logoZoom = 0.6f;
        }
    }

    // A missing engine logo is reported by the lookup; the listed logos
    // still run, as if the engine logo were not wanted.
    BuiltinResourceManager* builtins = GetBuiltinResourceManager();
    Object* found = builtins != nullptr ? builtins->GetResource(&TypeRecords::Sprite, kEngineLogoName) : nullptr;
    Sprite* engineLogo = static_cast<Sprite*>(found);
    s.engineLogo = PPtr<Sprite>(engineLogo);
    s.engineLogoAspect = engineLogo != nullptr ? SpriteAspect(*engineLogo) : 0.0f;

    float total = 0.0f;
    bool listed = false;
    if (settings != nullptr)
        for (const SplashScreenLogo& entry : settings->m_Logos)
        {
            // Applies the same minimum as SetupSplashLogo, so that the total matches the steps:
            // durations of 1 and 3 seconds count as 2 + 3 = 5.
            total += std::max(entry.duration, float(kMinimumLogoSeconds));
            // The instance ID test avoids resolving an empty reference.
            if (engineLogo != nullptr && entry.logo.GetInstanceID() != 0 && entry.logo.Resolve() == engineLogo)
                listed = true;
        }
    // An empty list still gives 2 seconds, the time the engine logo gets when shown alone.
    s.totalLogoTime = std::max(total, float(kMinimumLogoSeconds));
    const bool wanted = engineLogo != nullptr && settings != nullptr && settings->GetShowEngineLogo();
    s.engineLogoBelow = wanted && !listed;

    // With an empty list there is nothing to stand below, so the engine logo becomes the only
    // step. If it is not wanted either, stepDuration stays 0 and the next update goes straight to
    // the fade.
    if (!SetupSplashLogo(0) && wanted)
    {
        s.engineLogoBelow = false;
        SetupSplashEngineLogo(nullptr);
    }
}

// Moves on by at most one step per call, and only once the current step's time is over. A paused
// sequence does not move at all.
void UpdateSplashScreen()
{
    SplashState& s = State();
    if (s.paused)
        return;
    if (s.state == kSplashNotStarted)
        BeginSplashScreen();
    if (s.state == kSplashFinished)
        return;
    const double now = Now();
    const float elapsed = float(now - s.stepStart);
    if (elapsed < s.stepDuration)
        return;
    if (s.state == kSplashShowingLogos)
    {
        ++s.logoIndex;
        if (!SetupSplashLogo(s.logoIndex))
        {
            s.state = kSplashFadingOut;
            s.stepDuration = kFadeOutSeconds;
        }
    }
    else if (s.state == kSplashFadingOut)
        s.state = kSplashFinished;
    // The next step counts from now, not from the planned end of the last one, so a long frame
    // never cuts into the next logo's time.
    s.stepStart = now;
}

// Not a plain query: once started, it advances the sequence before answering. Before the start it
// changes nothing and reports finished only if the splash screen is disabled.
bool IsSplashScreenFinished()
{
    if (State().state != kSplashNotStarted)
    {
        UpdateSplashScreen();
        return State().state == kSplashFinished;
    }
    return !IsSplashScreenEnabled();
}

bool IsSplashScreenFadingOut()
{
    const SplashScreenState state = State().state;
    // Finished counts as well, so a caller waiting for the fade to begin cannot miss it between
    // two polls.
    return state == kSplashFadingOut || state == kSplashFinished;
}

// Drops the remaining logos and starts the fade now, whatever the state was.
void BeginSplashScreenFadeOut()
{
    SplashState& s = State();
    s.state = kSplashFadingOut;
    s.stepDuration = kFadeOutSeconds;
    s.stepStart = Now();
}

void PauseSplashScreen(bool pause)
{
    // Only a change counts: a second pause would lose the time already held,
    // a resume without a pause would shift the step by a stale start.
    SplashState& s = State();
    if (pause == s.paused)
        return;
    const double now = Now();
    if (pause)
        s.pauseStart = now;
    else
        s.stepStart += now - s.pauseStart;
    s.paused = pause;
}

// Advances and draws one frame of the sequence. It can be called inside a device frame or outside
// one; it opens and closes a frame only when none is open, leaving the caller's frame alone.
void DrawSplashScreen(bool clear)
{
    UpdateSplashScreen();
    GfxDevice* device = GetGfxDevice();
    const SplashScreenSettings* settings = Settings();
    if (device == nullptr || settings == nullptr)
        return;
    // Handling the invalid device state takes the place of this frame's drawing.
    if (!device->IsValidState())
    {
        device->HandleInvalidState();
        return;
    }
    const bool insideFrame = device->IsInsideFrame();
    if (!insideFrame)
        device->BeginFrame();
    if (clear)
        ClearRenderTarget(kClearAll, settings->m_BackgroundColor, 1.0f, 0, GetGlobalShaderPassContext());
    {
        // The inner braces end the life of the saved matrices before EndFrame.
        DeviceMVPMatricesState saved;
        LoadPixelMatrix(0);
        // The update at the top may just have ended the sequence, in which case only the clear
        // remains.
        if (State().state != kSplashFinished)
            DrawFrame(*settings);
    }
    if (!insideFrame)
        device->EndFrame();
}

void DrawSplashScreenOverlay()
{
    // Clears only before the fade; during it the target keeps what was rendered earlier, which
    // shows through as the background's alpha falls. The comparison depends on the order of the
    // enum's values.
    if (!IsSplashScreenFinished())
        DrawSplashScreen(State().state < kSplashFadingOut);
}

SplashScreenState GetSplashScreenState()
{
    return State().state;
}

void SetSplashScreenClock(SplashScreenClock clock)
{
    s_Clock = clock;
}

// Returns to the not-started state and destroys the splash material. The clock is kept outside
// SplashState and stays as it was set.
void ResetSplashScreen()
{
    SplashState& s = State();
    // Looked up without loading: after the engine's teardown it is gone.
    const ObjectTable* table = GetObjectTable();
    if (Object* material = table != nullptr ? table->Find(s.material.GetInstanceID()) : nullptr)
        DestroySingleObject(material);
    s = SplashState();
}

Texture2D* GetSplashBackgroundTexture(const Rectf& screen)
{
    const SplashScreenSettings* settings = Settings();
    return settings != nullptr ? BackgroundTexture(*settings, screen) : nullptr;
}

// The colour the background quad is multiplied by: white when there is an image, leaving it
// untinted, otherwise the settings' colour pushed towards contrast with the logos.
ColorRGBAf GetSplashBackgroundColor()
{
    const SplashScreenSettings* settings = Settings();
    if (settings == nullptr)
        return kBlack;
    ColorRGBAf color = settings->m_BackgroundColor;
    const ScreenManager& screen = GetScreenManager();
    if (BackgroundTexture(*settings, Rectf(0.0f, 0.0f, float(screen.GetWidth()), float(screen.GetHeight()))))
        return kWhite;
    const float overlay = settings->GetOverlayOpacity();
    if (overlay <= 0.0f)
        return color;
    if (LogoStyle(*settings) == 1)
    {
        const float top = std::max(color.r, std::max(color.g, color.b));
        if (top > kOverlayThreshold)
        {
            // Blends towards black until the brightest channel is at 0.5, at full overlay. For
            // 0.8, t = 1 - 0.5 / 0.8 = 0.375 and the channel becomes 0.8 × 0.625 = 0.5. A top of
            // 0.5 or less never gets here, so there is no division by zero.
            const float t = (1.0f - kOverlayThreshold / top) * overlay;
            color =
                ColorRGBAf(color.r * (1.0f - t), color.g * (1.0f - t), color.b * (1.0f - t), t + color.a * (1.0f - t));
        }
    }
    else
    {
        const float bottom = std::min(color.r, std::min(color.g, color.b));
        if (bottom < kOverlayThreshold)
        {
            // The mirror case blends towards white until the darkest channel is at 0.5. For 0.2, t
            // = 1 - 0.5 / 0.8 = 0.375 and the channel becomes 0.375 + 0.2 × 0.625 = 0.5.
            const float t = (1.0f - kOverlayThreshold / (1.0f - bottom)) * overlay;
            color = ColorRGBAf(t + color.r * (1.0f - t), t + color.g * (1.0f - t), t + color.b * (1.0f - t),
                               t + color.a * (1.0f - t));
        }
    }
    return color;
}

// Crops the image to fill the screen without distortion, instead of leaving bars.
Rectf GetSplashBackgroundUVRect(const Rectf& screen)
{
    const SplashScreenSettings* settings = Settings();
    if (settings == nullptr)
        return Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    // The same portrait test as in BackgroundTexture; they have to agree, or the crop would be
    // computed for the other image.
    const bool portrait = settings->m_BackgroundPortrait.Resolve() != nullptr && screen.width < screen.height;
    const float aspect = portrait ? settings->GetBackgroundPortraitAspect() : settings->GetBackgroundLandscapeAspect();
    const float w = screen.width;
    const float h = screen.height;
    float su = 1.0f;
    float sv = 1.0f;
    // On a screen wider than the image, the top and bottom are cut: aspect 1.5 on 2000 × 1000
    // samples 1500 / 2000 = 0.75 of the height. Otherwise the sides are cut: on 1000 × 1000 about
    // 0.667 of the width remains.
    if (aspect * h < w)
        sv = aspect * h / w;
    else
        su = w / (aspect * h);
    const Rectf& base = portrait ? settings->GetBackgroundPortraitUvs() : settings->GetBackgroundLandscapeUvs();
    // The visible part is centred within the settings' own rectangle, which need not cover the
    // whole texture.
    return Rectf(base.x + (base.width - su * base.width) * 0.5f, base.y + (base.height - sv * base.height) * 0.5f,
                 su * base.width, sv * base.height);
}

Rectf GetSpriteTextureUVRect(const Sprite& sprite)
{
    const Rectf& rect = sprite.GetRenderData().textureRect;
    const Texture2D* texture = sprite.GetRenderData().texture.Resolve();
    const int32_t width = texture != nullptr ? texture->GetDataWidth() : 0;
    const int32_t height = texture != nullptr ? texture->GetDataHeight() : 0;
    // Without a sized texture there is nothing to divide by; nothing is drawn then.
    if (width <= 0 || height <= 0)
        return Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    // Turns texels into 0..1 coordinates: x = 64 in a texture 256 wide becomes 0.25.
    return Rectf(rect.x / float(width), rect.y / float(height), rect.width / float(width), rect.height / float(height));
}
