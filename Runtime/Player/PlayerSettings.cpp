/*
 * Gives the player settings their defaults, repairs what was loaded and hands parts of it to the
 * cursor and log systems. The constructor runs Reset, a transfer then overwrites the stored
 * fields, CheckConsistency brings two of them into range, and AfterLoad applies the results. The
 * default cursor can be installed from AfterLoad or from the class's registered callback,
 * whichever finds both settings and graphics ready. The free functions at the end look up the
 * loaded manager and must cope with its absence.
 */
#include "Runtime/Player/PlayerSettings.h"

#include "Runtime/Core/Math/ColorUtility.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Serialization/TypeTreeConvertingReader.h"
#include "Runtime/Services/Input/CursorState.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <algorithm>

namespace
{
// Former field names that old files still carry.
void RegisterRenamedPlayerSettingsFields()
{
    // Each pair holds the old name, then the current one: a value stored as "iPhoneBundleVersion"
    // belongs to bundleVersion. The second name must match the name used in Transfer, so renaming
    // a field there means changing its pair here too.
    static const char* const kRenamed[][2] = {
        {"defaultWebScreenWidth", "defaultScreenWidthWeb"},
        {"defaultWebScreenHeight", "defaultScreenHeightWeb"},
        {"iPhoneBundleVersion", "bundleVersion"},
        {"enableHWStatistics", "submitAnalytics"},
        {"preloadShaders", "keepLoadedShadersAlive"},
        {"Override IPod Music", "muteOtherAudioSources"},
        {"singlePassStereoRendering", "m_StereoRenderingPath"},
    };
    for (const auto& names : kRenamed)
        RegisterRenamedField("PlayerSettings", names[0], names[1]);
}

// After graphics start: the default cursor of the loaded settings.
void InstallDefaultCursorOfLoadedSettings()
{
    // Covers settings that were loaded before a graphics device existed, when AfterLoad skipped
    // the cursor. Without loaded settings there is nothing to install.
    if (PlayerSettings* settings = GetPlayerSettings())
        settings->InstallDefaultCursor();
}
} // namespace

// The first function registers the renamed fields, the second installs the cursor; their positions
// in the macro decide which role each one has.
CORVA_IMPLEMENT_OBJECT_CLASS(PlayerSettings, &RegisterRenamedPlayerSettingsFields,
                             &InstallDefaultCursorOfLoadedSettings);
CORVA_IMPLEMENT_OBJECT_SERIALIZE(PlayerSettings)

PlayerSettings::PlayerSettings(MemLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), cloudProjectId(kMemString), projectName(kMemString), organizationId(kMemString),
      companyName(kMemString), productName(kMemString), m_SplashScreen(this), m_StackTraceTypes(kMemDynamicArray),
      macAppStoreCategory(kMemString), bundleVersion(kMemString), preloadedAssets(kMemDynamicArray)
{
    // Most plain fields have no initializer of their own, so this call gives them their first
    // values. Inside a constructor it runs this class's Reset, not an override further down.
    Reset();
}

PlayerSettings::~PlayerSettings() {}

void PlayerSettings::Reset()
{
    Super::Reset();
    m_StereoRenderingPath = 0;
    m_ActiveColorSpace = 0;
    m_MTRendering = true;
    m_MobileMTRendering = false;
    m_StackTraceTypes.resize(kStackTraceLogTypeCount, kStackTraceLogScriptOnly);
    m_SplashScreen.Reset();
    m_SupportedAspectRatios = AspectRatios();
    m_HolographicTrackingLossScreen = PPtr<Object>();
    bundleVersion = "1.0";
    AndroidProfiler = false;
    defaultScreenOrientation = 4;
    targetDevice = 2;
    useOnDemandResources = false;
    accelerometerFrequency = 60;
    defaultCursor = PPtr<Object>();
    cursorHotspot = Vector2f(0.0f, 0.0f);
    defaultScreenWidth = 1024;
    defaultScreenHeight = 768;
    defaultScreenWidthWeb = 960;
    defaultScreenHeightWeb = 600;
    iosShowActivityIndicatorOnLoading = -1;
    androidShowActivityIndicatorOnLoading = -1;
    tizenShowActivityIndicatorOnLoading = -1;
    iosAppInBackgroundBehavior = 0;
    displayResolutionDialog = 1;
    iosAllowHTTPDownload = true;
    allowedAutorotateToPortrait = true;
    allowedAutorotateToPortraitUpsideDown = true;
    allowedAutorotateToLandscapeRight = true;
    allowedAutorotateToLandscapeLeft = true;
    useOSAutorotation = true;
    // Transfer does not carry this field, so a load leaves it as it was; resetting turns it back
    // on.
    useAnimatedAutorotation = true;
    use32BitDisplayBuffer = true;
    disableDepthAndStencilBuffers = false;
    defaultIsFullScreen = true;
    defaultIsNativeResolution = true;
    runInBackground = false;
    captureSingleScreen = false;
    muteOtherAudioSources = false;
    prepareIOSForRecording = false;
    forceIOSSpeakersWhenRecording = false;
    submitAnalytics = true;
    usePlayerLog = true;
    bakeCollisionMeshes = false;
    forceSingleInstance = false;
    resizableWindow = false;
    useMacAppStoreValidation = false;
    macAppStoreCategory = "public.app-category.games";
    gpuSkinning = false;
    graphicsJobs = false;
    xboxPIXTextureCapture = false;
    xboxEnableAvatar = false;
    xboxEnableKinect = false;
    xboxEnableKinectAutoTracking = false;
    xboxEnableFitness = false;
    visibleInBackground = true;
    allowFullscreenSwitch = true;
    graphicsJobMode = 0;
    // Must not be 0, which Transfer would turn into 1.
    macFullscreenMode = 2;
    d3d9FullscreenMode = 1;
    d3d11FullscreenMode = 1;
    xboxSpeechDB = 0;
    xboxEnableHeadOrientation = false;
    xboxEnableGuest = false;
    xboxEnablePIXSampling = false;
    n3dsDisableStereoscopicView = false;
    n3dsEnableSharedListOpt = true;
    n3dsEnableVSync = false;
    ignoreAlphaClear = false;
    xboxOneResolution = 0;
    xboxOneMonoLoggingLevel = 0;
    xboxOneLoggingLevel = 1;
    xboxOneDisableEsram = false;
    videoMemoryForVertexBuffers = 0;
    psp2PowerMode = 0;
    psp2AcquireBGM = true;
    wiiUTVResolution = 0;
    wiiUGamePadMSAA = 1;
    wiiUSupportsNunchuk = false;
    wiiUSupportsClassicController = false;
    wiiUSupportsBalanceBoard = false;
    wiiUSupportsMotionPlus = false;
    wiiUSupportsProController = false;
    wiiUAllowScreenCapture = true;
    wiiUControllerCount = 0;
    // The enumeration names no values, so its zero has to be cast.
    metroInputSource = static_cast<MetroInputSource>(0);
    m_HolographicPauseOnTrackingLoss = true;
    xboxOneDisableKinectGpuReservation = false;
    xboxOneEnable7thCore = false;
    protectGraphicsMemory = false;
    useHDRDisplay = false;
    targetPixelDensity = 0;
    resolutionScalingMode = 0;
    // Only the switch is cleared; cloudProjectId, projectName and organizationId keep their
    // contents.
    cloudEnabled = false;
    // Takes the defaults from the records' own initializers, so the HoloLens depth format returns
    // to 1 and the other two to 0.
    vrSettings = VRSettings();
    preloadedAssets.clear();
    enableNativePlatformBackendsForNewInputSystem = false;
    disableOldInputManagerSupport = false;
}

