#pragma once

// The game's literals: the texts that the scripts and the game's data (its
// project settings, scenes, prefabs and levels, written by the data builder)
// must agree on. One header, included by both; never a second copy.

namespace GameLiterals
{
// Layers of the project settings. Built walls carry no layer of their own,
// so the rays cast against the layer every object starts on; a path mover
// moves itself onto the block layer for its own sound check.
inline constexpr const char* WallLayerName = "Default";
inline constexpr const char* BlockLayerName = "Block";

// The tag every path mover gives its game object; rays look for it on the
// walls they strike.
inline constexpr const char* PathMoverTag = "PathMover";

// The float properties of the echo material's fade shader: the current game
// time, and the seconds a dot or trail takes to fade out.
inline constexpr const char* EchoTimeProperty = "_EchoTime";
inline constexpr const char* EchoLifetimeProperty = "_EchoLifetime";

// The message a pooled object's scripts receive when it goes back to its pool.
inline constexpr const char* PoolReturnMessage = "OnReturnedToPool";
} // namespace GameLiterals

namespace GameLiterals
{
// The properties the game's tweens drive, by name: a transform's scale and
// position, the alpha and opacity of the fadeable visuals, a colour and a
// vector.
inline constexpr const char* ScaleProperty = "localScale";
inline constexpr const char* AxisProperty = "position";
inline constexpr const char* AlphaProperty = "Alpha";
inline constexpr const char* OpacityProperty = "Alpha";
inline constexpr const char* ColourProperty = "color";
inline constexpr const char* VectorProperty = "Vector";
// Each channel of a colour in hexadecimal text.
inline constexpr const char* HexByteFormat = "%02X";
// The material colour the tween test panels' chains and flows drive, and the
// path asset (under the streaming assets) the path test follows.
inline constexpr const char* MaterialColourProperty = "_Color";
inline constexpr const char* TweenTestPathName = "TweenTestPath";
inline constexpr const char* NoTargetWarning = "PressHighlight: no fadeable sprite or text on the target object";
} // namespace GameLiterals

