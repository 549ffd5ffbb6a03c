#pragma once

#include "Runtime/Audio/AudioBehaviour.h"
#include "Runtime/Core/Containers/LinkedList.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Serialization/TransferObject.h"

// The ears of the scene: tells the kit where the listener is, how fast it
// moves and where it faces, and puts the script filters of its game object
// into the path that every effect-carrying source passes through.
class AudioListener : public AudioBehaviour
{
    CORVA_DECLARE_OBJECT_CLASS(AudioListener, AudioBehaviour)

public:
    enum VelocityUpdateMode
    {
        kVelocityUpdateUndecided = 0,
        kVelocityUpdateFixed = 1,
        kVelocityUpdateFrame = 2,
    };

    AudioListener(MemLabel label, ObjectCreationMode mode);
    ~AudioListener() override;

    static void InitializeClass();

    void CleanupBeforeDestroy() override;

    CORVA_DECLARE_OBJECT_SERIALIZE()

public:
    void AddToManager() override;
    void RemoveFromManager() override;
    // The audio manager's frame and fixed-step hooks.
    void OnAudioUpdate();
    void OnAudioFixedUpdate();

    void ApplyFilters();
    // Gives the DSPs of the game object's script filters back to the kit.
    void ReleaseFilters();

    const Vector3f& GetPosition() const { return m_LastPosition; }
    const Vector3f& GetVelocity() const { return m_Velocity; }
    const Matrix4x4f& GetWorldToLocalMatrix() const { return m_WorldToLocal; }
    int GetVelocityUpdateMode() const { return m_VelocityUpdateMode; }

    ListNode<AudioListener> m_Node;

private:
    void DecideVelocityUpdateMode();
    void DoUpdate();

    Vector3f m_LastPosition;
    Vector3f m_Velocity;
    int m_VelocityUpdateMode;
    Matrix4x4f m_WorldToLocal;
};
