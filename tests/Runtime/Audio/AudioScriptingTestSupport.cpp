#include "tests/Runtime/Audio/AudioScriptingTestSupport.h"

#include "Managed/CorvaEngine/CorvaEngineImage.h"
#include "Managed/CorvaEngine/Object.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Services/Threads/Thread.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"

#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/ManagedException.h"

namespace AudioScriptingTests
{
namespace
{
class AudioClipStandIn : public CorvaEngine::Object
{
    NAKRI_CLASS(AudioClipStandIn, CorvaEngine::Object)

public:
    void InvokePCMReaderCallback_Internal(Nakri::Array<float>* data)
    {
        StandIns& record = GetStandIns();
        record.readerCalls.fetch_add(1);
        if (!CurrentThreadIsMainThread())
            record.readerCallsOffMainThread.fetch_add(1);
        record.lastReaderLength.store(data != nullptr ? data->GetLength() : -1);
        if (record.readerRaises.load())
            Nakri::RaiseArgumentException("the reader raised");
        for (int32_t i = 0; data != nullptr && i < data->GetLength(); ++i)
            (*data)[i] = record.fill.load();
    }
    void InvokePCMSetPositionCallback_Internal(int32_t position)
    {
        GetStandIns().setPositionCalls.fetch_add(1);
        GetStandIns().lastPosition.store(position);
    }
};

class AudioSettingsStandIn : public System::Object
{
    NAKRI_CLASS(AudioSettingsStandIn, System::Object)

public:
    static void InvokeOnAudioConfigurationChanged(bool deviceWasChanged)
    {
        StandIns& record = GetStandIns();
        record.configurationChanges.push_back(deviceWasChanged);
        if (record.settingsRaise)
            Nakri::RaiseArgumentException("the handler raised");
        if (record.onConfigurationChanged)
            record.onConfigurationChanged();
    }
};

constinit Nakri::ClassInfo AudioClipStandIn::s_Class{
    Nakri::DescribeClass<AudioClipStandIn>("CorvaEngine", "AudioClip")};
constinit Nakri::ClassInfo AudioSettingsStandIn::s_Class{
    Nakri::DescribeClass<AudioSettingsStandIn>("CorvaEngine", "AudioSettings")};

void RegisterStandIns(Nakri::ImageBuilder& image)
{
    image.Class<AudioClipStandIn>()
        .Method<&AudioClipStandIn::InvokePCMReaderCallback_Internal>("InvokePCMReaderCallback_Internal")
        .Method<&AudioClipStandIn::InvokePCMSetPositionCallback_Internal>("InvokePCMSetPositionCallback_Internal");
    image.Class<AudioSettingsStandIn>().Method<&AudioSettingsStandIn::InvokeOnAudioConfigurationChanged>(
        "InvokeOnAudioConfigurationChanged");
}
} // namespace

void StandIns::Reset()
{
    fill = 0.5f;
    readerRaises = false;
    readerCalls = 0;
    readerCallsOffMainThread = 0;
    lastReaderLength = 0;
    setPositionCalls = 0;
    lastPosition = -1;
    configurationChanges.clear();
    settingsRaise = false;
    onConfigurationChanged = nullptr;
}

StandIns& GetStandIns()
{
    static StandIns standIns;
    return standIns;
}

void EnsureAudioScriptingStarted()
{
    static const bool started = []
    {
        EnsureObjectModelStarted();
        SetScriptingExceptionsFatal(false);
        AddCorvaEngineClasses(&RegisterStandIns);
        const char* const arguments[] = {""};
        return InitializeScriptingRuntime("/bundle/Data/Managed", "/bundle/Data/Managed", 1, arguments);
    }();
    (void)started;
}

ScopedEngineAssembly::ScopedEngineAssembly()
{
    m_Manager = NewTestObject<MonoManager>();
    m_Manager->GetAssemblyNames().push_back(core::string(kCorvaEngineImageName));
    m_Manager->AfterLoad(0);
}

ScopedEngineAssembly::~ScopedEngineAssembly()
{
    DestroySingleObject(m_Manager);
}
} // namespace AudioScriptingTests