namespace GameLiterals
{
// The level file: a JSON object of walls (each [x1, y1, x2, y2]) and objects.
// The level packer checks the files against the same texts.
inline constexpr const char* WallsKey = "walls";
inline constexpr const char* ObjectsKey = "objects";
inline constexpr const char* NameKey = "name";
inline constexpr const char* OnKey = "on";
inline constexpr const char* ModeZeroOnlyKey = "normalOnly";
inline constexpr const char* ModeOneOnlyKey = "hardOnly";
inline constexpr const char* ReplayOnlyKey = "replayOnly";
inline constexpr const char* FirstPlayOnlyKey = "firstPlayOnly";
inline constexpr const char* RectKey = "rect";
inline constexpr const char* PositionKey = "pos";
inline constexpr const char* XKey = "x";
inline constexpr const char* YKey = "y";
inline constexpr const char* WidthKey = "w";
inline constexpr const char* HeightKey = "h";
inline constexpr const char* KindKey = "kind";
inline constexpr const char* AngleKey = "angle";
inline constexpr const char* RadiusKey = "radius";
inline constexpr const char* TargetsKey = "targets";
inline constexpr const char* RandomTargetsKey = "randomTargets";
inline constexpr const char* SoundKey = "sound";
inline constexpr const char* HiddenKey = "hidden";
inline constexpr const char* GroupOnKey = "grouped";
inline constexpr const char* GroupKey = "group";
inline constexpr const char* GroupFlagKey = "groupState";
inline constexpr const char* CountKey = "count";
inline constexpr const char* FastKey = "fast";
inline constexpr const char* AlertedKey = "alerted";
inline constexpr const char* PrefabFlagKey = "special";
inline constexpr const char* DeafKey = "deaf";
inline constexpr const char* InnerRectKey = "inner";
inline constexpr const char* MultiplierKey = "multiplier";
inline constexpr const char* FirstClipsKey = "clipsA";
inline constexpr const char* SecondClipsKey = "clipsB";
inline constexpr const char* RandomKey = "random";
inline constexpr const char* StepLengthKey = "stepLength";
inline constexpr const char* ThresholdKey = "threshold";
inline constexpr const char* FirstValueKey = "valueA";
inline constexpr const char* SecondValueKey = "valueB";
inline constexpr const char* EmitterSoundsKey = "sounds";
inline constexpr const char* EmitterColourKey = "colour";
inline constexpr const char* EmitterRayCountKey = "rays";
// The most rays one pulse of a level's sound emitter may send ("rays"), each
// taken from the ray pool: twice the 20 of the game's largest level (Garden).
// The level checker refuses a level past it when content is built, the level
// builder when a level is loaded.
inline constexpr int MaxEmitterRays = 40;
inline constexpr const char* EmitterEnergyKey = "energy";
inline constexpr const char* EmitterFollowsSwitchKey = "followsSwitch";
inline constexpr const char* EmitterLoopingKey = "looping";
inline constexpr const char* EmitterPulseCountKey = "pulses";
inline constexpr const char* EmitterIntervalKey = "interval";
inline constexpr const char* EmitterDelayKey = "delay";
inline constexpr const char* EmitterStartDelayKey = "startDelay";
inline constexpr const char* EmitterScatterKey = "scatter";
inline constexpr const char* EmitterFadeRaysKey = "fadeRays";
inline constexpr const char* EmitterFadeEnergyKey = "fadeEnergy";
inline constexpr const char* EmitterOverlapKey = "overlap";
inline constexpr const char* EmitterNearKey = "near";
inline constexpr const char* EmitterFarKey = "far";
inline constexpr const char* EmitterPanKey = "pan";
inline constexpr const char* PathKey = "path";
inline constexpr const char* DelayKey = "speed";
// A waypoint's label has the text of the named-area kind.
inline constexpr const char* LabelKey = "NamedArea";
inline constexpr const char* PathLoopKey = "pathLoop";
inline constexpr const char* MoverNameKey = "mover";

// The object kinds, by their index in the level builder's table.
inline constexpr int KindCount = 20;
inline constexpr const char* KindNames[KindCount] = {
    "BoxObstacle", "CircleObstacle", "YellowZone",   "ThrowablePickup", "Listener",     "HazardArea", "WhiteZone",
    "PlayerStart", "NamedArea",      "FootstepZone", "SoundEmitter",    "ViewRotation", "BlueZone",   "CollectibleArea",
    "DecorSprite", "Marker",         "Walker",       "ShoutTrigger",    "TriggerZone",  "ValueArea",
};

// Names of the built objects: walls take the prefix and their number, the
// other kinds their prefix and the object's name.
inline constexpr const char* WallNamePrefix = "Wall";
inline constexpr const char* KindNamePrefixes[KindCount] = {
    "Box_",   "Circle_", "Yellow_",    "Pickup_",  "Listener_", "Hazard_", "White_",
    "Start_", "Area_",   "Footsteps_", "Emitter_", "View_",     "Blue_",   "Collectible_",
    "Decor_", "Marker_", "Walker_",    "Shout_",   "Trigger_",  "Value_",
};
inline constexpr const char* MoverNamePrefix = "Mover_";
inline constexpr const char* PickupName = "Pickup";
inline constexpr const char* DefaultEmitterColour = "FFFFFF";

// A level whose text holds the marker has a collectible; a collectible area
// in any other level is refused with the error.
inline constexpr const char* CollectibleMarker = "\"collectible\"";
inline constexpr const char* CollectibleError = "Level has a collectible area but no collectible marker";

inline constexpr const char* MissingObjectPrefix = "No level object named '";
inline constexpr const char* MissingObjectSuffix = "'";
inline constexpr const char* MissingPathObjectPrefix = "Path on an object without a registered name: '";
inline constexpr const char* MissingPathObjectSuffix = "'";

// The level list prefab under the resources, and the analytics label of an
// excluded level.
inline constexpr const char* LevelListResource = "LevelListResource";
inline constexpr const char* ExcludedLabel = "Excluded";
} // namespace GameLiterals

