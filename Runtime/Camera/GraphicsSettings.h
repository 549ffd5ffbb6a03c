#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/GameManager.h"
#include "Runtime/Serialization/TransferObject.h"

class ShaderVariantCollection;

// The project-wide rendering choices. Only the manager itself exists so far,
// so that it loads with the global managers; its fields come with the
// render loops.
class GraphicsSettings : public GlobalGameManager
{
    CORVA_DECLARE_OBJECT_CLASS(GraphicsSettings, GlobalGameManager)

public:
    GraphicsSettings(MemLabel label, ObjectCreationMode mode);
    ~GraphicsSettings() override;

    CORVA_DECLARE_OBJECT_SERIALIZE()

public:
    // The shader variant collections warmed up at graphics start-up, in
    // order. Until collections load as objects the list holds them directly
    // (not owned); a null entry is a reference that does not resolve.
    dynamic_array<ShaderVariantCollection*> m_PreloadedShaders{kMemRenderer};
};

template <class TransferFunction> void GraphicsSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(12);
}

// The manager in its slot; null before the managers are loaded.
GraphicsSettings* GetGraphicsSettingsPtr();
