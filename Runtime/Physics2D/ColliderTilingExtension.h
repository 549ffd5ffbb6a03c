#pragma once

#include "Runtime/Core/Messages/MessageId.h"
#include "Runtime/Graphics/SpriteTiling.h"

#include <cstdint>

class GameObject;
class Object;

// What box and polygon colliders share to follow the tiling of a sprite
// renderer on their game object: a copy of the renderer's tiling property
// and the switch that makes the collider use the tiled outline.
class ColliderTilingExtension
{
public:
    ColliderTilingExtension() = default;
    virtual ~ColliderTilingExtension() = default;

    virtual void Reset() { m_AutoTiling = false; }
    // The stored property changed: the collider rebuilds.
    virtual void OnTilingChanged() = 0;

    // The "OnSpriteTilingPropertyChange" handler.
    void OnSpriteTilingPropertyChange(const SpriteTilingProperty& property);
    // Copies the property of the game object's sprite renderer, when there
    // is one; nothing is rebuilt.
    void UpdateFromRenderer(GameObject* gameObject);

    bool IsAutoTilingActive() const { return m_AutoTiling && m_SpriteTilingProperty.drawMode != 0; }
    bool GetAutoTiling() const { return m_AutoTiling; }
    void SetAutoTiling(bool autoTiling) { m_AutoTiling = autoTiling; }
    const SpriteTilingProperty& GetStoredTilingProperty() const { return m_SpriteTilingProperty; }

protected:
    template <class TransferFunction> void TransferTiling(TransferFunction& transfer)
    {
        transfer.Transfer(m_SpriteTilingProperty, "m_SpriteTilingProperty", 0x800011);
        transfer.Transfer(m_AutoTiling, "m_AutoTiling", 0x800000);
        transfer.Align();
    }

    bool m_AutoTiling = false;
    SpriteTilingProperty m_SpriteTilingProperty;
};

// The tiling message handler of a collider class deriving from the
// extension, registered at its class initialisation.
template <class Collider> void OnSpriteTilingPropertyChangeCallback(Object* receiver, int32_t, MessageData* data)
{
    if (const SpriteTilingProperty* property = data->GetData<const SpriteTilingProperty*>())
        static_cast<Collider*>(receiver)->OnSpriteTilingPropertyChange(*property);
}