namespace GameLiterals
{
// Sorting layers of the project: the screen fader draws above everything,
// the sorting-layer setter puts decor in the foreground.
inline constexpr const char* ScreenFlashSortingLayer = "Overlay";
inline constexpr const char* ForegroundSortingLayer = "Foreground";
// The content asset of the screen flash's quad mesh.
inline constexpr const char* ScreenQuadAsset = "Meshes/Quad";
// The application's label given to the analytics plugin.
inline constexpr const char* AnalyticsAppLabel = "Echo";
// The float property of FloatTween's holder that its tweens drive.
inline constexpr const char* FloatTweenProperty = "Value";
// The sound table's warning for a name it does not hold: prefix, the name,
// suffix.
inline constexpr const char* MissingSoundPrefix = "SoundTable: no sound named \"";
inline constexpr const char* MissingSoundSuffix = "\"";
// A switch group's warning for a member without an on/off switch, after the
// member's name.
inline constexpr const char* NotSwitchableNotice = " has no switchable component and is left out of the group";
// The sound table's entry a yellow zone plays when it is activated.
inline constexpr const char* YellowZoneSoundKey = "switch";
// A shout trigger in a scene whose player raises no shout events.
inline constexpr const char* PlayerWithoutShoutsError =
    "ShoutTrigger: the player has no Shouted event; the trigger stays silent";
} // namespace GameLiterals

namespace GameLiterals
{
// The two controller models the game describes to the gamepad kit: names
// (the first is also the meta text), joystick names, platforms, and the
// handles of their mappings.
inline constexpr const char* FullPadName = "Corva Pad";
inline constexpr const char* FullPadJoystickName = "Corva Pad Wireless";
inline constexpr const char* MiniPadName = "Corva Mini Pad";
inline constexpr const char* MiniPadJoystickName = "Corva Mini Pad LE";
inline constexpr const char* MobilePlatform = "iOS";
inline constexpr const char* DesktopPlatform = "Linux";
inline constexpr const char* ActionHandles[] = {"A", "B", "X", "Y"};
inline constexpr const char* LeftBumperHandle = "Left Bumper";
inline constexpr const char* RightBumperHandle = "Right Bumper";
inline constexpr const char* PauseHandle = "Pause";
inline constexpr const char* LeftStickXHandle = "Left Stick X";
inline constexpr const char* LeftStickYHandle = "Left Stick Y";
inline constexpr const char* RightStickXHandle = "Right Stick X";
inline constexpr const char* RightStickYHandle = "Right Stick Y";
inline constexpr const char* DPadLeftHandle = "DPad Left";
inline constexpr const char* DPadRightHandle = "DPad Right";
inline constexpr const char* DPadUpHandle = "DPad Up";
inline constexpr const char* DPadDownHandle = "DPad Down";

// The gamepad debug panel's texts.
inline constexpr const char* JoystickNameSeparator = ", ";
inline constexpr const char* DebugLineBreak = "\n";
inline constexpr const char* FirstJoystickLog = "First joystick is the full pad: ";
inline constexpr const char* AttachedLabel = "Attached: ";
inline constexpr const char* DirectionXLabel = "Direction X: ";
inline constexpr const char* Action1Label = "Action 1: ";
} // namespace GameLiterals

namespace GameLiterals
{
// The pointer panel: the open and the pressing hand's sprite names, the name
// its demonstration clip is added under, and its fade property for tweens.
inline constexpr const char* HandUpSprite = "hand_up";
inline constexpr const char* HandDownSprite = "hand_down";
inline constexpr const char* PointerClipName = "PointerDemo";
inline constexpr const char* PointerFadeProperty = "HandAlpha";
} // namespace GameLiterals

