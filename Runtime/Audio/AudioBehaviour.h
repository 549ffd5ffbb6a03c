#pragma once

#include "Runtime/Core/Behaviour.h"
#include "Runtime/Core/Containers/DynamicArray.h"

class IAudioFilterScript;

// The common base of the audio components that the audio manager drives.
class AudioBehaviour : public Behaviour
{
    CORVA_DECLARE_OBJECT_CLASS(AudioBehaviour, Behaviour)

public:
    AudioBehaviour(MemLabel label, ObjectCreationMode mode);
    ~AudioBehaviour() override;
};

// The script components of the game object that can filter sound, in
// component order.
void GetAudioFilterScripts(GameObject& gameObject, dynamic_array<IAudioFilterScript*>& out);
