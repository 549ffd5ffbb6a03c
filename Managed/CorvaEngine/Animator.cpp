/*
 * Presents the animator component and two asset types to scripts. The only working method is the
 * name hash, which the state and transition records use to compare names with their stored hashes.
 */
#include "Managed/CorvaEngine/Animator.h"

#include "Managed/CorvaEngine/InternalCall.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/String.h"

namespace CorvaEngine
{
constinit Nakri::ClassInfo Animator::s_Class{Nakri::DescribeClass<Animator>("CorvaEngine", "Animator")};
constinit Nakri::ClassInfo RuntimeAnimatorController::s_Class{
    Nakri::DescribeClass<RuntimeAnimatorController>("CorvaEngine", "RuntimeAnimatorController")};
constinit Nakri::ClassInfo AvatarMask::s_Class{Nakri::DescribeClass<AvatarMask>("CorvaEngine", "AvatarMask")};

int32_t Animator::StringToHash(System::String* name)
{
    // Nothing is cached, so each call crosses into the engine; callers that compare repeatedly
    // should keep the result.
    static constinit InternalCall<int32_t(System::String*)> call("CorvaEngine.Animator::StringToHash");
    return call(name);
}

void Animator::Register(Nakri::ImageBuilder& image)
{
    image.Class<Animator>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed)
        .Method<&Animator::StringToHash>("StringToHash");
}

void RuntimeAnimatorController::Register(Nakri::ImageBuilder& image)
{
    // Left unsealed, unlike the other two classes here, so managed types may derive from it.
    image.Class<RuntimeAnimatorController>().TypeAttributes(Nakri::kTypePublic);
}

void AvatarMask::Register(Nakri::ImageBuilder& image)
{
    image.Class<AvatarMask>().TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed);
}
} // namespace CorvaEngine
