#pragma once

namespace Nakri
{
class ImageBuilder;
}

// The game's script assembly: the classes that the scenes' script
// components name.
inline constexpr const char* kGameScriptsImageName = "Assembly-CSharp.dll";

// Adds the assembly to the images the managed runtime loads at its start;
// before that start. False, reported, when the runtime refuses it.
bool AddGameScriptsImage();

// The assembly's list function: every game script class, one line each.
void RegisterGameScriptsImage(Nakri::ImageBuilder& image);
