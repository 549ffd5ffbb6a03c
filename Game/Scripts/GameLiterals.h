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
