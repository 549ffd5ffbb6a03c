/*
 * Implements the name queries on transition records and the equality of controller parameters. A
 * transition stores hashes, so its queries go through Animator::StringToHash, whereas a parameter
 * stores the managed name itself and compares it as a string. Register publishes the private
 * fields with read-only accessors, so scripts using those accessors can inspect the data but not
 * change it.
 */
#include "Managed/CorvaEngine/AnimatorRecords.h"

#include "Managed/CorvaEngine/Animator.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/StringMembers.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"

// The record holds hashes, a float, a bool and a bit mask. The reference-free flag stays true only
// as long as no managed reference joins them.
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::AnimatorTransitionInfo>::s_Class{
    Nakri::DescribeValueType<CorvaEngine::AnimatorTransitionInfo>("CorvaEngine", "AnimatorTransitionInfo",
                                                                  Nakri::kClassReferenceFree)};

namespace CorvaEngine
{
constinit Nakri::ClassInfo AnimatorControllerParameter::s_Class{
    Nakri::DescribeClass<AnimatorControllerParameter>("CorvaEngine", "AnimatorControllerParameter")};

bool AnimatorTransitionInfo::MatchesName(System::String* name) const
{
    // The second hash call is skipped when the short name already matches, so a match on the name
    // costs one native call, and a match on the full path or no match costs two.
    return Animator::StringToHash(name) == transitionNameHash || Animator::StringToHash(name) == fullPathHash;
}

bool AnimatorTransitionInfo::MatchesCustomName(System::String* name) const
{
    // The custom name is kept apart from the two that MatchesName tests. A null name hashes to 0
    // and so matches a transition whose customNameHash is 0.
    return Animator::StringToHash(name) == customNameHash;
}

void AnimatorTransitionInfo::Register(Nakri::ImageBuilder& image)
{
    // The raw transitionType is private, and scripts see its bits through two getters. A value of
    // 2 reports an entry transition, 4 an exit transition, and 6 reports both.
    image.Class<AnimatorTransitionInfo>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("fullPathHash", &AnimatorTransitionInfo::fullPathHash, Nakri::kFieldPrivate)
        .Field("customNameHash", &AnimatorTransitionInfo::customNameHash, Nakri::kFieldPrivate)
        .Field("transitionNameHash", &AnimatorTransitionInfo::transitionNameHash, Nakri::kFieldPrivate)
        .Field("normalizedTime", &AnimatorTransitionInfo::normalizedTime, Nakri::kFieldPrivate)
        .Field("fromAnyState", &AnimatorTransitionInfo::fromAnyState, Nakri::kFieldPrivate)
        .Field("transitionType", &AnimatorTransitionInfo::transitionType, Nakri::kFieldPrivate)
        .Method<&AnimatorTransitionInfo::MatchesName>("MatchesName")
        .Method<&AnimatorTransitionInfo::MatchesCustomName>("MatchesCustomName")
        .Method<&AnimatorTransitionInfo::get_fullPathHash>("get_fullPathHash")
        .Method<&AnimatorTransitionInfo::get_customNameHash>("get_customNameHash")
        .Method<&AnimatorTransitionInfo::get_transitionNameHash>("get_transitionNameHash")
        .Method<&AnimatorTransitionInfo::get_normalizedTime>("get_normalizedTime")
        .Method<&AnimatorTransitionInfo::get_anyState>("get_anyState")
        .Method<&AnimatorTransitionInfo::get_isEntryTransition>("get_isEntryTransition")
        .Method<&AnimatorTransitionInfo::get_isExitTransition>("get_isExitTransition");
}

bool AnimatorControllerParameter::Equals(System::Object* other)
{
    // Compares class pointers for identity, which also makes the cast below valid. Null has to be
    // ruled out first, as GetClass is called on the object.
    if (other == nullptr || other->GetClass() != &s_Class)
        return false;
    const auto* parameter = static_cast<const AnimatorControllerParameter*>(other);
    // The defaults are all compared, whatever m_Type says, so two parameters of the same type
    // differ even if only a default of another type does. For floats, 0.0f and -0.0f count as
    // equal.
    return Nakri::StringMembers::Equals(m_Name, parameter->m_Name) && m_Type == parameter->m_Type &&
           m_DefaultFloat == parameter->m_DefaultFloat && m_DefaultInt == parameter->m_DefaultInt &&
           m_DefaultBool == parameter->m_DefaultBool;
}

int32_t AnimatorControllerParameter::GetHashCode()
{
    if (m_Name == nullptr)
        Nakri::RaiseNullReferenceException();
    // Only the name enters the hash. Equal parameters have equal names and so equal hashes, as
    // hash tables require; two parameters that share a name but differ in type or defaults
    // collide, and Equals tells them apart.
    return Nakri::StringMembers::GetHashCode(m_Name);
}

void AnimatorControllerParameter::Register(Nakri::ImageBuilder& image)
{
    // Equals and GetHashCode are flagged virtual because they take the place of the methods every
    // managed object has; the getters are ordinary methods.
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
        .Method<&AnimatorControllerParameter::get_defaultBool>("get_defaultBool")
        .Method<&AnimatorControllerParameter::Equals>("Equals", Nakri::kMethodPublic | Nakri::kMethodVirtual)
        .Method<&AnimatorControllerParameter::GetHashCode>("GetHashCode", Nakri::kMethodPublic | Nakri::kMethodVirtual);
}
} // namespace CorvaEngine