namespace GameLiterals
{
// The scenes the game switches between, by the names the build gives them.
inline constexpr const char* GameSceneName = "GameScene";
inline constexpr const char* MenuSceneName = "MenuScene";
inline constexpr const char* CreditsSceneName = "CreditsScene";
inline constexpr const char* StartSceneName = "StartScene";
// The progress save under the persistent data path, and the file an older
// version of the game kept it in.
inline constexpr const char* ProgressFileName = "progress.dat";
inline constexpr const char* LegacyProgressFileName = "progress.txt";
// Keys of the progress save.
inline constexpr const char* NormalProgressKey = "normal";
inline constexpr const char* HardProgressKey = "hard";
inline constexpr const char* HapticsOffKey = "hapticsOff";
inline constexpr const char* ReviewRequestedKey = "reviewRequested";
inline constexpr const char* CollectedKey = "collected";
// A stored value of the wrong kind: the key, then what is used instead.
inline constexpr const char* UnreadableProgressPrefix = "The saved value of \"";
inline constexpr const char* UnreadableProgressSuffix = "\" is unreadable; using the default";

// The game controller: the level number line (a Roman numeral), the joint
// between it and the level's name, and the store-review log lines.
inline constexpr const char* TitleFormat = "{0}";
inline constexpr const char* TitleSeparator = "\n";
inline constexpr const char* ReviewLogText = "This level asks for a store review";
inline constexpr const char* ReviewDoneLogText = "The store review was asked for before";
// A level that could not be started: the reason follows.
inline constexpr const char* LevelNotStartedPrefix = "The level could not be started; back to the level select: ";

// The message display: the escape a message text writes a line break as,
// the line break itself, and the refusal of a null text.
inline constexpr const char* MessageLineBreakEscape = "\\n";
inline constexpr const char* MessageLineBreak = "\n";
inline constexpr const char* NullMessageError = "MessageDisplay.Show: the text is null";
// The tag of the player's figure, which a listener's trigger catches, and
// the operation a listener's delayed alert invokes by name.
inline constexpr const char* PlayerTag = "Player";
inline constexpr const char* ListenerAlertMethod = "Alert";
} // namespace GameLiterals

namespace GameLiterals
{
// GameCenter achievement identifiers, as registered for the game: normal-mode
// progress, hard-mode progress, collectibles found.
inline constexpr const char* AchievementIds[3] = {"echo.progress.normal", "echo.progress.hard", "echo.collectibles"};
inline constexpr const char* NotSignedInText = "Achievements: not signed in to GameCenter, progress not reported";
inline constexpr const char* ReportFailedPrefix = "Achievements: reporting progress of ";
inline constexpr const char* ReportFailedSuffix = " failed";

// Analytics: a level's screen name is LevelPrefix + number + ModeSeparator +
// mode label [+ ReplaySuffix] + LabelSeparator + the level's label +
// ScreenSuffix.
inline constexpr const char* LevelPrefix = "Level ";
inline constexpr const char* ModeSeparator = " ";
inline constexpr const char* HardLabel = "hard";
inline constexpr const char* NormalLabel = "normal";
inline constexpr const char* ReplaySuffix = " replay";
inline constexpr const char* LabelSeparator = " - ";
inline constexpr const char* ScreenSuffix = "";
// Placeholders: the attempt's seconds, the level's seconds, the retries.
inline constexpr const char* TimingLogFormat = "Level time: attempt {0}s, level {1}s, retries {2}";
inline constexpr const char* AttemptTimeName = "Attempt time";
inline constexpr const char* LevelTimeName = "Level time";
inline constexpr const char* RetriesName = "Retries";
inline constexpr const char* FirstCompletionHard = "First completion hard";
inline constexpr const char* FirstCompletionNormal = "First completion normal";
inline constexpr const char* CollectibleCategory = "Collectible found";
// How a level ended, as the game controller tells the analytics.
inline constexpr const char* CompleteLabel = "Complete";
inline constexpr const char* RestartLabel = "Restart";
inline constexpr const char* QuitLabel = "Quit";

// The tag of the walls that can crush the player between them: the moving
// walls, which their path movers tag.
inline constexpr const char* CrusherTag = PathMoverTag;
// The localisation key of the message a stone pickup shows.
inline constexpr const char* PickupMessageKey = "pickup_stones";
} // namespace GameLiterals

