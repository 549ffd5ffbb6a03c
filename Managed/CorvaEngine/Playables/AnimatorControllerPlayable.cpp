#include "Managed/CorvaEngine/Playables/AnimatorControllerPlayable.h"

#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::Animations::AnimatorControllerPlayable>::s_Class{
    Nakri::DescribeValueType<CorvaEngine::Animations::AnimatorControllerPlayable>(
        "CorvaEngine.Animations", "AnimatorControllerPlayable", Nakri::kClassReferenceFree)};

namespace CorvaEngine
{
namespace Animations
{
void AnimatorControllerPlayable::Register(Nakri::ImageBuilder& image)
{
    image.Class<AnimatorControllerPlayable>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("m_Handle", &AnimatorControllerPlayable::m_Handle, Nakri::kFieldPrivate);
}
} // namespace Animations
} // namespace CorvaEngine
