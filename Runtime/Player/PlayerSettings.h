/*
 * Holds the build-time choices for the player as plain fields and defines how they are stored. One
 * Transfer template walks the fields in a fixed sequence for whichever transfer object it is
 * given, and nested records such as the aspect ratios and device settings supply their own
 * Transfer. That sequence, the names and the Align calls make up the stored form, while the order
 * of the members in the class does not. A new stored field therefore needs a member, a default in
 * Reset and a place in Transfer.
 */
#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/GameManager.h"
#include "Runtime/Core/Hashing/GUID.h"
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Core/PPtr.h"
#include "Runtime/Player/SplashScreenSettings.h"
#include "Runtime/Serialization/TransferHelpers.h"
#include "Runtime/Serialization/TransferObject.h"

#include <cstdint>

// The input source of the Windows Store player; carried, not read here.
enum class MetroInputSource : int32_t
{
};

// The supported aspect ratios. Held with "Others" first, transferred with it last.
struct AspectRatios
{
    // First in memory but last in the stored form, so the order of these members says nothing
    // about the order of the data.
    bool others = true;
    bool ratio4x3 = true;
    bool ratio5x4 = true;
    bool ratio16x10 = true;
    bool ratio16x9 = true;

    static const char* GetTypeString() { return "AspectRatios"; }
    // True to the members: all five are bools. A member that refers to an object would make this
    // constant wrong.
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // Names such as "4:3" cannot be C++ identifiers, so they are passed as strings instead of
        // through TRANSFER, which uses the field's own name.
        transfer.Transfer(ratio4x3, "4:3");
        transfer.Transfer(ratio5x4, "5:4");
        transfer.Transfer(ratio16x10, "16:10");
        transfer.Transfer(ratio16x9, "16:9");
        transfer.Transfer(others, "Others");
        // Closes the run of five bools before whatever the enclosing record transfers next.
        transfer.Align();
    }
};

// The virtual-reality device records. The two "Google" records share their
// type name but not their second field.
struct VRDeviceNone
{
    static const char* GetTypeString() { return "DeviceNone"; }
    static constexpr bool kMightContainPPtr = false;
    // Transfers no fields, yet VRSettings still transfers it under the name "none", so the entry
    // keeps its place in the record.
    template <class TransferFunction> void Transfer(TransferFunction&) {}
};

struct VRCardboard
{
    int32_t depthFormat = 0;
    bool enableTransitionView = false;

    static const char* GetTypeString() { return "Google"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TRANSFER(depthFormat);
        // Comes before the bool here but after it in VRDaydream. VRSettings aligns again after
        // each record, which closes the bool that follows.
        transfer.Align();
        TRANSFER(enableTransitionView);
    }
};

struct VRDaydream
{
    int32_t depthFormat = 0;
    bool useSustainedPerformanceMode = false;

    static const char* GetTypeString() { return "Google"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TRANSFER(depthFormat);
        TRANSFER(useSustainedPerformanceMode);
        transfer.Align();
    }
};

struct VRHoloLens
{
    // Starts at 1, unlike the depth format of the other two devices, which starts at 0.
    int32_t depthFormat = 1;

    static const char* GetTypeString() { return "HoloLens"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction> void Transfer(TransferFunction& transfer) { TRANSFER(depthFormat); }
};

// Groups one record per device, each with its own defaults, so a value-initialized VRSettings is
// the complete default set that Reset assigns.
struct VRSettings
{
    VRDeviceNone none;
    VRCardboard cardboard;
    VRDaydream daydream;
    VRHoloLens hololens;

    static const char* GetTypeString() { return "VRSettings"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // The order none, cardboard, daydream, hololens is part of the stored form. Each record is
        // followed by an Align because cardboard ends in a bool without one of its own.
        TRANSFER(none);
        transfer.Align();
        TRANSFER(cardboard);
        transfer.Align();
        TRANSFER(daydream);
        transfer.Align();
        TRANSFER(hololens);
        transfer.Align();
    }
};

// The settings chosen for the built player. Other parts read the fields
// directly; the fields of other targets are carried and never read here.
class PlayerSettings : public GlobalGameManager
{
    CORVA_DECLARE_OBJECT_CLASS(PlayerSettings, GlobalGameManager)

public:
    PlayerSettings(MemLabel label, ObjectCreationMode mode);
    ~PlayerSettings() override;