namespace GameLiterals
{
// The gamepad focus manager: its game object, the prefix of its debug
// notices, the notices themselves and the warning of a second manager.
inline constexpr const char* FocusManagerObjectName = "FocusManager";
inline constexpr const char* FocusLogPrefix = "[Focus] ";
inline constexpr const char* FocusDuplicateWarning =
    "FocusManager: another focus manager exists; this one removes itself";
inline constexpr const char* FocusSetNotice = "Focus: ";
inline constexpr const char* FocusInputModeNotice = "Input mode: ";
inline constexpr const char* FocusShownNotice = "Focus shown: ";
inline constexpr const char* FocusActiveDeviceNotice = "Active device: ";
inline constexpr const char* FocusDeviceCountNotice = "Devices: ";
inline constexpr const char* FocusDeviceNotice = "Device ";
inline constexpr const char* FocusDeviceSeparator = ": ";
inline constexpr const char* FocusGamepadAtStartNotice = "A gamepad is attached: gamepad mode";
inline constexpr const char* FocusAttachedNotice = "Device attached: ";
inline constexpr const char* FocusDetachedNotice = "Device detached: ";
inline constexpr const char* FocusActiveChangedNotice = "Active device changed: ";
inline constexpr const char* FocusNavigateUpNotice = "Navigate up";
inline constexpr const char* FocusOnEnableNotice = "Focus on enable: ";
inline constexpr const char* FocusOnHoverNotice = "Focus on hover: ";
inline constexpr const char* FocusEnabledNotice = "Focus manager enabled";
// The active device's names that choose the input mode: the mini pad
// (one stick, its own demonstrations) is input mode 1; the gamepad kit's
// null device, active once the last pad is gone, is touch (input mode 0).
inline constexpr const char* FocusModeOneDeviceName = MiniPadName;
inline constexpr const char* FocusTouchDeviceName = "None";
} // namespace GameLiterals

namespace GameLiterals
{
// Names the tutorial and scripted levels look up in their level files.
inline constexpr const char* WalkTargetName = "walkTarget";
inline constexpr const char* ListenerLessonTarget = "listenerLessonTarget";
// The cutscene: the figure, the listener, the listener's three points, the
// start area, the figure's three points and the two zones it wakes.
inline constexpr const char* CutsceneFigureName = "figure";
inline constexpr const char* CutsceneListenerName = "listener";
inline constexpr const char* CutscenePointA = "pointA";
inline constexpr const char* CutscenePointB = "pointB";
inline constexpr const char* CutscenePointC = "pointC";
inline constexpr const char* CutsceneStartArea = "cutsceneStart";
inline constexpr const char* CutsceneP1 = "P1";
inline constexpr const char* CutsceneP2 = "P2";
inline constexpr const char* CutsceneP3 = "P3";
inline constexpr const char* CutsceneZ1 = "Z1";
inline constexpr const char* CutsceneZ2 = "Z2";
// The ending: its area and its message.
inline constexpr const char* EndingArea = "endingArea";
} // namespace GameLiterals

