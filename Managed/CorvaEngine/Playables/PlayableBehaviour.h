#pragma once

#include "Managed/CorvaEngine/Playables/Playable.h"
#include "Platform/ManagedRuntime/Object.h"

namespace Nakri
{
class ImageBuilder;
}

namespace CorvaEngine
{
namespace Playables
{
// The base of the script objects that playables carry. The graph calls the
// callbacks a script class overrides, found by name on the class and its
// bases below this one; these bodies do nothing.
class PlayableBehaviour : public System::Object
{
    NAKRI_CLASS(PlayableBehaviour, System::Object)

public:
    virtual void OnGraphStart(Playable playable);
    virtual void OnGraphStop(Playable playable);
    virtual void OnPlayableCreate(Playable playable);
    virtual void OnPlayableDestroy(Playable playable);
    virtual void OnBehaviourPlay(Playable playable, FrameData info);
    virtual void OnBehaviourPause(Playable playable, FrameData info);
    virtual void PrepareFrame(Playable playable, FrameData info);
    virtual void ProcessFrame(Playable playable, FrameData info, System::Object* playerData);
    // A member-wise copy: a new instance of the object's class with the same field values.
    virtual System::Object* Clone();

    static void Register(Nakri::ImageBuilder& image);
};
} // namespace Playables
} // namespace CorvaEngine