    // Leaves the product's identity alone: its GUID, names and cloud identifiers.
    void Reset() override;
    // Repairs what a file may hold out of range: the colour space and the
    // number of stack-trace settings.
    void CheckConsistency() override;
    // Installs the default cursor after modes 1 and 2 when a graphics device
    // exists, and hands the stack-trace settings to the log system.
    void AfterLoad(int32_t mode) override;

    CORVA_DECLARE_OBJECT_SERIALIZE()

public:
    // Orientations 0 to 3: portrait, portrait upside down, landscape right,
    // landscape left. Any other is reported and answered false.
    bool GetAutorotationAllowed(int32_t orientation) const;

    // 0 gamma, 1 linear.
    int32_t GetActiveColorSpace() const { return m_ActiveColorSpace; }
    // Stores the value as given, without a range check; pass 0 or 1. The clamp is applied in
    // CheckConsistency, not here.
    void SetActiveColorSpace(int32_t colorSpace) { m_ActiveColorSpace = colorSpace; }

    // One stack-trace setting per log type, indexed by the log type.
    dynamic_array<int32_t>& GetStackTraceTypes() { return m_StackTraceTypes; }

    SplashScreenSettings& GetSplashScreenSettings() { return m_SplashScreen; }
    const SplashScreenSettings& GetSplashScreenSettings() const { return m_SplashScreen; }

    // Installs "defaultCursor" with its hotspot when it resolves to a texture.
    void InstallDefaultCursor();

