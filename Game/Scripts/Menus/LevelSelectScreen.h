#pragma once

#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/Ref.h"
#include "Platform/ManagedRuntime/ClassLibrary/ScriptCoroutine.h"

#include <cstdint>

namespace CorvaEngine
{
class AudioClip;
class Component;
class Coroutine;
class GameObject;
class Transform;
} // namespace CorvaEngine

namespace System::Collections::Generic
{
template <typename T> class List;
}

namespace TweenEngine
{
class Tween;
}

namespace PixToolkit
{
class PixBaseSprite;
class PixCamera;
class PixUICamera;
} // namespace PixToolkit

namespace Game
{
class FocusElement;
class Level;
class LevelCard;
class LevelList;
class RepeatInput;
class RunningAverage;

// The scene parameter the level-select screen reads: which entry sequence
// to play and the levels it starts from and goes to.
class LevelSelectParameter;

// The gamepad focus on the card chain: the element that holds it and the
// card index it stands on.
class LevelSelectFocus;

// The level-select scene: a chain of level cards on joints, scrolled by drags
// with inertia or by the gamepad, with four entry sequences.
class LevelSelectScreen : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(LevelSelectScreen, CorvaEngine::MonoBehaviour)

public:
    void SetLocked(bool on);

    static void Register(Nakri::ImageBuilder& image);

    CorvaEngine::Ref<LevelList> levelList;
    CorvaEngine::Ref<PixToolkit::PixBaseSprite> title;
    CorvaEngine::Ref<PixToolkit::PixUICamera> uiInputA;
    CorvaEngine::Ref<PixToolkit::PixUICamera> uiInputB;

    bool locked = false;
};
} // namespace Game
