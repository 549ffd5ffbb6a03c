#include "Runtime/Audio/AudioBehaviour.h"

#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/Mono/MonoBehaviour.h"

CORVA_IMPLEMENT_ABSTRACT_OBJECT_CLASS(AudioBehaviour);

AudioBehaviour::AudioBehaviour(MemLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}

AudioBehaviour::~AudioBehaviour() {}

void GetAudioFilterScripts(GameObject& gameObject, dynamic_array<IAudioFilterScript*>& out)
{
    // Only script behaviours carry filters: the type index test skips the
    // others (a source's object often holds many sources). A plain script
    // behaviour is the filter interface itself; only classes derived from it
    // need the cross-cast, which costs more than the rest of the scan.
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Corva::Component& component = gameObject.GetComponentAtIndex(i);
        if (!component.IsDerivedFrom(&TypeRecords::MonoBehaviour))
            continue;
        if (component.GetType() == &TypeRecords::MonoBehaviour)
            out.push_back(static_cast<MonoBehaviour*>(&component));
        else if (IAudioFilterScript* script = dynamic_cast<IAudioFilterScript*>(&component))
            out.push_back(script);
    }
}
