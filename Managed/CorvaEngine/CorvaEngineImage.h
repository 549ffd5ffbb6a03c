#pragma once

namespace Nakri
{
class ImageBuilder;
}

// The engine assembly: the scripting API's classes.
inline constexpr const char* kCorvaEngineImageName = "CorvaEngine.dll";

using CorvaEngineClassList = void (*)(Nakri::ImageBuilder& image);

// Classes of the engine assembly that other units register, after its own
// and in the order added; added before the runtime starts.
void AddCorvaEngineClasses(CorvaEngineClassList list);
// How many were added.
unsigned AddedCorvaEngineClassListCount();

// The engine assembly's list function.
void RegisterCorvaEngineImage(Nakri::ImageBuilder& image);
