#include "Runtime/Audio/AudioBehaviour.h"

#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"

CORVA_IMPLEMENT_ABSTRACT_OBJECT_CLASS(AudioBehaviour);

AudioBehaviour::AudioBehaviour(MemLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}

AudioBehaviour::~AudioBehaviour() {}

void GetAudioFilterScripts(GameObject& gameObject, dynamic_array<IAudioFilterScript*>& out)
{
    // Only script behaviours carry filters: the type index test skips the
    // others (a source's object often holds many sources) without the
    // cross-cast, which would fail for each of them.
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Corva::Component& component = gameObject.GetComponentAtIndex(i);
        if (!component.IsDerivedFrom(&TypeRecords::MonoBehaviour))
            continue;
        if (IAudioFilterScript* script = dynamic_cast<IAudioFilterScript*>(&component))
            out.push_back(script);
    }
}