    // The serialized fields in the record's declaration order; the transfer has its own.
    GUID productGUID;
    core::string cloudProjectId;
    // This bool and most plain fields below have no initializer; they rely on the Reset call in
    // the constructor. A field added without a line in Reset would start with an indeterminate
    // value.
    bool cloudEnabled;
    core::string projectName;
    core::string organizationId;
    core::string companyName;
    core::string productName;

private:
    // Constructed with a pointer to this object, so it is tied to the settings that contain it.
    // Other code reaches it through the two accessors.
    SplashScreenSettings m_SplashScreen;

public:
    // Typed as a reference to any object, though Transfer labels it as a texture reference; code
    // that resolves it has to check the type.
    PPtr<Object> m_HolographicTrackingLossScreen;
    // InstallDefaultCursor resolves this and accepts only a Texture2D.
    PPtr<Object> defaultCursor;
    Vector2f cursorHotspot;
    bool AndroidProfiler;
    int32_t defaultScreenOrientation;
    int32_t targetDevice;
    bool useOnDemandResources;
    int32_t accelerometerFrequency;
    int32_t defaultScreenWidth;
    int32_t defaultScreenHeight;
    int32_t defaultScreenWidthWeb;
    int32_t defaultScreenHeightWeb;
    int32_t displayResolutionDialog;
    AspectRatios m_SupportedAspectRatios;
    int32_t m_StereoRenderingPath;
    // Reachable directly as well as through the accessors; between a transfer and CheckConsistency
    // it may hold a value other than 0 or 1.
    int32_t m_ActiveColorSpace;
    bool m_MTRendering;
    bool m_MobileMTRendering;
    // Indexed by log type. It may have another length straight after a transfer, so use the
    // smaller of its size and kStackTraceLogTypeCount until CheckConsistency has run, as AfterLoad
    // does.
    dynamic_array<int32_t> m_StackTraceTypes;
    int32_t androidShowActivityIndicatorOnLoading;
    int32_t iosShowActivityIndicatorOnLoading;
    int32_t tizenShowActivityIndicatorOnLoading;
    int32_t iosAppInBackgroundBehavior;
    bool iosAllowHTTPDownload;
    // These four flags stand in the order of orientations 0 to 3 in GetAutorotationAllowed, which
    // picks them by name, so moving them would not change its answers.
    bool allowedAutorotateToPortrait;
    bool allowedAutorotateToPortraitUpsideDown;
    bool allowedAutorotateToLandscapeRight;
    bool allowedAutorotateToLandscapeLeft;
    bool useOSAutorotation;
    // Whether the interface animates its turns. Not in the stored form: on
    // unless the player is told otherwise.
    bool useAnimatedAutorotation = true;
    bool use32BitDisplayBuffer;
    bool disableDepthAndStencilBuffers;
    bool defaultIsFullScreen;
    bool defaultIsNativeResolution;
    bool runInBackground;
    bool captureSingleScreen;
    bool muteOtherAudioSources;
    bool prepareIOSForRecording;
    bool forceIOSSpeakersWhenRecording;
    bool submitAnalytics;
    bool usePlayerLog;
    bool bakeCollisionMeshes;
    bool visibleInBackground;
    bool allowFullscreenSwitch;
    // Nonzero after each transfer, since Transfer puts 1 in place of 0. The two Direct3D modes
    // below get no such treatment.
    int32_t macFullscreenMode;
    int32_t d3d9FullscreenMode;
    int32_t d3d11FullscreenMode;
    bool forceSingleInstance;
    bool resizableWindow;
    bool gpuSkinning;
    bool graphicsJobs;
    int32_t graphicsJobMode;
    bool xboxPIXTextureCapture;
    bool xboxEnableAvatar;
    bool xboxEnableKinect;
    bool xboxEnableKinectAutoTracking;
    bool xboxEnableFitness;
    uint32_t xboxSpeechDB;
    bool xboxEnableHeadOrientation;
    bool xboxEnableGuest;
    bool xboxEnablePIXSampling;
    bool useMacAppStoreValidation;
    core::string macAppStoreCategory;
    bool n3dsDisableStereoscopicView;
    bool n3dsEnableSharedListOpt;
    bool n3dsEnableVSync;
    bool ignoreAlphaClear;
    int32_t xboxOneResolution;
    int32_t xboxOneMonoLoggingLevel;
    int32_t xboxOneLoggingLevel;
    bool xboxOneDisableEsram;
    int32_t videoMemoryForVertexBuffers;
    int32_t psp2PowerMode;
    bool psp2AcquireBGM;
    int32_t wiiUTVResolution;
    int32_t wiiUGamePadMSAA;
    bool wiiUSupportsNunchuk;
    bool wiiUSupportsClassicController;
    bool wiiUSupportsBalanceBoard;
    bool wiiUSupportsMotionPlus;
    bool wiiUSupportsProController;
    bool wiiUAllowScreenCapture;
    int32_t wiiUControllerCount;
    core::string bundleVersion;
    dynamic_array<PPtr<Object>> preloadedAssets;
    // Its type has no named values; it is stored as a 32-bit number and reset to 0.
    MetroInputSource metroInputSource;
    bool m_HolographicPauseOnTrackingLoss;
    bool xboxOneDisableKinectGpuReservation;
    bool xboxOneEnable7thCore;
    VRSettings vrSettings;
    bool protectGraphicsMemory;
    bool useHDRDisplay;
    bool enableNativePlatformBackendsForNewInputSystem;
    bool disableOldInputManagerSupport;
    int32_t targetPixelDensity;
    int32_t resolutionScalingMode;
};

// Defined in the header because it is a template over the transfer object. The same lines serve
// reading and writing, so moving, renaming or dropping one changes both sides together, and data
// stored earlier would no longer match. Fields whose names changed are covered by the pairs
// registered in the source file.
template <class TransferFunction> void PlayerSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Set after the base class has transferred its part and before the first field of this class,
    // so 12 describes this class's record.
    transfer.SetVersion(12);
    TRANSFER(productGUID);
    TRANSFER(AndroidProfiler);
    // A single bool is followed by a 32-bit field, so the stream is aligned in between. The same
    // pattern recurs below wherever bools give way to wider fields.
    transfer.Align();
    TRANSFER(defaultScreenOrientation);
    TRANSFER(targetDevice);
    TRANSFER(useOnDemandResources);
    transfer.Align();
    TRANSFER(accelerometerFrequency);
    // Follows a 32-bit field rather than a bool, but is still a step in the fixed sequence.
    transfer.Align();
    TRANSFER(companyName);
    TRANSFER(productName);
    // The member is a PPtr<Object>, so the type string is given by hand; TRANSFER would describe
    // it by its declared type.
    transfer.TransferWithTypeString(defaultCursor, "defaultCursor", kTexture2DReferenceType, kNoTransferMetaFlags);
    TRANSFER(cursorHotspot);
    // Calls the member's Transfer directly instead of using TRANSFER, so the splash-screen fields
    // go straight into this record without a nested entry named m_SplashScreen.
    m_SplashScreen.Transfer(transfer);
    transfer.TransferWithTypeString(m_HolographicTrackingLossScreen, "m_HolographicTrackingLossScreen",
                                    kTexture2DReferenceType, kNoTransferMetaFlags);
    TRANSFER(defaultScreenWidth);
    TRANSFER(defaultScreenHeight);
    TRANSFER(defaultScreenWidthWeb);
    TRANSFER(defaultScreenHeightWeb);
    TRANSFER(m_StereoRenderingPath);
    TRANSFER(m_ActiveColorSpace);
    TRANSFER(m_MTRendering);
    TRANSFER(m_MobileMTRendering);
    // Closes the two bools before the array, which begins with its element count.
    transfer.Align();
    // The array comes with the length the file gives it; CheckConsistency corrects that
    // afterwards.
    TransferAlignedVector(transfer, m_StackTraceTypes, "m_StackTraceTypes");
    // iOS comes before Android here, while the class declares Android first. This order is the one
    // that counts for stored data.
    TRANSFER(iosShowActivityIndicatorOnLoading);
    TRANSFER(androidShowActivityIndicatorOnLoading);
    TRANSFER(tizenShowActivityIndicatorOnLoading);
    TRANSFER(iosAppInBackgroundBehavior);
    TRANSFER(displayResolutionDialog);
    // Eight bools follow one another up to disableDepthAndStencilBuffers and share the one Align
    // after them; an Align inside the run would shift the ones behind it.
    TRANSFER(iosAllowHTTPDownload);
    TRANSFER(allowedAutorotateToPortrait);
    TRANSFER(allowedAutorotateToPortraitUpsideDown);
    TRANSFER(allowedAutorotateToLandscapeRight);
    TRANSFER(allowedAutorotateToLandscapeLeft);
    TRANSFER(useOSAutorotation);
    TRANSFER(use32BitDisplayBuffer);
    TRANSFER(disableDepthAndStencilBuffers);
    transfer.Align();
    // Starts a run of thirteen bools that ends with useMacAppStoreValidation, again with a single
    // Align before the string that follows.
    TRANSFER(defaultIsFullScreen);
    TRANSFER(defaultIsNativeResolution);
    TRANSFER(runInBackground);
    TRANSFER(captureSingleScreen);
    TRANSFER(muteOtherAudioSources);
    // The stored names of this field and the next contain spaces, so they are spelled out.
    // Switching to TRANSFER would store them under the member names instead.
    transfer.Transfer(prepareIOSForRecording, "Prepare IOS For Recording");
    transfer.Transfer(forceIOSSpeakersWhenRecording, "Force IOS Speakers When Recording");
    TRANSFER(submitAnalytics);
    TRANSFER(usePlayerLog);
    TRANSFER(bakeCollisionMeshes);
    TRANSFER(forceSingleInstance);
    TRANSFER(resizableWindow);
    TRANSFER(useMacAppStoreValidation);
    transfer.Align();
    TRANSFER(macAppStoreCategory);
    // Nine bools up to allowFullscreenSwitch, packed together. graphicsJobMode waits until after
    // the Align, although the class declares it right beside graphicsJobs.
    TRANSFER(gpuSkinning);
    TRANSFER(graphicsJobs);
    TRANSFER(xboxPIXTextureCapture);
    TRANSFER(xboxEnableAvatar);
    TRANSFER(xboxEnableKinect);
    TRANSFER(xboxEnableKinectAutoTracking);
    TRANSFER(xboxEnableFitness);
    TRANSFER(visibleInBackground);
    TRANSFER(allowFullscreenSwitch);
    transfer.Align();
    TRANSFER(graphicsJobMode);
    TRANSFER(macFullscreenMode);
    // 0 is no mode: every transfer leaves 1 in its place (the writer after writing the 0).
    if (macFullscreenMode == 0)
        macFullscreenMode = 1;
    TRANSFER(d3d9FullscreenMode);
    TRANSFER(d3d11FullscreenMode);
    transfer.Align();
    TRANSFER(xboxSpeechDB);
    // From here to xboxEnablePIXSampling each bool has its own Align, unlike the packed runs
    // elsewhere. Merging the three into one run would change the layout.
    TRANSFER(xboxEnableHeadOrientation);
    transfer.Align();
    TRANSFER(xboxEnableGuest);
    transfer.Align();
    TRANSFER(xboxEnablePIXSampling);
    transfer.Align();
    TRANSFER(n3dsDisableStereoscopicView);
    TRANSFER(n3dsEnableSharedListOpt);
    TRANSFER(n3dsEnableVSync);
    TRANSFER(ignoreAlphaClear);
    transfer.Align();
    TRANSFER(xboxOneResolution);
    TRANSFER(xboxOneMonoLoggingLevel);
    TRANSFER(xboxOneLoggingLevel);
    TRANSFER(xboxOneDisableEsram);
    transfer.Align();
    TRANSFER(videoMemoryForVertexBuffers);
    TRANSFER(psp2PowerMode);
    TRANSFER(psp2AcquireBGM);
    transfer.Align();
    TRANSFER(wiiUTVResolution);
    TRANSFER(wiiUGamePadMSAA);
    // Six bools in a row, then one Align before the 32-bit controller count.
    TRANSFER(wiiUSupportsNunchuk);
    TRANSFER(wiiUSupportsClassicController);
    TRANSFER(wiiUSupportsBalanceBoard);
    TRANSFER(wiiUSupportsMotionPlus);
    TRANSFER(wiiUSupportsProController);
    TRANSFER(wiiUAllowScreenCapture);
    transfer.Align();
    TRANSFER(wiiUControllerCount);
    // A nested record that ends with its own Align, so none is needed before bundleVersion.
    TRANSFER(m_SupportedAspectRatios);
    TRANSFER(bundleVersion);
    // Elements are object references, unlike the plain numbers of m_StackTraceTypes, but both
    // arrays go through the same helper.
    TransferAlignedVector(transfer, preloadedAssets, "preloadedAssets");
    // Stored as a 32-bit number through the helper, which matches the enumeration's int32_t base.
    TransferEnum32(transfer, metroInputSource, "metroInputSource");
    TRANSFER(m_HolographicPauseOnTrackingLoss);
    TRANSFER(xboxOneDisableKinectGpuReservation);
    TRANSFER(xboxOneEnable7thCore);
    transfer.Align();
    TRANSFER(vrSettings);
    // VRSettings has already aligned after its last record; this one belongs to the outer
    // sequence.
    transfer.Align();
    TRANSFER(protectGraphicsMemory);
    transfer.Align();
    TRANSFER(useHDRDisplay);
    transfer.Align();
    TRANSFER(targetPixelDensity);
    TRANSFER(resolutionScalingMode);
    transfer.Align();
    // The cloud identifiers are stored near the end, far from companyName and productName,
    // although the class declares all of these side by side.
    TRANSFER(cloudProjectId);
    TRANSFER(projectName);
    TRANSFER(organizationId);
    TRANSFER(cloudEnabled);
    TRANSFER(enableNativePlatformBackendsForNewInputSystem);
    TRANSFER(disableOldInputManagerSupport);
}

// The manager in the player-settings slot; null before the managers are loaded.
PlayerSettings* GetPlayerSettings();
// Gives the same answer as GetPlayerSettings, including null, so callers of either must check it.
PlayerSettings* GetPlayerSettingsPtr();
