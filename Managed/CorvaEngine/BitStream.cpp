/*
 * Gives scripts a two-way view of a native network packer. The Serialize overloads end in the
 * packer bound by New, fetched through Packer(), which raises once Unbind has cleared it. Values
 * come by reference because the same call sends them or overwrites them, depending on the packer's
 * direction. Composite values go field by field in a fixed order with no tag added here, so both
 * ends have to make the same calls in the same order.
 */
#include "Managed/CorvaEngine/BitStream.h"

#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Runtime/Network/Multiplayer/BitstreamPacker.h"

namespace CorvaEngine
{
namespace
{
// What a script's float takes when it gives no maximum difference.
constexpr float kScriptStreamDefaultDelta = 0.00001f;
} // namespace

constinit Nakri::ClassInfo BitStream::s_Class{Nakri::DescribeClass<BitStream>("CorvaEngine", "BitStream")};

// The packer is borrowed, not owned. Whoever creates the stream has to call Unbind before the
// packer dies, because Packer() can detect only null, not a pointer left dangling.
BitStream* BitStream::New(BitstreamPacker* packer)
{
    BitStream* stream = static_cast<BitStream*>(s_Class.New());
    stream->m_Packer = packer;
    return stream;
}

BitstreamPacker& BitStream::Packer() const
{
    if (m_Packer == nullptr)
        Nakri::RaiseInvalidOperationException("A BitStream can only be used during the OnSerializeNetworkView call it "
                                               "was given to.");
    return *m_Packer;
}

bool BitStream::get_isReading() const
{
    return Packer().IsReading();
}

bool BitStream::get_isWriting() const
{
    return Packer().IsWriting();
}

void BitStream::Serialize(bool& value)
{
    Packer().Serialize(value);
}

void BitStream::Serialize(int32_t& value)
{
    Packer().Serialize(value);
}

void BitStream::Serialize(float& value)
{
    Packer().Serialize(value, kScriptStreamDefaultDelta);
}

void BitStream::Serialize(float& value, float maxDelta)
{
    Packer().Serialize(value, maxDelta);
}

void BitStream::Serialize(Vector3& value)
{
    // The default difference applies to each component separately, not to the vector's length.
    Serialize(value, kScriptStreamDefaultDelta);
}

void BitStream::Serialize(Vector3& value, float maxDelta)
{
    // Fetched before the first component, so an unbound stream raises with value untouched. The x,
    // y, z order below is the order on the stream.
    BitstreamPacker& packer = Packer();
    packer.Serialize(value.x, maxDelta);
    packer.Serialize(value.y, maxDelta);
    packer.Serialize(value.z, maxDelta);
}

void BitStream::Serialize(Quaternion& value)
{
    Serialize(value, kScriptStreamDefaultDelta);
}

void BitStream::Serialize(Quaternion& value, float maxDelta)
{
    // The four components pass through independently, w last, and are not renormalised here.
    BitstreamPacker& packer = Packer();
    packer.Serialize(value.x, maxDelta);
    packer.Serialize(value.y, maxDelta);
    packer.Serialize(value.z, maxDelta);
    packer.Serialize(value.w, maxDelta);
}

void BitStream::Serialize(NetworkViewID& value)
{
    // The packer works on the native ID type, so the fields go into a local and come back
    // afterwards. The copy back runs in both directions and is what delivers the result when
    // reading. The casts keep the bits: -1 goes in as 4294967295 and returns as -1.
    BitstreamPacker& packer = Packer();
    ::NetworkViewID viewID{uint32_t(value.a), uint32_t(value.b), uint32_t(value.c)};
    packer.Serialize(viewID);
    value.a = int32_t(viewID.levelPrefix);
    value.b = int32_t(viewID.id);
    value.c = int32_t(viewID.type);
}

void BitStream::Serialize(NetworkPlayer& value)
{
    // Only the index travels for a player.
    Packer().Serialize(value.index);
}

void BitStream::Register(Nakri::ImageBuilder& image)
{
    using Bool = void (BitStream::*)(bool&);
    using Int = void (BitStream::*)(int32_t&);
    using Float = void (BitStream::*)(float&);
    using FloatDelta = void (BitStream::*)(float&, float);
    using Vector = void (BitStream::*)(Vector3&);
    using VectorDelta = void (BitStream::*)(Vector3&, float);
    using Rotation = void (BitStream::*)(Quaternion&);
    using RotationDelta = void (BitStream::*)(Quaternion&, float);
    using ViewID = void (BitStream::*)(NetworkViewID&);
    using Player = void (BitStream::*)(NetworkPlayer&);
    // The casts each pick one overload, since the bare member name would be ambiguous as a
    // template argument. New and Unbind are not registered here, which leaves binding to native
    // code.
    image.Class<BitStream>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed)
        .Method<&BitStream::get_isReading>("get_isReading")
        .Method<&BitStream::get_isWriting>("get_isWriting")
        .Method<static_cast<Bool>(&BitStream::Serialize)>("Serialize")
        .Method<static_cast<Int>(&BitStream::Serialize)>("Serialize")
        .Method<static_cast<Float>(&BitStream::Serialize)>("Serialize")
        .Method<static_cast<FloatDelta>(&BitStream::Serialize)>("Serialize")
        .Method<static_cast<Vector>(&BitStream::Serialize)>("Serialize")
        .Method<static_cast<VectorDelta>(&BitStream::Serialize)>("Serialize")
        .Method<static_cast<Rotation>(&BitStream::Serialize)>("Serialize")
        .Method<static_cast<RotationDelta>(&BitStream::Serialize)>("Serialize")
        .Method<static_cast<ViewID>(&BitStream::Serialize)>("Serialize")
        .Method<static_cast<Player>(&BitStream::Serialize)>("Serialize");
}
} // namespace CorvaEngine
