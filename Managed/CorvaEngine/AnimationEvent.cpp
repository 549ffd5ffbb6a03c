/*
 * Carries the data of an animation event to script code, together with the two value records that
 * describe an Animator as the sender. The records hold hashes and plain numbers, and name or tag
 * queries hash the given string and compare integers. In the event, eventSource decides which
 * sender fields are meaningful, and the sender getters check it before they answer. A
 * script-constructed event starts with no source. The Register methods list the fields and methods
 * under the names scripts use.
 */
#include "Managed/CorvaEngine/AnimationEvent.h"

#include "Managed/CorvaEngine/Animator.h"
#include "Managed/CorvaEngine/Debug.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/StringMembers.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"

#include <cstddef>
#include <cstring>
#include <type_traits>

// Reference-free holds because the record consists of integers and floats. A managed reference
// added to it would make this flag untrue, and the collector relies on such a flag to skip a
// type's contents.
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::AnimatorStateInfo>::s_Class{
    Nakri::DescribeValueType<CorvaEngine::AnimatorStateInfo>("CorvaEngine", "AnimatorStateInfo",
                                                             Nakri::kClassReferenceFree)};
// The clip is held as an integer ID and not as an object pointer, so this record is reference-free
// too.
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::AnimatorClipInfo>::s_Class{
    Nakri::DescribeValueType<CorvaEngine::AnimatorClipInfo>("CorvaEngine", "AnimatorClipInfo",
                                                            Nakri::kClassReferenceFree)};

