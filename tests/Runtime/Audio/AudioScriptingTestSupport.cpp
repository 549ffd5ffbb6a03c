/*
 * Plugs native functions into the managed audio callbacks so that tests can watch calls made from
 * the scripting side. The runtime is started first, then a ScopedEngineAssembly makes the managed
 * classes available, and AttachStandIns hangs the handlers on a clip's wrapper. The handlers share
 * one process-wide record, which carries a test's orders to them (fill value, raise flags, hook)
 * and their observations back. That record outlives a single test, so Reset has to run between
 * tests.
 */
#include "tests/Runtime/Audio/AudioScriptingTestSupport.h"
#include "tests/Runtime/Audio/AudioTestScripts.h"

#include "Managed/CorvaEngine/AudioClip.h"
#include "Managed/CorvaEngine/CorvaEngineImage.h"
#include "Managed/CorvaEngine/Object.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Services/Threads/Thread.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"

#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/Image.h"
#include "Platform/ManagedRuntime/ManagedException.h"

namespace AudioScriptingTests
{
namespace
{
void ReadSamples(System::Object*, Nakri::Array<float>* data)
{
    StandIns& record = GetStandIns();
    // Counted before the raise below, so a call that raises still shows up in the totals.
    record.readerCalls.fetch_add(1);
    if (!CurrentThreadIsMainThread())
        record.readerCallsOffMainThread.fetch_add(1);
    // A null array is recorded as -1, which keeps it apart from an empty one, recorded as 0.
    record.lastReaderLength.store(data != nullptr ? data->GetLength() : -1);
    if (record.readerRaises.load())
        Nakri::RaiseArgumentException("the reader raised");
    for (int32_t i = 0; data != nullptr && i < data->GetLength(); ++i)
        (*data)[i] = record.fill.load();
}

void SetPosition(System::Object*, int32_t position)
{
    GetStandIns().setPositionCalls.fetch_add(1);
    GetStandIns().lastPosition.store(position);
}

void ConfigurationChanged(System::Object*, bool deviceWasChanged)
{
    StandIns& record = GetStandIns();
    // Recorded ahead of the raise and the hook, so both can rely on the notice already being in
    // the list.
    record.configurationChanges.push_back(deviceWasChanged);
    if (record.settingsRaise)
        Nakri::RaiseArgumentException("the handler raised");
    if (record.onConfigurationChanged)
        record.onConfigurationChanged();
}
} // namespace

void AttachStandIns(AudioClip& clip)
{
    auto* managed = static_cast<CorvaEngine::AudioClip*>(GetOrCreateScriptingWrapper(&clip));
    managed->m_PCMReaderCallback = CorvaEngine::AudioClip::PCMReaderCallback::New(nullptr, &ReadSamples);
    managed->m_PCMSetPositionCallback = CorvaEngine::AudioClip::PCMSetPositionCallback::New(nullptr, &SetPosition);
}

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
    // The static initialiser runs the lambda once, even when several threads arrive together;
    // later calls only pass by.
    static const bool started = []
    {
        EnsureObjectModelStarted();
        SetScriptingExceptionsFatal(false);
        Nakri::AddImage(kAudioScriptImageName, &RegisterAudioScriptImage);
        const char* const arguments[] = {""};
        return InitializeScriptingRuntime("/bundle/Data/Managed", "/bundle/Data/Managed", 1, arguments);
    }();
    (void)started;
}

ScopedEngineAssembly::ScopedEngineAssembly()
{
    m_Manager = NewTestObject<MonoManager>();
    m_Manager->GetAssemblyNames().push_back(core::string(kCorvaEngineImageName));
    m_Manager->GetAssemblyNames().push_back(core::string(kAudioScriptImageName));
    // Both assembly names have to be in the list before this call, which works from that list.
    m_Manager->AfterLoad(0);
    CorvaEngine::AudioSettings::s_OnAudioConfigurationChanged =
        CorvaEngine::AudioSettings::AudioConfigurationChangedCallback::New(nullptr, &ConfigurationChanged);
}

ScopedEngineAssembly::~ScopedEngineAssembly()
{
    // The static handler is cleared while the manager is still there, before the assemblies' owner
    // is destroyed.
    CorvaEngine::AudioSettings::s_OnAudioConfigurationChanged = nullptr;
    DestroySingleObject(m_Manager);
}
} // namespace AudioScriptingTests
