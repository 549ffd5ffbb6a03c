#include "Runtime/Animation/AnimatorScriptingRecords.h"

#include "Managed/CorvaEngine/AnimationEvent.h"
#include "Runtime/Animation/AnimationClip.h"

CorvaEngine::AnimatorClipInfo AnimatorClipInfoToScripting(const AnimatorClipInfo& info)
{
    CorvaEngine::AnimatorClipInfo managed;
    AnimationClip* clip = info.clip.Resolve();
    managed.m_ClipInstanceID = clip != nullptr ? clip->GetInstanceID() : 0;
    managed.m_Weight = info.weight;
    return managed;
}
