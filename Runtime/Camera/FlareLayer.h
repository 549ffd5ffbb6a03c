#pragma once

#include "Runtime/Core/Behaviour.h"
#include "Runtime/Serialization/TransferObject.h"

class Camera;
class CameraCullingResult;

// Lets the camera of its game object draw lens flares: while the layer is
// enabled the camera has an entry in the flare manager.
class FlareLayer : public Behaviour
{
    CORVA_DECLARE_OBJECT_CLASS(FlareLayer, Behaviour)

public:
    FlareLayer(MemLabel label, ObjectCreationMode mode);
    ~FlareLayer() override;

    CORVA_DECLARE_OBJECT_SERIALIZE()

public:
    void AddToManager() override;
    void RemoveFromManager() override;
};

template <class TransferFunction> void FlareLayer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

// A camera's halos and, with an enabled flare layer on its game object, its
// lens flares: the camera render's step between events 23 and 24.
void RenderHalosAndFlares(Camera& camera, CameraCullingResult& results);

// Installs the step in the camera's render and the flare manager for the
// lights; start-up does it.
void InstallHalosAndFlares();
