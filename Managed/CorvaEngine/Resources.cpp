#include "Managed/CorvaEngine/Resources.h"

#include "Managed/CorvaEngine/Coroutine.h"
#include "Managed/CorvaEngine/InternalCall.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/String.h"
#include "Platform/ManagedRuntime/Type.h"

namespace CorvaEngine
{
constinit Nakri::ClassInfo Resources::s_Class{Nakri::DescribeClass<Resources>("CorvaEngine", "Resources")};
constinit Nakri::ClassInfo ResourceRequest::s_Class{
    Nakri::DescribeClass<ResourceRequest>("CorvaEngine", "ResourceRequest")};

CorvaEngine::Object* Resources::Load(System::String* path, System::Type* systemTypeInstance)
{
    static constinit InternalCall<CorvaEngine::Object*(System::String*, System::Type*)> call(
        "CorvaEngine.Resources::Load");
    return call(path, systemTypeInstance);
}

void Resources::UnloadAsset(CorvaEngine::Object* assetToUnload)
{
    static constinit InternalCall<void(CorvaEngine::Object*)> call("CorvaEngine.Resources::UnloadAsset");
    call(assetToUnload);
}

AsyncOperation* Resources::UnloadUnusedAssets()
{
    static constinit InternalCall<AsyncOperation*()> call("CorvaEngine.Resources::UnloadUnusedAssets");
    return call();
}

void Resources::Register(Nakri::ImageBuilder& image)
{
    using WithType = CorvaEngine::Object* (*)(System::String*, System::Type*);
    using PathOnly = CorvaEngine::Object* (*)(System::String*);
    image.Class<Resources>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed)
        .Method<static_cast<WithType>(&Resources::Load)>("Load")
        .Method<static_cast<PathOnly>(&Resources::Load)>("Load")
        .Method<&Resources::UnloadAsset>("UnloadAsset")
        .Method<&Resources::UnloadUnusedAssets>("UnloadUnusedAssets");
    ResourceRequest::Register(image);
}

void ResourceRequest::Register(Nakri::ImageBuilder& image)
{
    image.Class<ResourceRequest>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("m_Path", &ResourceRequest::m_Path, Nakri::kFieldPrivate)
        .Field("m_Type", &ResourceRequest::m_Type, Nakri::kFieldPrivate)
        .Constructor<&ResourceRequest::Construct>()
        .Method<&ResourceRequest::get_asset>("get_asset");
}
} // namespace CorvaEngine