namespace GameLiterals
{
// The ambushes: the hidden listener's spawn name, the delayed ambush's
// points and area, the plain ambush's area.
inline constexpr const char* AmbushListenerName = "ambushListener";
inline constexpr const char* AmbushP1 = "ambushP1";
inline constexpr const char* AmbushP2 = "ambushP2";
inline constexpr const char* DelayedAmbushArea = "delayedAmbushArea";
inline constexpr const char* AmbushArea = "ambushArea";
// The relay: area i is RelayAreaPrefix + suffix i; its zone RelayZonePrefix +
// suffix; its listener starts at RelayPointPrefix + suffix + RelayStartSuffix
// and walks to RelayPointPrefix + suffix + RelayEndSuffix. Seven silencing
// areas are RelaySilencePrefix + 1 to 7.
inline constexpr const char* RelaySuffixes[8] = {"1", "2", "3", "4", "5", "6", "7", "8"};
inline constexpr const char* RelayAreaPrefix = "relayArea";
inline constexpr const char* RelayZonePrefix = "relayZone";
inline constexpr const char* RelayPointPrefix = "relayPoint";
inline constexpr const char* RelayStartSuffix = "Start";
inline constexpr const char* RelayEndSuffix = "End";
inline constexpr const char* RelaySilenceAreas[7] = {"silence1", "silence2", "silence3", "silence4",
                                                     "silence5", "silence6", "silence7"};
// The patrol: its guard, three points and start area.
inline constexpr const char* PatrolGuardName = "guard";
inline constexpr const char* PatrolPointA = "patrolA";
inline constexpr const char* PatrolPointB = "patrolB";
inline constexpr const char* PatrolPointC = "patrolC";
inline constexpr const char* PatrolStartArea = "patrolStart";
// The push level's block.
inline constexpr const char* PushBlockName = "block";
} // namespace GameLiterals

namespace GameLiterals
{
// The finale: its chasers and keeper, the chasers' stop and the keeper's
// goal, the four areas of its handlers, the zones the keeper and the light
// wake, and where the light appears.
inline constexpr const char* FinaleChaserA = "chaserA";
inline constexpr const char* FinaleChaserB = "chaserB";
inline constexpr const char* FinaleKeeper = "keeper";
inline constexpr const char* FinaleStopPoint = "stopPoint";
inline constexpr const char* FinaleKeeperPoint = "keeperPoint";
inline constexpr const char* FinaleKeeperArrivalArea = "keeperArrival";
inline constexpr const char* FinaleKeeperSentArea = "keeperSent";
inline constexpr const char* FinaleLightArea = "lightArea";
inline constexpr const char* FinaleEndArea = "finaleEnd";
inline constexpr const char* FinaleKeeperZone = "keeperZone";
inline constexpr const char* FinaleLightZone = "lightZone";
inline constexpr const char* FinaleLightPoint = "lightPoint";
// The title's background level (its level file, an excluded entry of the
// list) and each ambient emitter's name format there, whose {0} is a point
// number from 0 to TitleEmitterPoints - 1.
inline constexpr const char* TitleBackgroundLevel = "Title";
inline constexpr int TitleEmitterCount = 3;
inline constexpr const char* TitleEmitterNameFormats[TitleEmitterCount] = {"titleEchoA{0}", "titleEchoB{0}",
                                                                           "titleEchoC{0}"};
inline constexpr int TitleEmitterPoints = 20;
// The sound table's names that the level files play: the emitters' sounds
// and the footstep zones' two clip lists. The game scene's sound table holds
// each.
inline constexpr const char* LevelSoundNames[] = {
    "EmitterChime",     "EmitterDrip",      "EmitterHum",    "EmitterKnock",  "GravelStepLeft1", "GravelStepLeft2",
    "GravelStepRight1", "GravelStepRight2", "WoodStepLeft1", "WoodStepLeft2", "WoodStepRight1",  "WoodStepRight2"};
} // namespace GameLiterals

