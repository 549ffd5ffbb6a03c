#include "Game/SpriteToolkit/PixSystem.h"

#include "Game/SpriteToolkit/PixResourceAsset.h"
#include "Managed/CorvaEngine/Resources.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/String.h"

namespace PixToolkit
{
constinit Nakri::ClassInfo PixResourceIndexEntry::s_Class{
    Nakri::DescribeClass<PixResourceIndexEntry>("", "PixResourceIndexEntry")};
constinit Nakri::ClassInfo PixSystem::s_Class{Nakri::DescribeClass<PixSystem>("", "PixSystem")};

CorvaEngine::Object* PixSystem::LoadWrapper(System::String* key)
{
    System::String* path = Nakri::StringMembers::Concat(System::String::New(kAssetPathPrefix), key);
    return CorvaEngine::Resources::Load(path, PixResourceAsset::StaticClass()->GetSystemType());
}

System::Object* PixSystem::WrappedObject(System::Object* loaded)
{
    PixResourceAsset* wrapper = Nakri::TryCast<PixResourceAsset>(loaded);
    // A wrapper whose engine object is gone counts as none.
    if (!CorvaEngine::Object::op_Inequality(wrapper, nullptr))
        return nullptr;
    return wrapper->objectReference.Get();
}

void PixSystem::Register(Nakri::ImageBuilder& image)
{
    constexpr uint32_t kPublicSerializable = Nakri::kTypePublic | Nakri::kTypeSerializable;
    image.Class<PixResourceIndexEntry>()
        .TypeAttributes(kPublicSerializable)
        .Field("resourceId", &PixResourceIndexEntry::resourceId)
        .Field("assetName", &PixResourceIndexEntry::assetName)
        .Field("assetId", &PixResourceIndexEntry::assetId);
    image.Class<PixSystem>().TypeAttributes(Nakri::kTypePublic).Field("resourceIndex", &PixSystem::resourceIndex);
}
} // namespace PixToolkit
