/*
 * Keeps the splash screen's options as plain members and passes them through one Transfer
 * template, whatever transfer object it is given. The values come from Reset or from a transfer,
 * and the getters and outside readers then see the same members. The enumerations go through
 * TransferEnum32 and the logo list through TransferAlignedVector. The owner pointer takes no part
 * in the transfer.
 */
#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rectf.h"
#include "Runtime/Core/PPtr.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Serialization/TransferHelpers.h"

#include <cstdint>

class PlayerSettings;

// The stored type name of texture references held untyped.
inline const char* const kTexture2DReferenceType = "PPtr<Texture2D>";

// The numbers belong to the splash drawing.
enum class SplashScreenAnimation : int32_t
{
};
// No enumerators are named, so a value is made by casting a number; Reset stores 1 here.
enum class SplashScreenLogoStyle : int32_t
{
};
// Reset stores 0 here, unlike the logo style and the animation.
enum class SplashScreenDrawMode : int32_t
{
};

// One element of m_Logos; its duration stays 0 until it is set or transferred.
struct SplashScreenLogo
{
    PPtr<Sprite> logo;
    float duration = 0.0f;

    static const char* GetTypeString() { return "SplashScreenLogo"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TRANSFER(logo);
        TRANSFER(duration);
        transfer.Align();
    }
};

// The start-up splash screen, embedded in the player settings. Its fields are
// transferred as direct children of the owner's record.
class SplashScreenSettings
{
public:
    // The owner is held as a raw pointer and is not deleted by this class.
    explicit SplashScreenSettings(PlayerSettings* owner);

    void Reset();

    bool GetShowSplashScreen() const { return m_ShowSplashScreen; }
    bool GetShowEngineLogo() const { return m_ShowEngineLogo; }
    float GetBackgroundLandscapeAspect() const { return m_BackgroundLandscapeAspect; }
    float GetBackgroundPortraitAspect() const { return m_BackgroundPortraitAspect; }
    float GetOverlayOpacity() const { return m_OverlayOpacity; }
    // The rectangle and texture getters return references into this object, so a later Reset or
    // Transfer shows through them and they must not outlive it.
    const Rectf& GetBackgroundLandscapeUvs() const { return m_BackgroundLandscapeUvs; }
    const Rectf& GetBackgroundPortraitUvs() const { return m_BackgroundPortraitUvs; }
    const PPtr<Texture2D>& GetBackgroundLandscape() const { return m_BackgroundLandscape; }
    const PPtr<Texture2D>& GetBackgroundPortrait() const { return m_BackgroundPortrait; }

    PlayerSettings* GetOwner() const { return m_Owner; }

    template <class TransferFunction> void Transfer(TransferFunction& transfer);

private:
    // The first word of the record.
    PlayerSettings* m_Owner;

public:
    // The splash drawing reads the logo style and the logos directly.
    bool m_ShowSplashScreen;
    bool m_ShowEngineLogo;
    SplashScreenLogoStyle m_LogoStyle;
    SplashScreenAnimation m_Animation;
    SplashScreenDrawMode m_DrawMode;
    float m_BackgroundAnimationZoom;
    float m_LogoAnimationZoom;
    float m_BackgroundLandscapeAspect;
    float m_BackgroundPortraitAspect;
    float m_OverlayOpacity;
    Rectf m_BackgroundLandscapeUvs;
    Rectf m_BackgroundPortraitUvs;
    dynamic_array<SplashScreenLogo> m_Logos;
    PPtr<Texture2D> m_BackgroundLandscape;
    PPtr<Texture2D> m_BackgroundPortrait;
    ColorRGBAf m_BackgroundColor;
    PPtr<Texture2D> m_VirtualRealitySplashScreen;
};

// An enumeration travels as a 32-bit integer.
template <class Enum, class TransferFunction>
void TransferEnum32(TransferFunction& transfer, Enum& value, const char* name)
{
    // The local starts from the current value, so a transfer that only reads it sends the right
    // number, and one that overwrites it has its result stored back below.
    int32_t stored = static_cast<int32_t>(value);
    transfer.Transfer(stored, name);
    value = static_cast<Enum>(stored);
}

// The order here is the order of the record, not of the members: the background colour goes first
// though it is declared near the end, and the animation goes before the logo style. The quoted
// names also differ from the member names, so renaming a member must leave its string alone.
template <class TransferFunction> void SplashScreenSettings::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_BackgroundColor, "m_SplashScreenBackgroundColor");
    transfer.Transfer(m_ShowSplashScreen, "m_ShowCorvaSplashScreen");
    transfer.Transfer(m_ShowEngineLogo, "m_ShowCorvaSplashLogo");
    // Comes after the two bools, so that the float that follows starts aligned.
    transfer.Align();
    transfer.Transfer(m_OverlayOpacity, "m_SplashScreenOverlayOpacity");
    TransferEnum32(transfer, m_Animation, "m_SplashScreenAnimation");
    TransferEnum32(transfer, m_LogoStyle, "m_SplashScreenLogoStyle");
    TransferEnum32(transfer, m_DrawMode, "m_SplashScreenDrawMode");
    transfer.Align();
    transfer.Transfer(m_BackgroundAnimationZoom, "m_SplashScreenBackgroundAnimationZoom");
    transfer.Transfer(m_LogoAnimationZoom, "m_SplashScreenLogoAnimationZoom");
    transfer.Transfer(m_BackgroundLandscapeAspect, "m_SplashScreenBackgroundLandscapeAspect");
    transfer.Transfer(m_BackgroundPortraitAspect, "m_SplashScreenBackgroundPortraitAspect");
    transfer.Transfer(m_BackgroundLandscapeUvs, "m_SplashScreenBackgroundLandscapeUvs");
    transfer.Transfer(m_BackgroundPortraitUvs, "m_SplashScreenBackgroundPortraitUvs");
    TransferAlignedVector(transfer, m_Logos, "m_SplashScreenLogos");
    transfer.Transfer(m_BackgroundLandscape, "m_SplashScreenBackgroundLandscape");
    transfer.Transfer(m_BackgroundPortrait, "m_SplashScreenBackgroundPortrait");
    transfer.Transfer(m_VirtualRealitySplashScreen, "m_VirtualRealitySplashScreen");
}