namespace GameLiterals
{
// The game's sounds in its content: the folder of their recipes (beside
// the other content folders) and the prefix of their asset names, which
// scenes and prefabs name them by ("Sounds/StepLeft1").
inline constexpr const char* SoundsContentFolder = "Sounds";
inline constexpr const char* SoundAssetPrefix = "Sounds/";
// The legacy animation clips (the credits roll): their folder and asset
// prefix ("Animations/CreditsRoll"); each packed level, referable by its
// file name ("Levels/Title").
inline constexpr const char* AnimationsContentFolder = "Animations";
inline constexpr const char* AnimationAssetPrefix = "Animations/";
inline constexpr const char* LevelAssetPrefix = "Levels/";
// The script asset of a class whose fields a clip animates, written beside
// the clip ("Scripts/PointerPanel").
inline constexpr const char* ScriptAssetPrefix = "Scripts/";

// The content assets of the texts and fonts, by the names scene and prefab
// descriptions refer to them with: the text table, each font prefab as
// FontAssetPrefix + its name ("Fonts/Latin"), its atlas and its material.
inline constexpr const char* TextTableAsset = "Texts/Localization";
inline constexpr const char* FontAssetPrefix = "Fonts/";
inline constexpr const char* FontTextureAssetPrefix = "Textures/Font";
inline constexpr const char* FontMaterialAssetPrefix = "Materials/Font";
// The shader the font materials draw with (the game's text shader),
// registered before the fonts.
inline constexpr const char* FontShaderAsset = "Shaders/Text";
// Text keys that scenes set: the collectible message (two placeholders:
// found, all), the title screen's build notice and the ending text.
inline constexpr const char* CollectibleTextKey = "message.collectibleFound";
inline constexpr const char* BuildNoticeKey = "title.buildNotice";
inline constexpr const char* EndingMessageKey = "message.ending";

// The title screen's GameCenter sign-in answer ({0}: True or False).
inline constexpr const char* TitleSignInFormat = "GameCenter sign-in: {0}";
// The options panel: its sign-in answer (the boolean follows), and its four
// link texts; the second link has no button of its own.
inline constexpr const char* OptionsSignInText = "Options panel: GameCenter sign-in answered ";
inline constexpr const char* OptionsLinkTexts[4] = {
    "https://echo.corva3d.example/",
    "https://echo.corva3d.example/press",
    "https://echo.corva3d.example/soundtrack",
    "https://echo.corva3d.example/privacy",
};
} // namespace GameLiterals

namespace GameLiterals
{
// The content's sprite and text materials: the property their atlas is
// bound to.
inline constexpr const char* MaterialMainTextureProperty = "_MainTex";

// The level-select screen: its analytics screen name, the follow point a
// camera move makes, the quit log line, the error of a missing level (the
// card's index follows) and its tweened properties.
inline constexpr const char* LevelSelectScreenName = "Level select";
inline constexpr const char* FollowPointName = "FollowPoint";
inline constexpr const char* QuitMessage = "Quit from the level select";
inline constexpr const char* MissingLevelError = "LevelSelectScreen: the level list has no level for card ";
// A card index from a button or the cursor that is outside the chain.
inline constexpr const char* NoSuchCardError = "LevelSelectScreen: there is no card ";
// The popup's close operation, reached by message.
inline constexpr const char* PopupCloseMessage = "Close";
// The popup's open operation is called, not sent: a closed popup's object is
// inactive and takes no messages.
inline constexpr const char* PopupWithoutPanelError = "LevelSelectScreen: the popup has no options panel to open";
// The scroll target's local x, which the entry pan and the reveal tween.
inline constexpr const char* AxisLocalProperty = "localPosition";
inline constexpr const char* ScrollVelocityProperty = "ScrollVelocity";
inline constexpr const char* FollowBlendProperty = "FollowBlend";
inline constexpr const char* ZoomBlendProperty = "ZoomBlend";
// A level card's tweened brightness and zoom.
inline constexpr const char* CardBrightnessProperty = "Brightness";
inline constexpr const char* CardZoomProperty = "ZoomValue";
} // namespace GameLiterals

