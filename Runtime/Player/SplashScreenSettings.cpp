/*
 * Gives the splash screen settings their two starting states: zeroed by the constructor, and
 * usable defaults by Reset, which leaves the owner pointer alone.
 */
#include "Runtime/Player/SplashScreenSettings.h"

// Both show flags start false and the zooms, aspects and opacity start at 0; the defaults come in
// only when Reset runs.
SplashScreenSettings::SplashScreenSettings(PlayerSettings* owner)
    : m_Owner(owner), m_ShowSplashScreen(false), m_ShowEngineLogo(false), m_LogoStyle(), m_Animation(), m_DrawMode(),
      m_BackgroundAnimationZoom(0.0f), m_LogoAnimationZoom(0.0f), m_BackgroundLandscapeAspect(0.0f),
      m_BackgroundPortraitAspect(0.0f), m_OverlayOpacity(0.0f), m_BackgroundLandscapeUvs(), m_BackgroundPortraitUvs(),
      m_Logos(kMemDynamicArray), m_BackgroundColor()
{
}

void SplashScreenSettings::Reset()
{
    m_ShowSplashScreen = true;
    m_ShowEngineLogo = true;
    m_LogoStyle = static_cast<SplashScreenLogoStyle>(1);
    m_Animation = static_cast<SplashScreenAnimation>(1);
    m_DrawMode = static_cast<SplashScreenDrawMode>(0);
    m_BackgroundAnimationZoom = 1.0f;
    m_LogoAnimationZoom = 1.0f;
    m_BackgroundLandscapeAspect = 1.0f;
    m_BackgroundPortraitAspect = 1.0f;
    m_OverlayOpacity = 1.0f;
    m_BackgroundLandscapeUvs = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    m_BackgroundPortraitUvs = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    m_BackgroundLandscape = PPtr<Texture2D>();
    m_BackgroundPortrait = PPtr<Texture2D>();
    m_VirtualRealitySplashScreen = PPtr<Texture2D>();
    // Byte channels 35, 31 and 32 divided by 255, so red is about 0.137; alpha is 1.
    m_BackgroundColor = ColorRGBAf(35.0f / 255.0f, 31.0f / 255.0f, 32.0f / 255.0f, 1.0f);
    m_Logos.clear_dealloc();
}
