/*
 * Supplies the do-nothing callbacks that script behaviours inherit, a shallow Clone, and the
 * registration that publishes them all to the managed runtime as virtual methods. A derived class
 * replaces just the callbacks it needs, and the rest fall through to the empty bodies here. Clone
 * works from the runtime class of the object, so derived classes need no copy code of their own.
 */
#include "Managed/CorvaEngine/Playables/PlayableBehaviour.h"

#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

#include <cstring>

namespace CorvaEngine
{
namespace Playables
{
constinit Nakri::ClassInfo PlayableBehaviour::s_Class{
    Nakri::DescribeClass<PlayableBehaviour>("CorvaEngine.Playables", "PlayableBehaviour")};

void PlayableBehaviour::OnGraphStart(Playable) {}
void PlayableBehaviour::OnGraphStop(Playable) {}
void PlayableBehaviour::OnPlayableCreate(Playable) {}
void PlayableBehaviour::OnPlayableDestroy(Playable) {}
void PlayableBehaviour::OnBehaviourPlay(Playable, FrameData) {}
void PlayableBehaviour::OnBehaviourPause(Playable, FrameData) {}
void PlayableBehaviour::PrepareFrame(Playable, FrameData) {}
void PlayableBehaviour::ProcessFrame(Playable, FrameData, System::Object*) {}

System::Object* PlayableBehaviour::Clone()
{
    const Nakri::ClassInfo* klass = GetClass();
    System::Object* copy = klass->New();
    // The header is skipped so that the copy keeps the one New gave it. The size comes from the
    // object's own class, so fields added by a derived class are copied too. Reference fields are
    // copied as pointers, so both objects share what they refer to. A failed allocation is
    // returned as null.
    if (copy != nullptr)
        std::memcpy(reinterpret_cast<char*>(copy) + System::Object::kHeaderSize,
                    reinterpret_cast<const char*>(this) + System::Object::kHeaderSize,
                    klass->GetInstanceSize() - System::Object::kHeaderSize);
    return copy;
}

void PlayableBehaviour::Register(Nakri::ImageBuilder& image)
{
    constexpr uint32_t kOverridable = Nakri::kMethodPublic | Nakri::kMethodVirtual;
    image.Class<PlayableBehaviour>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSerializable)
        .Method<&PlayableBehaviour::OnGraphStart>("OnGraphStart", kOverridable)
        .Method<&PlayableBehaviour::OnGraphStop>("OnGraphStop", kOverridable)
        .Method<&PlayableBehaviour::OnPlayableCreate>("OnPlayableCreate", kOverridable)
        .Method<&PlayableBehaviour::OnPlayableDestroy>("OnPlayableDestroy", kOverridable)
        .Method<&PlayableBehaviour::OnBehaviourPlay>("OnBehaviourPlay", kOverridable)
        .Method<&PlayableBehaviour::OnBehaviourPause>("OnBehaviourPause", kOverridable)
        .Method<&PlayableBehaviour::PrepareFrame>("PrepareFrame", kOverridable)
        .Method<&PlayableBehaviour::ProcessFrame>("ProcessFrame", kOverridable)
        .Method<&PlayableBehaviour::Clone>("Clone", kOverridable);
}
} // namespace Playables
} // namespace CorvaEngine
