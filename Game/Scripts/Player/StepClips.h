#pragma once

#include "Managed/CorvaEngine/AudioClip.h"
#include "Platform/ManagedRuntime/ClassLibrary/List.h"

namespace Game
{
using StepClipList = System::Collections::Generic::List<CorvaEngine::AudioClip*>;

// A random clip of the list, drawn again while it is the previous one, ten
// draws at most (the tenth is kept even when it repeats). An empty list
// gives no clip; a null list raises NullReferenceException.
CorvaEngine::AudioClip* DrawStepClip(StepClipList* clips, CorvaEngine::AudioClip* previous);
} // namespace Game
