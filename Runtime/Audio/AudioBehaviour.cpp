#include "Runtime/Audio/AudioBehaviour.h"

#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Core/Containers/DynamicArray.h"

CORVA_IMPLEMENT_ABSTRACT_OBJECT_CLASS(AudioBehaviour);

AudioBehaviour::AudioBehaviour(MemLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}

AudioBehaviour::~AudioBehaviour() {}

void GetAudioFilterScripts(GameObject& gameObject, dynamic_array<IAudioFilterScript*>& out)
{
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        if (IAudioFilterScript* script = dynamic_cast<IAudioFilterScript*>(&gameObject.GetComponentAtIndex(i)))
            out.push_back(script);
}