void PlayerSettings::CheckConsistency()
{
    Super::CheckConsistency();
    // A stored 7 becomes 1 and a stored -3 becomes 0, which keeps -1 free to mean "no settings" in
    // GetActiveColorSpace.
    m_ActiveColorSpace = std::clamp<int32_t>(m_ActiveColorSpace, 0, 1);
    // AfterLoad uses the position in this array as the log type, so a short or overlong array is
    // brought to one entry per type.
    if (m_StackTraceTypes.size() != static_cast<size_t>(kStackTraceLogTypeCount))
        m_StackTraceTypes.resize(kStackTraceLogTypeCount, kStackTraceLogScriptOnly);
}

void PlayerSettings::AfterLoad(int32_t mode)
{
    Super::AfterLoad(mode);
    // Without a device the cursor is left to the callback registered with the class; the
    // stack-trace settings below are applied in every mode.
    if ((mode == 1 || mode == 2) && IsGfxDevice())
        InstallDefaultCursor();

    // Read after the command line, so these settings win. Never past the
    // entries the array has, whether or not it was repaired; a value that
    // names no setting leaves its entry alone.
    const size_t count = std::min<size_t>(m_StackTraceTypes.size(), kStackTraceLogTypeCount);
    for (size_t i = 0; i < count; ++i)
    {
        const int32_t value = m_StackTraceTypes[i];
        if (value < kStackTraceLogNone || value > kStackTraceLogFull)
        {
            LogReportFormat(kLogModeError, GetInstanceID(), "Invalid stack trace log type %d for log type %d", value,
                            static_cast<int32_t>(i));
            // One bad entry costs only itself: if entry 1 is invalid, entries 0 and 2 are still
            // applied.
            continue;
        }
        SetStackTraceLogType(static_cast<int>(i), static_cast<StackTraceLogType>(value));
    }
}

void PlayerSettings::InstallDefaultCursor()
{
    // A reference that resolves to nothing, or to something other than a texture, leaves the
    // current default cursor in place.
    Object* cursor = defaultCursor.Resolve();
    // The field is a PPtr<Object> and could name an object of another type, so the type is tested
    // before its instance ID is handed on.
    if (cursor != nullptr && cursor->IsDerivedFrom(&TypeRecords::Texture2D))
        SetDefaultCursor(cursor->GetInstanceID(), cursorHotspot);
}

bool PlayerSettings::GetAutorotationAllowed(int32_t orientation) const
{
    // The numbers are this function's contract: 2 is landscape right and 3 landscape left. Passing
    // 4, the reset value of defaultScreenOrientation, ends in the error branch.
    switch (orientation)
    {
    case 0:
        return allowedAutorotateToPortrait;
    case 1:
        return allowedAutorotateToPortraitUpsideDown;
    case 2:
        return allowedAutorotateToLandscapeRight;
    case 3:
        return allowedAutorotateToLandscapeLeft;
    default:
        LogReport(kLogModeError, "orientation out of range");
        return false;
    }
}

PlayerSettings* GetPlayerSettings()
{
    return GetGameManagerOfType<PlayerSettings>(kManagerPlayerSettings);
}

PlayerSettings* GetPlayerSettingsPtr()
{
    return GetPlayerSettings();
}

int32_t GetActiveColorSpace()
{
    const PlayerSettings* settings = GetPlayerSettings();
    // Callers must treat -1 as "not known yet", apart from 0 for gamma and 1 for linear.
    return settings != nullptr ? settings->GetActiveColorSpace() : -1;
}