namespace CorvaEngine
{
// No finalizer is passed, as the event owns no native memory: its fields are managed references
// and plain values.
constinit Nakri::ClassInfo AnimationEvent::s_Class{
    Nakri::DescribeClass<AnimationEvent>("CorvaEngine", "AnimationEvent")};

// Nine fields of 4 bytes make 36. The loop flag is an int32_t and not a bool so that it fills a
// whole slot like the others; adding, removing or resizing a field has to be matched on the native
// side.
static_assert(sizeof(AnimatorStateInfo) == 36 && std::is_trivially_copyable_v<AnimatorStateInfo>,
              "the state record is copied whole from the native one");
// A 4-byte ID and a 4-byte weight make 8.
static_assert(sizeof(AnimatorClipInfo) == 8 && std::is_trivially_copyable_v<AnimatorClipInfo>,
              "the clip record is copied whole");

namespace
{
// Turns the C string into a managed one for the script log and then returns normally, so the
// calling getter carries on to its return statement.
void LogWrongSource(const char* message)
{
    Debug::LogError(System::String::New(message));
}
} // namespace

bool AnimatorStateInfo::MatchesName(System::String* name) const
{
    // Hashed once and kept, so the three comparisons cost a single native call. Only hashes are
    // compared: two different names with the same CRC-32 would both match, and a null name,
    // hashing to 0, matches a record in which one of the three hashes is still 0.
    const int32_t hash = Animator::StringToHash(name);
    return hash == fullPathHash || hash == stateNameHash || hash == qualifiedNameHash;
}

bool AnimatorStateInfo::MatchesTag(System::String* tag) const
{
    // Compares against the tag alone; a state's name never matches here, unless its hash happens
    // to equal the tag's.
    return Animator::StringToHash(tag) == tagHash;
}

void AnimatorStateInfo::Register(Nakri::ImageBuilder& image)
{
    // The fields are private to scripts, which read them through the getters. The field loop is
    // registered as the stored integer, while get_loop turns any nonzero value into true.
    image.Class<AnimatorStateInfo>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("stateNameHash", &AnimatorStateInfo::stateNameHash, Nakri::kFieldPrivate)
        .Field("qualifiedNameHash", &AnimatorStateInfo::qualifiedNameHash, Nakri::kFieldPrivate)
        .Field("fullPathHash", &AnimatorStateInfo::fullPathHash, Nakri::kFieldPrivate)
        .Field("normalizedTime", &AnimatorStateInfo::normalizedTime, Nakri::kFieldPrivate)
        .Field("length", &AnimatorStateInfo::length, Nakri::kFieldPrivate)
        .Field("speed", &AnimatorStateInfo::speed, Nakri::kFieldPrivate)
        .Field("speedMultiplier", &AnimatorStateInfo::speedMultiplier, Nakri::kFieldPrivate)
        .Field("tagHash", &AnimatorStateInfo::tagHash, Nakri::kFieldPrivate)
        .Field("loop", &AnimatorStateInfo::loop, Nakri::kFieldPrivate)
        .Method<&AnimatorStateInfo::MatchesName>("MatchesName")
        .Method<&AnimatorStateInfo::MatchesTag>("MatchesTag")
        .Method<&AnimatorStateInfo::get_fullPathHash>("get_fullPathHash")
        .Method<&AnimatorStateInfo::get_stateNameHash>("get_stateNameHash")
        .Method<&AnimatorStateInfo::get_qualifiedNameHash>("get_qualifiedNameHash")
        .Method<&AnimatorStateInfo::get_normalizedTime>("get_normalizedTime")
        .Method<&AnimatorStateInfo::get_length>("get_length")
        .Method<&AnimatorStateInfo::get_speed>("get_speed")
        .Method<&AnimatorStateInfo::get_speedMultiplier>("get_speedMultiplier")
        .Method<&AnimatorStateInfo::get_tagHash>("get_tagHash")
        .Method<&AnimatorStateInfo::get_loop>("get_loop");
}

void AnimatorClipInfo::Register(Nakri::ImageBuilder& image)
{
    // Both fields are private and no accessor is registered with them.
    image.Class<AnimatorClipInfo>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("m_ClipInstanceID", &AnimatorClipInfo::m_ClipInstanceID, Nakri::kFieldPrivate)
        .Field("m_Weight", &AnimatorClipInfo::m_Weight, Nakri::kFieldPrivate);
}

void AnimationEvent::Construct()
{
    // Sets each field again instead of relying on the C++ member initializers, which leave both
    // strings null.
    time = 0.0f;
    // A name that is not null lets ComputeHash run on a fresh event without raising.
    functionName = System::String::New("");
    data = System::String::New("");
    objectReferenceParameter = nullptr;
    floatParameter = 0.0f;
    intParameter = 0;
    messageOptions = 0;
    // No setter for the source exists in this class, so an event made by a script stays at
    // kSourceNone unless the field is written directly.
    eventSource = kSourceNone;
    m_StateSender = nullptr;
    senderStateInfo = AnimatorStateInfo();
    senderClipInfo = AnimatorClipInfo();
}

System::Object* AnimationEvent::get_senderState()
{
    // The test is for one exact source, so kSourceNone fails it just as kSourceAnimator does. A
    // freshly constructed event therefore logs the error here and then returns null.
    if (eventSource != kSourceLegacy)
        LogWrongSource("AnimationEvent.senderState is only set on events raised by the legacy Animation component "
                       "(eventSource 1).");
    return m_StateSender;
}

AnimatorStateInfo AnimationEvent::get_senderStateInfo()
{
    if (eventSource != kSourceAnimator)
        LogWrongSource("AnimationEvent.senderStateInfo is only set on events raised by an Animator (eventSource 2).");
    // Returned by value, so changing the result does not change the event. On a freshly
    // constructed event it is a record of zeros.
    return senderStateInfo;
}

AnimatorClipInfo AnimationEvent::get_senderClipInfo()
{
    // The same source check as for the state record, since both records describe an Animator as
    // the sender.
    if (eventSource != kSourceAnimator)
        LogWrongSource("AnimationEvent.senderClipInfo is only set on events raised by an Animator (eventSource 2).");
    return senderClipInfo;
}

int32_t AnimationEvent::ComputeHash()
{
    // Has to come before the hash call below, which takes the name as a plain argument.
    if (functionName == nullptr)
        Nakri::RaiseNullReferenceException();
    uint32_t timeBits;
    // Copies the bit pattern, which a pointer cast could not do without breaking the aliasing
    // rules. Because bits and not values count, 0.0f and -0.0f give different hashes although they
    // compare equal.
    std::memcpy(&timeBits, &time, sizeof(timeBits));
    // Made unsigned before the arithmetic, because signed overflow would be undefined in C++ while
    // unsigned wraps.
    const uint32_t nameHash = uint32_t(Nakri::StringMembers::GetHashCode(functionName));
    // With a name hash of 10 and a time of 1.0f, whose bits are 1065353216, the result is 10 * 33
    // + 1065353216 = 1065353546.
    return int32_t(nameHash * 33u + timeBits);
}

void AnimationEvent::Register(Nakri::ImageBuilder& image)
{
    // The data and stringArgument accessors are two names for the one field data, so setting
    // either changes what both return. The source and the sender fields get no setters, which
    // leaves them read-only to scripts that go through the accessors.
    image.Class<AnimationEvent>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("time", &AnimationEvent::time, Nakri::kFieldPrivate)
        .Field("functionName", &AnimationEvent::functionName, Nakri::kFieldPrivate)
        .Field("data", &AnimationEvent::data, Nakri::kFieldPrivate)
        .Field("objectReferenceParameter", &AnimationEvent::objectReferenceParameter, Nakri::kFieldPrivate)
        .Field("floatParameter", &AnimationEvent::floatParameter, Nakri::kFieldPrivate)
        .Field("intParameter", &AnimationEvent::intParameter, Nakri::kFieldPrivate)
        .Field("messageOptions", &AnimationEvent::messageOptions, Nakri::kFieldPrivate)
        .Field("eventSource", &AnimationEvent::eventSource, Nakri::kFieldPrivate)
        .Field("m_StateSender", &AnimationEvent::m_StateSender, Nakri::kFieldPrivate)
        .Field("senderStateInfo", &AnimationEvent::senderStateInfo, Nakri::kFieldPrivate)
        .Field("senderClipInfo", &AnimationEvent::senderClipInfo, Nakri::kFieldPrivate)
        .Constructor<&AnimationEvent::Construct>()
        .Method<&AnimationEvent::get_data>("get_data")
        .Method<&AnimationEvent::set_data>("set_data")
        .Method<&AnimationEvent::get_stringArgument>("get_stringArgument")
        .Method<&AnimationEvent::set_stringArgument>("set_stringArgument")
        .Method<&AnimationEvent::get_floatParameter>("get_floatParameter")
        .Method<&AnimationEvent::set_floatParameter>("set_floatParameter")
        .Method<&AnimationEvent::get_intParameter>("get_intParameter")
        .Method<&AnimationEvent::set_intParameter>("set_intParameter")
        .Method<&AnimationEvent::get_objectReferenceParameter>("get_objectReferenceParameter")
        .Method<&AnimationEvent::set_objectReferenceParameter>("set_objectReferenceParameter")
        .Method<&AnimationEvent::get_functionName>("get_functionName")
        .Method<&AnimationEvent::set_functionName>("set_functionName")
        .Method<&AnimationEvent::get_time>("get_time")
        .Method<&AnimationEvent::set_time>("set_time")
        .Method<&AnimationEvent::get_messageOptions>("get_messageOptions")
        .Method<&AnimationEvent::set_messageOptions>("set_messageOptions")
        .Method<&AnimationEvent::get_raisedByLegacyAnimation>("get_raisedByLegacyAnimation")
        .Method<&AnimationEvent::get_raisedByAnimator>("get_raisedByAnimator")
        .Method<&AnimationEvent::get_senderState>("get_senderState")
        .Method<&AnimationEvent::get_senderStateInfo>("get_senderStateInfo")
        .Method<&AnimationEvent::get_senderClipInfo>("get_senderClipInfo")
        .Method<&AnimationEvent::ComputeHash>("ComputeHash");
}
} // namespace CorvaEngine
