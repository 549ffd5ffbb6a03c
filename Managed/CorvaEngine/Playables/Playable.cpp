#include "Managed/CorvaEngine/Playables/Playable.h"

#include "Managed/CorvaEngine/InternalCall.h"
#include "Managed/CorvaEngine/ValueTypeRules.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"

template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::Playables::PlayState>::s_Class{
    Nakri::DescribeEnum<CorvaEngine::Playables::PlayState>("CorvaEngine.Playables", "PlayState")};
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::Playables::Playable>::s_Class{
    Nakri::DescribeValueType<CorvaEngine::Playables::Playable>("CorvaEngine.Playables", "Playable",
                                                               Nakri::kClassReferenceFree)};
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::Playables::PlayableOutput>::s_Class{
    Nakri::DescribeValueType<CorvaEngine::Playables::PlayableOutput>("CorvaEngine.Playables", "PlayableOutput",
                                                                     Nakri::kClassReferenceFree)};
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::Playables::ScriptPlayableOutput>::s_Class{
    Nakri::DescribeValueType<CorvaEngine::Playables::ScriptPlayableOutput>(
        "CorvaEngine.Playables", "ScriptPlayableOutput", Nakri::kClassReferenceFree)};
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::Playables::FrameData>::s_Class{
    Nakri::DescribeValueType<CorvaEngine::Playables::FrameData>("CorvaEngine.Playables", "FrameData",
                                                                Nakri::kClassReferenceFree)};

namespace CorvaEngine
{
namespace Playables
{
Playable Playable::Create(PlayableGraph graph, int32_t inputCount)
{
    Playable playable(graph.CreatePlayableHandle());
    PlayableExtensions::SetInputCount(playable, inputCount);
    return playable;
}

Playable Playable::get_Null()
{
    static const Playable s_Null(PlayableHandle::get_Null());
    return s_Null;
}

System::Type* Playable::GetPlayableType()
{
    return m_Handle.GetPlayableType();
}

PlayableOutput PlayableOutput::get_Null()
{
    static const PlayableOutput s_Null(PlayableOutputHandle::get_Null());
    return s_Null;
}

System::Type* PlayableOutput::GetPlayableOutputType()
{
    return m_Handle.GetPlayableOutputType();
}

ScriptPlayableOutput::ScriptPlayableOutput(PlayableOutputHandle handle)
{
    if (handle.IsValid() && !handle.IsPlayableOutputOfType<ScriptPlayableOutput>())
        Nakri::Raise(System::InvalidCastException::New(
            "ScriptPlayableOutput: the handle is of another kind of output; a ScriptPlayableOutput needs a script "
            "output."));
    m_Handle = handle;
}

ScriptPlayableOutput ScriptPlayableOutput::Create(PlayableGraph graph, System::String* name)
{
    PlayableOutputHandle handle;
    if (!PlayableGraph::CreateScriptOutputInternal(&graph, name, &handle))
        return get_Null();
    return ScriptPlayableOutput(handle);
}

ScriptPlayableOutput ScriptPlayableOutput::get_Null()
{
    return ScriptPlayableOutput(PlayableOutputHandle::get_Null());
}

void ScriptPlayableOutput::Register(Nakri::ImageBuilder& image)
{
    image.Class<ScriptPlayableOutput>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("m_Handle", &ScriptPlayableOutput::m_Handle, Nakri::kFieldPrivate)
        .Method<&ScriptPlayableOutput::Create>("Create")
        .Method<&ScriptPlayableOutput::get_Null>("get_Null")
        .Method<&ScriptPlayableOutput::GetHandle>("GetHandle")
        .Method<&ScriptPlayableOutput::op_Implicit>("op_Implicit")
        .Method<&ScriptPlayableOutput::op_Explicit>("op_Explicit");
}

void PlayableOutput::Register(Nakri::ImageBuilder& image)
{
    image.Class<PlayableOutput>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("m_Handle", &PlayableOutput::m_Handle, Nakri::kFieldPrivate)
        .Method<&PlayableOutput::get_Null>("get_Null")
        .Method<&PlayableOutput::GetHandle>("GetHandle")
        .Method<&PlayableOutput::GetPlayableOutputType>("GetPlayableOutputType");
}

void Playable::Register(Nakri::ImageBuilder& image)
{
    image.Class<PlayState>()
        .TypeAttributes(Nakri::kTypePublic)
        .StaticField("Paused", &ValueRules::kEnumConstant<PlayState::Paused>)
        .StaticField("Playing", &ValueRules::kEnumConstant<PlayState::Playing>);
    image.Class<Playable>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("m_Handle", &Playable::m_Handle, Nakri::kFieldPrivate)
        .Method<&Playable::Create>("Create")
        .Method<&Playable::get_Null>("get_Null")
        .Method<&Playable::GetHandle>("GetHandle")
        .Method<&Playable::GetPlayableType>("GetPlayableType");
    PlayableOutput::Register(image);
    ScriptPlayableOutput::Register(image);
}

void FrameData::Register(Nakri::ImageBuilder& image)
{
    image.Class<FrameData>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("m_FrameID", &FrameData::m_FrameID, Nakri::kFieldPrivate)
        .Field("m_DeltaTime", &FrameData::m_DeltaTime, Nakri::kFieldPrivate)
        .Field("m_Weight", &FrameData::m_Weight, Nakri::kFieldPrivate)
        .Field("m_EffectiveWeight", &FrameData::m_EffectiveWeight, Nakri::kFieldPrivate)
        .Field("m_EffectiveSpeed", &FrameData::m_EffectiveSpeed, Nakri::kFieldPrivate)
        .Field("m_Flags", &FrameData::m_Flags, Nakri::kFieldPrivate);
}
} // namespace Playables
} // namespace CorvaEngine
