#pragma once

#include "Runtime/Core/Math/Vector3f.h"

class GameObject;
namespace Corva
{
class Component;
}

// The 3D body of a game object (its own, or the nearest of its ancestors'),
// or null: its presence moves audio sources and listeners into the fixed
// step.
Corva::Component* FindAudioRigidbodyInHierarchy(GameObject& gameObject);

// The body's world velocity for Doppler, from the 3D physics module; zero
// without that module.
Vector3f GetAudioRigidbodyVelocity(Corva::Component& rigidbody);
