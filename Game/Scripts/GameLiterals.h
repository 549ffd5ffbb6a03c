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
