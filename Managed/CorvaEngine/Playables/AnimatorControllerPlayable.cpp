#include "Managed/CorvaEngine/Playables/AnimatorControllerPlayable.h"

#include "Managed/CorvaEngine/AnimationEvent.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/List.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/String.h"

template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::Animations::AnimatorControllerPlayable>::s_Class{
    Nakri::DescribeValueType<CorvaEngine::Animations::AnimatorControllerPlayable>(
        "CorvaEngine.Animations", "AnimatorControllerPlayable", Nakri::kClassReferenceFree)};

template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::AnimatorTransitionInfo>::s_Class{
    Nakri::DescribeValueType<CorvaEngine::AnimatorTransitionInfo>("CorvaEngine", "AnimatorTransitionInfo",
                                                                  Nakri::kClassReferenceFree)};

namespace CorvaEngine
{
constinit Nakri::ClassInfo AnimatorControllerParameter::s_Class{
    Nakri::DescribeClass<AnimatorControllerParameter>("CorvaEngine", "AnimatorControllerParameter")};

static_assert(sizeof(AnimatorTransitionInfo) == 24, "the transition record is copied whole from the native one");

void AnimatorTransitionInfo::Register(Nakri::ImageBuilder& image)
{
    image.Class<AnimatorTransitionInfo>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("m_FullPath", &AnimatorTransitionInfo::m_FullPath, Nakri::kFieldPrivate)
        .Field("m_UserName", &AnimatorTransitionInfo::m_UserName, Nakri::kFieldPrivate)
        .Field("m_Name", &AnimatorTransitionInfo::m_Name, Nakri::kFieldPrivate)
        .Field("m_NormalizedTime", &AnimatorTransitionInfo::m_NormalizedTime, Nakri::kFieldPrivate)
        .Field("m_AnyState", &AnimatorTransitionInfo::m_AnyState, Nakri::kFieldPrivate)
        .Field("m_TransitionType", &AnimatorTransitionInfo::m_TransitionType, Nakri::kFieldPrivate);
}

void AnimatorControllerParameter::Register(Nakri::ImageBuilder& image)
{
    image.Class<AnimatorControllerParameter>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed)
        .Field("m_Name", &AnimatorControllerParameter::m_Name, Nakri::kFieldPrivate)
        .Field("m_Type", &AnimatorControllerParameter::m_Type, Nakri::kFieldPrivate)
        .Field("m_DefaultFloat", &AnimatorControllerParameter::m_DefaultFloat, Nakri::kFieldPrivate)
        .Field("m_DefaultInt", &AnimatorControllerParameter::m_DefaultInt, Nakri::kFieldPrivate)
        .Field("m_DefaultBool", &AnimatorControllerParameter::m_DefaultBool, Nakri::kFieldPrivate)
        .Method<&AnimatorControllerParameter::get_name>("get_name")
        .Method<&AnimatorControllerParameter::get_type>("get_type")
        .Method<&AnimatorControllerParameter::get_defaultFloat>("get_defaultFloat")
        .Method<&AnimatorControllerParameter::get_defaultInt>("get_defaultInt")
        .Method<&AnimatorControllerParameter::get_defaultBool>("get_defaultBool");
}

namespace Animations
{
void AnimatorControllerPlayable::Register(Nakri::ImageBuilder& image)
{
    // The list the clip queries fill: the backing array second, then its
    // size and version, as the class library's lists.
    using ClipInfoList = System::Collections::Generic::List<AnimatorClipInfo>;
    static constexpr int32_t kDefaultCapacity = ClipInfoList::kDefaultCapacity;
    image.Class<ClipInfoList>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSerializable)
        .GenericInstanceOf(&System::Collections::Generic::ListDefinition::s_Class,
                           {Nakri::ClassOf<AnimatorClipInfo>::Get()})
        .StaticField("DefaultCapacity", &kDefaultCapacity, Nakri::kFieldPrivate)
        .Field("_items", &ClipInfoList::_items, Nakri::kFieldPrivate)
        .Field("_size", &ClipInfoList::_size, Nakri::kFieldPrivate)
        .Field("_version", &ClipInfoList::_version, Nakri::kFieldPrivate)
        .Method<&ClipInfoList::Count>("get_Count")
        .Method<&ClipInfoList::Clear>("Clear");
    image.Class<AnimatorControllerPlayable>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("m_Handle", &AnimatorControllerPlayable::m_Handle, Nakri::kFieldPrivate);
}
} // namespace Animations
} // namespace CorvaEngine
