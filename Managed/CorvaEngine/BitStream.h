#pragma once

// The stream a script's "OnSerializeNetworkView" packs its state into or
// reads it from: bound to the state's packer for the call only, so that a
// script keeping it afterwards gets an exception rather than a dead packer.

#include "Managed/CorvaEngine/NetworkMessageInfo.h"
#include "Managed/CorvaEngine/Quaternion.h"
#include "Managed/CorvaEngine/Vector3.h"
#include "Platform/ManagedRuntime/Object.h"

class BitstreamPacker;

namespace Nakri
{
class ImageBuilder;
}

namespace CorvaEngine
{
class BitStream : public System::Object
{
    NAKRI_CLASS(BitStream, System::Object)

public:
    static BitStream* New(BitstreamPacker* packer);
    void Unbind() { m_Packer = nullptr; }

    bool get_isReading() const;
    bool get_isWriting() const;
    void Serialize(bool& value);
    void Serialize(int32_t& value);
    void Serialize(float& value);
    void Serialize(float& value, float maxDelta);
    void Serialize(Vector3& value);
    void Serialize(Vector3& value, float maxDelta);
    void Serialize(Quaternion& value);
    void Serialize(Quaternion& value, float maxDelta);
    void Serialize(NetworkViewID& value);
    void Serialize(NetworkPlayer& value);

    static void Register(Nakri::ImageBuilder& image);

private:
    BitstreamPacker& Packer() const;

    // Not traced: a native object that lives on the caller's stack.
    BitstreamPacker* m_Packer = nullptr;
};
} // namespace CorvaEngine
