/*
 * Copies two engine-side animation records into the shapes scripts read: clip info by value, and a
 * controller parameter as a new managed object, null when there is no class or no object could be
 * made.
 */
#include "Runtime/Animation/AnimatorScriptingRecords.h"

#include "Managed/CorvaEngine/AnimationEvent.h"
#include "Managed/CorvaEngine/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Mono/ScriptingStrings.h"

CorvaEngine::AnimatorClipInfo AnimatorClipInfoToScripting(const AnimatorClipInfo& info)
{
    CorvaEngine::AnimatorClipInfo managed;
    AnimationClip* clip = info.clip.Resolve();
    managed.m_ClipInstanceID = clip != nullptr ? clip->GetInstanceID() : 0;
    managed.m_Weight = info.weight;
    return managed;
}

CorvaEngine::AnimatorControllerParameter*
AnimatorControllerParameterToScripting(const AnimatorControllerParameterRecord& record, const Nakri::ClassInfo* klass)
{
    if (klass == nullptr)
        return nullptr;
    auto* managed = static_cast<CorvaEngine::AnimatorControllerParameter*>(NewScriptingObject(klass));
    if (managed == nullptr)
        return nullptr;
    managed->m_Name = CreateScriptingStringWithLength(record.name.c_str(), record.name.size());
    // All three defaults are copied whatever the type is; a trigger (type 9) whose record kept its
    // initial values arrives with 0, 0 and false.
    managed->m_Type = record.type;
    managed->m_DefaultFloat = record.defaultFloat;
    managed->m_DefaultInt = record.defaultInt;
    managed->m_DefaultBool = record.defaultBool;
    return managed;
}