namespace GameLiterals
{
// Display settings: the preference keys of the chosen mode, the text of a
// mode ("1280 x 720 @ 60 Hz", the rate left out when 0), the frame-rate
// keeper's object.
inline constexpr const char* ResolutionWidthKey = "ResolutionWidth";
inline constexpr const char* ResolutionHeightKey = "ResolutionHeight";
inline constexpr const char* ResolutionRefreshRateKey = "ResolutionRefreshRate";
inline constexpr const char* FullScreenKey = "FullScreen";
inline constexpr const char* ResolutionSeparator = " x ";
inline constexpr const char* RefreshRatePrefix = " @ ";
inline constexpr const char* RefreshRateSuffix = " Hz";
inline constexpr const char* FrameRateKeeperName = "FrameRateKeeper";
// The settings page's log lines.
inline constexpr const char* CurrentResolutionLog = "Current resolution: ";
inline constexpr const char* ScreenDpiLogFormat = "Screen dpi: {0}";
inline constexpr const char* ListedResolutionLog = "Resolution: ";
inline constexpr const char* NoResolutionToApply =
    "No listed resolution is selected: choose one with Next or Previous before Apply";
// Text effects: the fitter's error without a text mesh, and the marker of
// texts it leaves as they are (texts with inline style codes).
inline constexpr const char* TextFitterNoTextMesh = "TextFitter needs a text mesh on its game object";
inline constexpr const char* TextFitterSkipMarker = "^";
} // namespace GameLiterals

namespace GameLiterals
{
// The toolkit's text field: the typed string's erase and its two line ends
// (the field ignores those), the caret's trailing-space test and the
// default mask of a password field.
inline constexpr const char16_t* TextInputEraseCharacter = u"\b";
inline constexpr const char16_t* TextInputLineFeed = u"\n";
inline constexpr const char16_t* TextInputCarriageReturn = u"\r";
inline constexpr const char16_t* TextInputSpace = u" ";
inline constexpr const char* TextInputPasswordMask = "*";
// The older toolkit button's sprites while held and while up.
inline constexpr const char* ButtonDownSpriteName = "button_down";
inline constexpr const char* ButtonUpSpriteName = "button_up";
// Sprite collections built at run time from a texture: the name of the one
// sprite of a single-region build, the object made when no holder is given,
// the object a sprite kind makes to show a texture, and the prefix (before
// the texture's name) of what a sprite made from a texture generates: its
// hidden object, its collection and its material. The shader their
// material draws with is the built-in sprite shader.
inline constexpr const char* RuntimeSpriteName = "sprite";
inline constexpr const char* RuntimeCollectionObjectName = "RuntimeSpriteCollection";
inline constexpr const char* RuntimeSpriteObjectName = "RuntimeSprite";
inline constexpr const char* GeneratedSpritePrefix = "generated_";
inline constexpr const char* RuntimeSpriteShader = "Sprites/Default";
} // namespace GameLiterals

namespace GameLiterals
{
// The tile map's names and errors: the layer an asset without layers gets,
// the generated objects' names (the render root is the map's name and the
// suffix; a chunk object the prefix, its row, the separator and its
// column; a prefab instance the prefab's name, the separator and its count).
inline constexpr const char* TileMapDefaultLayerName = "Layer 0";
inline constexpr const char* TileMapRenderRootSuffix = " render data";
inline constexpr const char* TileMapChunkPrefix = "Chunk ";
inline constexpr const char* TileMapChunkSeparator = " ";
inline constexpr const char* TileMapPrefabHolderName = "Prefabs";
inline constexpr const char* TileMapPrefabInstanceSeparator = " ";
inline constexpr const char* TileMapSortOrderError = "PixTileMap: unknown sort order %d, visited bottom-left first";
inline constexpr const char* TileMapEditModeError =
    "PixTileMap '%s' was saved in edit mode; it leaves edit mode and is rebuilt";
inline constexpr const char* TileMapSpriteIdError =
    "PixTileMap: sprite id %d cannot be stored in a tile (ids run from 0 to 16777215, -1 clears)";
inline constexpr const char* TileMapDamagedTilesError =
    "PixTileMap: a chunk holds %d tiles where %d belong; it is read as empty";
inline constexpr const char* TileMapDamagedColorsError =
    "PixTileMap: a colour chunk holds %d colours where %d belong; it is read as empty";
inline constexpr const char* TileMapDamagedSizeError =
    "PixTileMap: a layer of %d x %d cells in chunks of %d x %d cannot be made; it is left empty";
} // namespace GameLiterals
