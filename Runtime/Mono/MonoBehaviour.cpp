/*
 * Connects an engine component to the managed object that runs its script. Assigning or reading a
 * script leads to RebuildMonoInstance, which binds an instance and publishes the method table of a
 * script cache; the other methods look up slots in that table and invoke what they find.
 * AddToManager links the component to the managers its script has methods for and runs the awake
 * and enable methods, while Start waits for a delayed call or an earlier callback. A script may
 * destroy its component during a call, so IsAlive is asked before members are used again.
 * m_AudioFilterMutex guards instance, cache and table against the mixer thread.
 */
#include "Runtime/Mono/MonoBehaviour.h"

#include "Managed/CorvaEngine/CorvaEngineImage.h"
#include "Runtime/Core/GameManager.h"
#include "Runtime/Core/Messages/MessageHandler.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Mono/ManagedExceptionReport.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingLookup.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Mono/ScriptingQueries.h"
#include "Runtime/Mono/ScriptingThreads.h"
#include "Runtime/Mono/SerializationCommands.h"
#include "Runtime/Serialization/TypeTreeConvertingReader.h"
#include "Runtime/Services/DelayedCalls/DelayedCallManager.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Services/Modules/ModuleInterfaces.h"

#include "Platform/ManagedRuntime/ClassInfo.h"
#include "Platform/ManagedRuntime/ClassLibrary/Enumerator.h"
#include "Platform/ManagedRuntime/MethodInfo.h"

#include <cstring>
#include <type_traits>

namespace
{
// Declared ahead because the class registration below takes their addresses; the bodies follow in
// a later block of the same unnamed namespace.
void InitializeMonoBehaviourClass();
void CleanupMonoBehaviourClass();
} // namespace

CORVA_IMPLEMENT_OBJECT_CLASS(MonoBehaviour, &InitializeMonoBehaviourClass, nullptr, &CleanupMonoBehaviourClass);

namespace
{
constexpr int32_t kStartCallMode = kRunFixedFrameRate | kRunDynamicFrameRate | kRunStartupFrame;
// Used for the queued Start call. The exact moment it runs is not critical, because CallStart
// returns at once when an earlier callback has already started the script.
constexpr float kStartCallDelay = -10.0f;
constexpr TransferMetaFlags kNameFieldMetaFlags = kHideInEditorMask;

// These start out empty at compile time, so a setter that runs during static initialisation is not
// overwritten later. The code that uses a hook tests it for null first and skips the feature, be
// it script fields, coroutines or image filters.
constinit ScriptFieldTransferFunction s_ScriptFieldTransfer = nullptr;
constinit ScriptCoroutineHooks s_CoroutineHooks{};
constinit ScriptRenderingHooks s_RenderingHooks{};
// Owned here: made on the first registration that finds the animation module, deleted by the class
// cleanup.
constinit MonoBehaviourPropertyBinding* s_PropertyBinding = nullptr;

// Whether the instance's engine object is still this behaviour: a script may
// destroy its own component during any call.
bool IsAlive(const System::Object* instance, const MonoBehaviour* behaviour)
{
    // Compares addresses without reading through behaviour, so the question can still be asked
    // after the component is gone. The caller must have fetched the instance before the script
    // call and kept it in a local; a null instance counts as not alive.
    return instance != nullptr && GetCachedNativePointer(instance) == behaviour;
}

// The unchecked cast relies on the registration being made for the MonoBehaviour type. The data
// pointer is dereferenced, so it must not be null.
void DispatchScriptMessage(Object* receiver, int32_t messageID, MessageData* data)
{
    static_cast<MonoBehaviour*>(receiver)->HandleScriptMessage(messageID, *data);
}

// Answers from the method table alone and ignores the data, so a sender can ask before it has
// built any.
bool CanHandleScriptMessage(Object* receiver, int32_t messageID, MessageData*)
{
    return static_cast<MonoBehaviour*>(receiver)->WillHandleScriptMessage(messageID);
}

} // namespace

// May be called again: the existing binding object is registered anew instead of a second one
// being allocated. Without the animation module nothing is allocated either.
void RegisterMonoBehaviourAnimationBinding()
{
    IAnimation* animation = GetIAnimation();
    if (animation == nullptr)
        return;
    if (s_PropertyBinding == nullptr)
        s_PropertyBinding = CORVA_NEW(MonoBehaviourPropertyBinding, kMemAnimation)();
    animation->RegisterCustomBinding(MonoBehaviour::GetTypeStatic(), MonoBehaviourPropertyBinding::kBindingKind,
                                     s_PropertyBinding);
}

namespace
{
void InitializeMonoBehaviourClass()
{
    GetMessageHandler().RegisterScriptDispatch(MonoBehaviour::GetTypeStatic(), &DispatchScriptMessage,
                                               &CanHandleScriptMessage);
    RegisterMonoBehaviourAnimationBinding();
    RegisterRenamedField("GUISkin", "customStyles", "m_CustomStyles");
    RegisterRenamedField("MonoBehaviour", "m_EditorClassIdentifier", "m_ScriptingClassIdentifier");
}

void CleanupMonoBehaviourClass()
{
    // Another binding may hold the same kind by now, so the entry is withdrawn only if it is still
    // this one. That has to come before the delete, or the registry would keep a pointer to freed
    // memory.
    if (s_PropertyBinding != nullptr &&
        GetCustomAnimationBinding(MonoBehaviourPropertyBinding::kBindingKind) == s_PropertyBinding)
        UnregisterCustomAnimationBinding(MonoBehaviourPropertyBinding::kBindingKind);
    CORVA_DELETE(s_PropertyBinding, kMemAnimation);
    // Cleared so that a later registration makes a fresh binding instead of handing out the
    // deleted one.
    s_PropertyBinding = nullptr;
}

// The key each transfer kind hands to the script-field transfer.
template <class TransferFunction> constexpr int32_t ScriptFieldTransferKey()
{
    // Chosen at compile time, so Transfer passes a constant. A swapped reader gives 2 and a type
    // tree builder gives 6; a transfer type not named here falls through to 5 without a build
    // error.
    if constexpr (std::is_same_v<TransferFunction, BinaryStreamWriter>)
        return 3;
    else if constexpr (std::is_same_v<TransferFunction, BinaryStreamReader>)
        return 1;
    else if constexpr (std::is_same_v<TransferFunction, BinaryStreamReaderSwapped>)
        return 2;
    else if constexpr (std::is_same_v<TransferFunction, PPtrRemapper>)
        return 0x107;
    else if constexpr (std::is_same_v<TransferFunction, TypeTreeBuilder>)
        return 6;
    else
        return 5;
}

// The result may be null, which AddToManager treats as the attribute being absent.
const Nakri::ClassInfo* EngineAttributeClass(const char* name)
{
    return FindScriptingClassInAssembly(kCorvaEngineImageName, "CorvaEngine", name);
}

// Null both for a behaviour without a GameObject and for a GameObject without a camera, so callers
// need one test for the two cases.
Corva::Component* CameraOf(const MonoBehaviour& behaviour)
{
    const GameObject* gameObject = behaviour.GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->QueryComponent(&TypeRecords::Camera) : nullptr;
}

// The script asset the reference names, when it is loaded; looked up in the
// object table only.
MonoScript* FindLoadedScript(int32_t instanceID)
{
    const ObjectTable* table = GetObjectTable();
    // ID 0 is the empty reference and is not looked up. The type is tested afterwards because the
    // ID may name an object of another class.
    Object* object = table != nullptr && instanceID != 0 ? table->Find(instanceID) : nullptr;
    return object != nullptr && object->Is<MonoScript>() ? static_cast<MonoScript*>(object) : nullptr;
}
} // namespace

void SetScriptFieldTransferFunction(ScriptFieldTransferFunction function)
{
    // Passing null switches script field transfer off again, since TransferScriptFields tests the
    // pointer before each use.
    s_ScriptFieldTransfer = function;
}

void SetScriptCoroutineHooks(const ScriptCoroutineHooks& hooks)
{
    // The hooks are copied, so the caller's structure need not outlive this call. Members left
    // null disable the matching step.
    s_CoroutineHooks = hooks;
}

void SetScriptRenderingHooks(const ScriptRenderingHooks& hooks)
{
    s_RenderingHooks = hooks;
}

// A new behaviour has no script, cache or managed instance; these arrive with the first script
// assignment or read. The list nodes get their owner here but are linked into no list until
// AddToManager.
MonoBehaviour::MonoBehaviour(MemLabel label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_ScriptCache(nullptr), m_Methods(nullptr), m_DidAwake(false), m_DidStart(false),
      m_UseGUILayout(true), m_Destroying(false), m_GUITargetMask(1), m_UpdateNode(this), m_FixedUpdateNode(this),
      m_LateUpdateNode(this), m_GUINode(this), m_RenderObjectNode(this), m_Script(), m_Name(label), m_GUIState(nullptr),
      m_AudioFilter(nullptr), m_AudioFilterEnabled(false)
{
}

MonoBehaviour::~MonoBehaviour()
{
    // The GUI state is the one thing left to free here; the cache and the audio filter were given
    // up in CleanupBeforeDestroy.
    CORVA_DELETE(m_GUIState, GetMemoryLabel());
}

IMGUIBehaviourState& MonoBehaviour::GetGUIState()
{
    // Made on first use, so behaviours that draw no GUI don't pay for it. The memory label must
    // match the one the destructor frees with.
    if (m_GUIState == nullptr)
        m_GUIState = CORVA_NEW(IMGUIBehaviourState, GetMemoryLabel())();
    return *m_GUIState;
}

const char* MonoBehaviour::GetName() const
{
    // The GameObject's name wins; m_Name counts only for behaviours without one, such as script
    // objects. The returned pointer belongs to the name's owner and should not be kept across a
    // rename.
    if (const GameObject* gameObject = GetGameObjectPtr())
        return gameObject->GetName();
    return m_Name.c_str();
}

void MonoBehaviour::SetName(const char* name)
{
    // Writes to the same place GetName reads from. For the behaviour's own name null is stored as
    // an empty string.
    if (GameObject* gameObject = GetGameObjectPtr())
        gameObject->SetName(name);
    else
        m_Name = name != nullptr ? name : "";
}

void MonoBehaviour::CleanupBeforeDestroy()
{
    // Leaving the lists comes first, so that no manager still holds a node of this behaviour while
    // the rest is taken apart.
    m_UpdateNode.RemoveFromList();
    m_FixedUpdateNode.RemoveFromList();
    m_LateUpdateNode.RemoveFromList();
    m_GUINode.RemoveFromList();
    m_RenderObjectNode.RemoveFromList();
    m_AudioFilterEnabled.store(false, std::memory_order_relaxed);
    if (IAudio* audio = GetIAudio())
        audio->DestroyCustomFilter(m_AudioFilter);
    // Forgotten right after the audio module destroyed it, so GetAudioFilterIfExists can't hand
    // out the old filter.
    m_AudioFilter = nullptr;
    m_Methods = nullptr;
    // The member is cleared before the release, so it never points at a cache this behaviour has
    // given up its share of. m_Methods points into that cache's table and is therefore dropped
    // first.
    MonoScriptCache* cache = m_ScriptCache;
    m_ScriptCache = nullptr;
    ReleaseScriptCache(cache);
    Super::CleanupBeforeDestroy();
}

// ---------------------------------------------------------------------------
// Calls into the instance

bool MonoBehaviour::InvokeScriptMethod(const Nakri::MethodInfo* method)
{
    return InvokeScriptMethod(GetInstance(), method);
}

// Returns false only when the method raised an exception, which has then been reported.
[[gnu::always_inline]] inline bool MonoBehaviour::CallParameterless(System::Object* instance,
                                                                    const Nakri::MethodInfo* method)
{
    // A method that declares parameters is skipped and counts as success: an update method written
    // with an int parameter is not called and raises no error.
    if (!method->GetParameters().empty())
        return true;
    // Straight to the runtime: an argument list costs more than the call.
    // The ID first: the method may destroy this behaviour before it raises.
    const int32_t instanceID = GetInstanceID();
    System::Exception* raised = Nakri::InvokeWithoutArguments(method, instance);
    if (raised == nullptr) [[likely]]
        return true;
    ReportScriptingInvocationException(raised, instanceID);
    return false;
}

bool MonoBehaviour::InvokeScriptMethod(System::Object* instance, const Nakri::MethodInfo* method)
{
    // Nothing to call counts as success, so callers can pass the result of GetMethod straight in
    // without testing the slot.
    if (method == nullptr || instance == nullptr)
        return true;
    return CallParameterless(instance, method);
}

Coroutine* MonoBehaviour::CallMethodOrStartCoroutine(const Nakri::MethodInfo* method)
{
    // Returns a coroutine only when the method ran without an exception, returned an object and
    // left this behaviour alive. In the other cases the call itself may still have taken place, so
    // null does not mean that nothing ran.
    System::Object* instance = GetInstance();
    if (method == nullptr || instance == nullptr)
        return nullptr;
    ScriptingInvocation call(instance, method);
    // The ID is read before the call because the method may destroy this behaviour, after which it
    // could no longer be asked.
    call.SetLogContext(GetInstanceID());
    System::Exception* raised = nullptr;
    System::Object* result = call.Invoke(&raised);
    if (raised != nullptr || result == nullptr || !IsAlive(instance, this))
        return nullptr;
    // The declared return type is compared by identity: a method declared to return a class that
    // merely implements the interface does not start a coroutine.
    if (method->GetReturnType() != System::Collections::IEnumerator::StaticClass() ||
        s_CoroutineHooks.startFromResult == nullptr)
        return nullptr;
    return s_CoroutineHooks.startFromResult(*this, result, method);
}

void MonoBehaviour::CallAwake()
{
    // Set before the script runs, so that code reached from inside Awake, such as a nested
    // AddToManager, doesn't call Awake a second time.
    m_DidAwake = true;
    System::Object* instance = GetInstance();
    // The internal method goes first. It may already destroy the behaviour, in which case the
    // members, including the method table, must not be read for the second call.
    if (const Nakri::MethodInfo* internalAwake = GetMethod(kSlotInternalAwake))
    {
        InvokeScriptMethod(internalAwake);
        if (!IsAlive(instance, this))
            return;
    }
    const Nakri::MethodInfo* awake = GetMethod(kSlotAwake);
    if (awake == nullptr)
        return;
    // Reached with the fatal switch off only.
    if (!InvokeScriptMethod(awake) && IsAlive(instance, this))
        SetEnabled(false);
}

void MonoBehaviour::CallStart()
{
    if (m_DidStart)
        return;
    // Set before the calls, so an update or GUI callback triggered from within Start doesn't start
    // the script again. It is set even without an instance; RebuildMonoInstance clears it when it
    // makes one.
    m_DidStart = true;
    System::Object* instance = GetInstance();
    if (instance == nullptr)
        return;
    // A script with both methods gets both, main first. Either may be an ordinary method or return
    // an enumerator that becomes a coroutine.
    if (const Nakri::MethodInfo* main = GetMethod(kSlotCoroutineMain))
    {
        CallMethodOrStartCoroutine(main);
        if (!IsAlive(instance, this))
            return;
    }
    if (const Nakri::MethodInfo* start = GetMethod(kSlotCoroutineStart))
        CallMethodOrStartCoroutine(start);
}

// The callback AddToManager queues under this behaviour's own ID, which is what makes the cast
// valid. The second argument is unused, as null is queued for it.
bool MonoBehaviour::DelayedStart(Object* object, void*)
{
    static_cast<MonoBehaviour*>(object)->CallStart();
    return false;
}

// Returns whether the caller may go on using this. The instance must be the caller's own local,
// read before Start had a chance to destroy the component.
bool MonoBehaviour::StartBeforeFirstCall(System::Object* instance)
{
    CallStart();
    return IsAlive(instance, this);
}

// The managers call it for every behaviour on every frame. kFixedSlot: the
// slot is one of the fixed ones, which a valid cache's table always holds.
template <bool kFixedSlot> [[gnu::always_inline]] inline void MonoBehaviour::DispatchUpdate(int32_t slot)
{
    // State machine behaviours are excluded from frame calls; AddToManager doesn't link them into
    // the managers either.
    if (IsStateMachine())
        return;
    System::Object* instance = GetInstance();
    if (instance == nullptr)
        return;
    // Start is guaranteed to come before the first update even if the queued call has not run yet.
    // When it destroyed the behaviour, the members below are out of bounds, hence the return.
    if (!m_DidStart && !StartBeforeFirstCall(instance)) [[unlikely]]
        return;
    const Nakri::MethodInfo* method;
    // A fixed slot can index the table directly. m_Methods is null while no valid script is bound,
    // so that one test replaces the general lookup.
    if constexpr (kFixedSlot)
        method = m_Methods != nullptr ? m_Methods[slot] : nullptr;
    else
        method = GetMethod(slot);
    // Asked after Start has run, because Start may have deactivated the GameObject; the update is
    // then left out in the same frame.
    if (method != nullptr && IsActiveInHierarchy())
        CallParameterless(instance, method);
}

void MonoBehaviour::CallUpdateMethod(int32_t slot)
{
    // The slot is known only at run time here and may lie outside the fixed ones, so this takes
    // the path through GetMethod.
    DispatchUpdate<false>(slot);
}

void MonoBehaviour::Update()
{
    // The slot is a compile-time constant in these three entry points, which lets the direct table
    // read be inlined for calls made once per behaviour and frame.
    DispatchUpdate<true>(kSlotUpdate);
}

void MonoBehaviour::FixedUpdate()
{
    DispatchUpdate<true>(kSlotFixedUpdate);
}

void MonoBehaviour::LateUpdate()
{
    DispatchUpdate<true>(kSlotLateUpdate);
}

// False means the GUI method was not called: there is no instance, method or GUI module, or Start
// destroyed the behaviour. Otherwise the answer is the module's own.
bool MonoBehaviour::DoGUI(int32_t layout, int32_t mode, int32_t displayIndex)
{
    System::Object* instance = GetInstance();
    const Nakri::MethodInfo* method = GetMethod(kSlotGUI);
    if (instance == nullptr || method == nullptr)
        return false;
    if (!m_DidStart && !StartBeforeFirstCall(instance))
        return false;
    IIMGUI* gui = GetIIMGUI();
    if (gui == nullptr)
        return false;
    // GetGUIState creates the state on the first event that gets this far, so it is not made for
    // behaviours that fail the tests above.
    return gui->DoGUI(displayIndex, GetGUIState(), layout, mode, instance, method, GetInstanceID());
}

void MonoBehaviour::RenderObject()
{
    System::Object* instance = GetInstance();
    if (instance == nullptr)
        return;
    if (!m_DidStart && !StartBeforeFirstCall(instance))
        return;
    // Looked up and checked after Start, which may have deactivated the GameObject.
    const Nakri::MethodInfo* method = GetMethod(kSlotRenderObject);
    if (method != nullptr && IsActiveInHierarchy())
        InvokeScriptMethod(method);
}

// Static so that its address can be stored as a plain callback. AddToManager registers it with the
// behaviour as the object, and RemoveFromManager has to pass the same pair to withdraw it.
void MonoBehaviour::RenderImageFilter(Object* object, Object* source, Object* destination)
{
    MonoBehaviour& behaviour = *static_cast<MonoBehaviour*>(object);
    System::Object* instance = behaviour.GetInstance();
    if (behaviour.IsStateMachine() || instance == nullptr)
        return;
    if (!behaviour.m_DidStart && !behaviour.StartBeforeFirstCall(instance))
        return;
    const Nakri::MethodInfo* method = behaviour.GetMethod(kSlotRenderImage);
    if (method == nullptr)
        return;
    ScriptingInvocation call(instance, method);
    call.SetLogContext(behaviour.GetInstanceID());
    call.Arguments().AddObject(GetOrCreateScriptingWrapper(source));
    call.Arguments().AddObject(GetOrCreateScriptingWrapper(destination));
    // Receives an exception so that it does not travel on into the renderer. Nothing of the
    // behaviour is touched after the call, so no IsAlive test is needed.
    System::Exception* raised = nullptr;
    call.Invoke(&raised);
}

// ---------------------------------------------------------------------------
// Life cycle

void MonoBehaviour::AfterLoad(int32_t mode)
{
    // The message mask depends on which methods the script has, and it may have changed with the
    // load. This runs before the test for an instance, since a behaviour that lost its script must
    // also stop claiming messages.
    if (GameObject* gameObject = GetGameObjectPtr())
        gameObject->UpdateSupportedMessages();
    System::Object* instance = GetInstance();
    if (instance == nullptr)
    {
        Super::AfterLoad(mode);
        return;
    }
    const bool stateMachine = IsStateMachine();
    const bool active = IsActiveInHierarchy();
    // Tests the bit with value 16: mode 20 (16 + 4) reaches the method, mode 4 does not.
    if ((mode & 16) != 0 && !stateMachine && active)
        if (const Nakri::MethodInfo* applied = GetMethod(kSlotDidApplyAnimationProperties))
        {
            InvokeScriptMethod(applied);
            if (!IsAlive(instance, this))
                return;
        }
    // An enabled component on an active GameObject is not awoken here. AddToManager calls Awake
    // and the enable method for it, in the order it needs with its registrations.
    if (!stateMachine && GetEnabled() && active)
    {
        Super::AfterLoad(mode);
        return;
    }

    // Covers a component that is disabled while its GameObject is active, since the enabled one
    // has returned above. It gets Awake now but no enable call, because the other two conditions
    // are false for it.
    const bool awakeNow = !stateMachine && !m_DidAwake && active;
    const bool scriptObject = !m_DidAwake && !stateMachine && IsScriptableObjectKind();
    // A state machine behaviour is awoken if its script is shared between animators or if it is
    // not persistent; a persistent one that isn't shared is left asleep.
    const bool animatorBehaviour =
        !m_DidAwake && stateMachine && (m_ScriptCache->sharedBetweenAnimators || !IsPersistent()) && GetEnabled();
    if (awakeNow || scriptObject || animatorBehaviour)
    {
        CallAwake();
        if (!IsAlive(instance, this))
            return;
    }
    // Script objects and state machine behaviours get their enable call here; AddToManager returns
    // early for state machines, so it would not make it for them.
    if (scriptObject || animatorBehaviour)
    {
        InvokeScriptMethod(GetMethod(kSlotEnable));
        if (!IsAlive(instance, this))
            return;
    }
    Super::AfterLoad(mode);
}

void MonoBehaviour::AddToManager()
{
    System::Object* instance = GetInstance();
    // Without an instance there are no methods to register, and state machine behaviours take no
    // part in the managers.
    if (instance == nullptr || IsStateMachine())
        return;
    // Start is queued rather than called, so it comes after Awake and the enable method below.
    // Whichever runs first, this call or a callback that needs a started script, does the work.
    if (GetMethod(kSlotCoroutineStart) != nullptr || GetMethod(kSlotCoroutineMain) != nullptr)
        if (DelayedCallManager* calls = GetDelayedCallManager())
            calls->CallDelayed(&DelayedStart, GetInstanceID(), nullptr, nullptr, kStartCallMode, kStartCallDelay, 0.0f);

    // Nodes are linked only for methods the script has, so a script without an update method costs
    // nothing per frame. The order comes from the script's cache and is the same for the three
    // managers.
    const int32_t order = m_ScriptCache->GetExecutionOrder();
    if (GetMethod(kSlotUpdate) != nullptr)
        if (BaseBehaviourManager* manager = GetBehaviourManager())
            manager->AddBehaviour(m_UpdateNode, order);
    if (GetMethod(kSlotFixedUpdate) != nullptr)
        if (BaseBehaviourManager* manager = GetFixedBehaviourManager())
            manager->AddBehaviour(m_FixedUpdateNode, order);
    if (GetMethod(kSlotLateUpdate) != nullptr)
        if (BaseBehaviourManager* manager = GetLateBehaviourManager())
            manager->AddBehaviour(m_LateUpdateNode, order);
    if (GetMethod(kSlotRenderObject) != nullptr && s_RenderingHooks.addRenderObjectReceiver != nullptr)
        s_RenderingHooks.addRenderObjectReceiver(m_RenderObjectNode);
    if (GetMethod(kSlotGUI) != nullptr)
    {
        if (IIMGUI* gui = GetIIMGUI())
        {
            // Read before the node is handed over, so the mask is already right for this class
            // when the GUI module first sees the behaviour.
            m_GUITargetMask = gui->GetGUITargetDisplayMask(GetClass());
            gui->AddGUIBehaviour(m_GUINode);
        }
        else
            PrintfConsole("OnGUI function detected on MonoBehaviour, but not called, because IMGUI module is "
                          "stripped.\n");
    }

    // Awake may destroy the behaviour or disable it, and CallAwake itself disables it after an
    // exception. In these cases the enable method, image filter and audio filter below are left
    // out.
    if (!m_DidAwake)
    {
        CallAwake();
        if (!IsAlive(instance, this) || !GetEnabled())
            return;
    }
    // The hierarchy state is asked anew because Awake may have deactivated the GameObject.
    if (const Nakri::MethodInfo* enable = GetMethod(kSlotEnable))
        if (IsActiveInHierarchy())
        {
            InvokeScriptMethod(enable);
            if (!IsAlive(instance, this) || !GetEnabled())
                return;
        }

    // The filter needs a camera on the same GameObject. It is registered after Awake and the
    // enable method, so a behaviour that turned itself off there never reaches the camera.
    if (const Nakri::MethodInfo* renderImage = GetMethod(kSlotRenderImage))
        if (Corva::Component* camera = CameraOf(*this))
            if (s_RenderingHooks.addImageFilter != nullptr)
            {
                // Both attributes are looked up on the render method, not on the class. A missing
                // attribute class yields false.
                const Nakri::ClassInfo* toLDR = EngineAttributeClass("ImageEffectTransformsToLDR");
                const Nakri::ClassInfo* opaque = EngineAttributeClass("ImageEffectOpaque");
                s_RenderingHooks.addImageFilter(*camera, this, &RenderImageFilter,
                                                toLDR != nullptr && renderImage->HasAttribute(toLDR),
                                                opaque != nullptr && renderImage->HasAttribute(opaque));
            }
    // Besides clearing the bypass this creates the filter if the script has an audio method,
    // through GetAudioFilter.
    SetAudioFilterBypass(false);
}

void MonoBehaviour::RemoveFromManager()
{
    // Unlinked before any script code runs, so a manager can't call into the behaviour while its
    // disable method is at work.
    m_UpdateNode.RemoveFromList();
    m_FixedUpdateNode.RemoveFromList();
    m_LateUpdateNode.RemoveFromList();
    m_GUINode.RemoveFromList();
    m_RenderObjectNode.RemoveFromList();

    System::Object* instance = GetInstance();
    // Uses the same camera, object and function as the registration in AddToManager, and also
    // comes before the disable call.
    if (instance != nullptr && GetMethod(kSlotRenderImage) != nullptr && s_RenderingHooks.removeImageFilter != nullptr)
        if (Corva::Component* camera = CameraOf(*this))
            s_RenderingHooks.removeImageFilter(*camera, this, &RenderImageFilter);
    if (IsStateMachine() || instance == nullptr)
        return;
    // A script whose Awake has not run was not enabled either, so it gets no disable call. The
    // internal method follows the script's own one.
    if (m_DidAwake)
    {
        if (const Nakri::MethodInfo* disable = GetMethod(kSlotDisable))
        {
            InvokeScriptMethod(disable);
            if (!IsAlive(instance, this))
                return;
        }
        if (const Nakri::MethodInfo* disableInternal = GetMethod(kSlotDisableInternal))
        {
            InvokeScriptMethod(disableInternal);
            if (!IsAlive(instance, this))
                return;
        }
    }
    // The arguments repeat those given to CallDelayed, so that the pending call is found. If Start
    // had not run yet, enabling the component queues it again; if it had, m_DidStart keeps it from
    // running twice.
    if (GetMethod(kSlotCoroutineStart) != nullptr || GetMethod(kSlotCoroutineMain) != nullptr)
        if (DelayedCallManager* calls = GetDelayedCallManager())
            calls->CancelCallDelayed(GetInstanceID(), &DelayedStart, nullptr, nullptr);
    SetAudioFilterBypass(true);
}

void MonoBehaviour::Deactivate(int32_t operation)
{
    // Coroutines are stopped on deactivation, while RemoveFromManager leaves them alone. They go
    // before the base class step, while the component is still active.
    if (s_CoroutineHooks.stopAll != nullptr)
        s_CoroutineHooks.stopAll(*this);
    Super::Deactivate(operation);
}

void MonoBehaviour::WillDestroyGameObject()
{
    // Reached a second time when the script destroys the same GameObject from inside its own
    // teardown. The flag stops the destroy method from being called again within itself.
    if (m_Destroying)
    {
        LogReport(kLogModeError,
                  "DestroyImmediate should not be called on the same game object when destroying a MonoBehaviour",
                  GetInstanceID());
        return;
    }
    m_Destroying = true;
    System::Object* instance = GetInstance();
    // A script that never awoke gets no destroy call.
    if (instance == nullptr || !m_DidAwake)
        return;
    // Script objects get their disable calls here, ahead of the destroy method; for components
    // RemoveFromManager makes them.
    if (IsScriptableObjectKind())
    {
        InvokeScriptMethod(GetMethod(kSlotDisable));
        if (!IsAlive(instance, this))
            return;
        InvokeScriptMethod(GetMethod(kSlotDisableInternal));
        if (!IsAlive(instance, this))
            return;
    }
    InvokeScriptMethod(GetMethod(kSlotDestroy));
}

// False means the script destroyed this object during its disable calls, so the caller must not
// touch it any more. Without an instance there is no script to ask and the answer is true.
bool MonoBehaviour::PrepareForUnload()
{
    System::Object* instance = GetInstance();
    if (instance == nullptr)
        return true;
    const bool stateMachine = IsStateMachine();
    const bool scriptObject = IsScriptableObjectKind() && !stateMachine;
    // The same choice of state machine behaviours as in AfterLoad, so those that were given an
    // enable call there are given the disable call here.
    const bool animatorBehaviour = stateMachine && (m_ScriptCache->sharedBetweenAnimators || !IsPersistent());
    if (scriptObject || animatorBehaviour)
    {
        InvokeScriptMethod(GetMethod(kSlotDisable));
        if (IsAlive(instance, this))
            InvokeScriptMethod(GetMethod(kSlotDisableInternal));
    }
    return IsAlive(instance, this);
}

// ---------------------------------------------------------------------------
// The audio filter

FMOD::DSP* MonoBehaviour::GetAudioFilter()
{
    IAudio* audio = GetIAudio();
    if (audio == nullptr)
        return nullptr;
    // Created on demand, and only for an active behaviour whose script has the audio method. Once
    // it exists it is returned without these tests, so an inactive behaviour can still have its
    // filter bypassed.
    if (m_AudioFilter == nullptr)
    {
        if (GetMethod(kSlotAudioFilterRead) == nullptr || !IsActiveInHierarchy())
            return nullptr;
        m_AudioFilter = audio->CreateCustomFilter(this);
    }
    return audio->GetCustomFilterDSP(m_AudioFilter);
}

FMOD::DSP* MonoBehaviour::GetAudioFilterIfExists() const
{
    // Unlike GetAudioFilter this creates nothing, so it can be used merely to ask.
    IAudio* audio = GetIAudio();
    return audio != nullptr && m_AudioFilter != nullptr ? audio->GetExistingCustomFilterDSP(m_AudioFilter) : nullptr;
}

void MonoBehaviour::SetAudioFilterBypass(bool bypass)
{
    // Stored even when there is no audio module. Relaxed order is enough because the flag
    // publishes no other data; the instance and its methods are guarded by the mutex.
    m_AudioFilterEnabled.store(!bypass, std::memory_order_relaxed);
    IAudio* audio = GetIAudio();
    if (audio == nullptr)
        return;
    if (FMOD::DSP* dsp = GetAudioFilter())
        audio->SetDSPBypass(dsp, bypass);
}

bool MonoBehaviour::InvokeAudioFilterRead(System::Array* samples, int channels)
{
    // On the kit's mixer thread, while the main thread may replace the
    // instance: the instance stays alive on this attached thread's stack,
    // the method with its class.
    System::Object* instance = nullptr;
    const Nakri::MethodInfo* method = nullptr;
    {
        // The lock covers just the two reads, so both come from the same script. Holding it during
        // the call would make the main thread wait for the script whenever it replaces the
        // instance.
        ScopedLock lock(m_AudioFilterMutex);
        instance = GetInstance();
        method = GetMethod(kSlotAudioFilterRead);
    }
    // Also taken while RebuildMonoInstance has withdrawn the methods; the mixer then gets false
    // for this block.
    if (instance == nullptr || method == nullptr)
        return false;
    ScriptingInvocation call(instance, method);
    call.SetLogContext(GetInstanceID());
    call.Arguments().AddArray(samples);
    call.Arguments().AddInt(channels);
    System::Exception* raised = nullptr;
    call.Invoke(&raised);
    return raised == nullptr;
}

// ---------------------------------------------------------------------------
// Messages

uint32_t MonoBehaviour::GetSupportedMessages()
{
    // Without an instance no message is supported, so the GameObject can skip this component.
    if (GetInstance() == nullptr)
        return 0;
    const MessageHandler& handler = GetMessageHandler();
    const int32_t count = handler.GetMessageCount();
    uint32_t mask = 0;
    // Message i uses slot kFixedScriptSlotCount + i. The mask has 32 bits, so identifiers wrap:
    // message 33 sets bit 1, as message 1 does. A set bit thus says that some message of that
    // group is handled, and WillHandleScriptMessage gives the exact answer.
    for (int32_t i = 0; i < count; ++i)
    {
        const MessageId& message = handler.GetMessageIdentifier(i);
        if (message.HasOption(kScriptMessage) && message.HasOption(kSupportedMask) &&
            GetMethod(kFixedScriptSlotCount + i) != nullptr)
            mask |= 1u << (i % 32);
    }
    return mask;
}

bool MonoBehaviour::WillHandleScriptMessage(int32_t messageID) const
{
    // Says only that a method exists. Whether the behaviour is enabled or is a state machine is
    // decided in HandleScriptMessage.
    return GetInstance() != nullptr && GetMethod(kFixedScriptSlotCount + messageID) != nullptr;
}

void MonoBehaviour::HandleScriptMessage(int32_t messageID, const MessageData& data)
{
    System::Object* instance = GetInstance();
    const Nakri::MethodInfo* method = GetMethod(kFixedScriptSlotCount + messageID);
    if (IsStateMachine() || instance == nullptr || method == nullptr)
        return;
    // A disabled behaviour still receives messages that lack the kEnabledOnly option; the flag is
    // looked up only when the behaviour is disabled.
    if (!GetEnabled() && GetMessageHandler().GetMessageIdentifier(messageID).HasOption(kEnabledOnly))
        return;

    ScriptingInvocation call(instance, method);
    call.SetLogContext(GetInstanceID());
    // A method without a parameter receives the message without its value.
    if (data.type != nullptr && method->GetParameterCount() > 0)
    {
        // The type tag is compared by address and decides how the data is read. Types not listed
        // are taken as a pointer to an engine object, which is passed as its managed wrapper.
        ScriptingArguments& arguments = call.Arguments();
        if (data.type == &TypeRecords::Int)
            arguments.AddInt(data.GetData<int32_t>());
        else if (data.type == &TypeRecords::Float)
            arguments.AddFloat(data.GetData<float>());
        else if (data.type == &TypeRecords::Bool)
            arguments.AddBoolean(data.data != 0);
        else if (data.type == &TypeRecords::Collision)
        {
            IPhysics* physics = GetIPhysics();
            const Collision* record = data.GetData<const Collision*>();
            System::Object* collision = physics != nullptr && record != nullptr
                                            ? reinterpret_cast<System::Object*>(physics->CreateScriptCollision(*record))
                                            : nullptr;
            // Without the physics module or a collision record the message is dropped; the script
            // is not called with a null collision.
            if (collision == nullptr)
                return;
            arguments.AddObject(collision);
        }
        else if (data.type == &TypeRecords::Collision2D)
        {
            IPhysics2D* physics = GetIPhysics2D();
            System::Object* collision =
                physics != nullptr ? physics->CreateCollision2D(data.GetData<const void*>()) : nullptr;
            if (collision == nullptr)
                return;
            arguments.AddObject(collision);
        }
        else if (data.type == &TypeRecords::ControllerColliderHit)
        {
            // The data is already a managed object here, so its class is checked against the
            // declared parameter before the call. An unknown parameter type counts as a mismatch,
            // while a null object passes without a check.
            System::Object* object = data.GetData<System::Object*>();
            const Nakri::ClassInfo* expected = method->GetParameter(0).type;
            if (object != nullptr && (expected == nullptr || !object->GetClass()->IsSubclassOf(expected)))
            {
                LogReportFormat(kLogModeError, GetInstanceID(),
                                "%s couldn't be called because the expected parameter %s doesn't match %s.",
                                method->GetName(), expected != nullptr ? expected->GetName() : "",
                                object->GetClass()->GetName());
                return;
            }
            arguments.AddObject(object);
        }
        else
            arguments.AddObject(GetOrCreateScriptingWrapper(data.GetData<Object*>()));
    }

    // Same rule as in CallMethodOrStartCoroutine: a message method declared to return an
    // enumerator becomes a coroutine, provided it raised nothing and the behaviour survived.
    System::Exception* raised = nullptr;
    System::Object* result = call.Invoke(&raised);
    if (raised == nullptr && result != nullptr && IsAlive(instance, this) &&
        method->GetReturnType() == System::Collections::IEnumerator::StaticClass() &&
        s_CoroutineHooks.startFromResult != nullptr)
        s_CoroutineHooks.startFromResult(*this, result, method);
}

// ---------------------------------------------------------------------------
// Script assignment

bool MonoBehaviour::CanAssignScript(Object* script) const
{
    // A missing script is accepted on purpose of keeping its ID: SetScriptResolved then stores the
    // reference although no class can be bound yet.
    if (script == nullptr || !script->Is<MonoScript>())
        return true;
    const int32_t kind = static_cast<MonoScript*>(script)->GetScriptKind();
    // On a GameObject only the script object kind is refused.
    if (GetGameObjectPtr() != nullptr)
        return kind != kScriptKindScriptableObject;
    if (m_Script.IsNull())
        return true;
    // Without a GameObject the kind must stay in its family: a behaviour that holds a script
    // object script refuses a MonoBehaviour one, and in the other cases a script object script is
    // refused.
    if (GetScriptKind() == kScriptKindScriptableObject)
        return kind != kScriptKindMonoBehaviour;
    return kind != kScriptKindScriptableObject;
}

void MonoBehaviour::SetScript(const PPtr<MonoScript>& script, System::Object* instance)
{
    // Equal references are answered before anything is loaded.
    if (script == m_Script)
    {
        ReportMissingScript();
        return;
    }
    // Resolving may load the script asset, which is why the comparison above works on references
    // alone.
    SetScriptResolved(script.GetInstanceID(), ResolveInstanceID(script.GetInstanceID()), instance);
}

void MonoBehaviour::SetScriptResolved(int32_t scriptInstanceID, Object* script, System::Object* instance)
{
    // Repeated here because Transfer calls this method directly. An unchanged script keeps its
    // instance, so a second read fills the existing object.
    if (scriptInstanceID == m_Script.GetInstanceID())
    {
        ReportMissingScript();
        return;
    }
    // A refused script keeps its own cache: other components share it.
    const bool allowed = CanAssignScript(script);
    // A refused script leaves an empty reference. One that merely did not resolve keeps its ID,
    // and the behaviour is rebuilt without a class.
    m_Script = PPtr<MonoScript>(allowed ? scriptInstanceID : 0);
    MonoScript* assigned =
        allowed && script != nullptr && script->Is<MonoScript>() ? static_cast<MonoScript*>(script) : nullptr;
    RebuildAndReactivate(assigned != nullptr ? assigned->GetClass() : nullptr, instance);
}

void MonoBehaviour::SetScriptClass(const Nakri::ClassInfo* klass, System::Object* instance)
{
    if (klass == nullptr)
    {
        ReportMissingScript();
        return;
    }
    const ScriptingManager* manager = GetScriptingManager();
    MonoScript* script = manager != nullptr ? manager->FindMonoScriptByClass(klass) : nullptr;
    if (script != nullptr)
    {
        // The kind is tested before the class: negative kinds other than abstract can't be
        // instantiated, abstract gets its own message, and a usable kind may still lack a compiled
        // class.
        const MonoScriptCache* cache = script->GetScriptCache();
        const char* name = klass->GetName();
        if (cache == nullptr || (cache->GetScriptKind() < 0 && cache->GetScriptKind() != kScriptKindAbstract))
            LogReportFormat(kLogModeError, 0,
                            "Instance of %s couldn't be created. The the script class needs to derive from "
                            "ScriptableObject.",
                            name);
        else if (cache->GetScriptKind() == kScriptKindAbstract)
            LogReportFormat(kLogModeError, 0, "Can not create instance of abstract class '%s'.", name);
        else if (cache->GetClass() == nullptr)
            LogReportFormat(kLogModeError, 0,
                            "Instance of %s couldn't be created. All script needs to successfully compile first!",
                            name);
        else
            name = nullptr;
        // After a message the class is used without its script asset.
        if (name != nullptr)
            script = nullptr;
    }
    // SetScript records the asset in m_Script as well. The other path passes the class alone and
    // leaves the reference as it is.
    if (script != nullptr)
        SetScript(PPtr<MonoScript>(script), instance);
    else
        RebuildAndReactivate(klass, instance);
}

void MonoBehaviour::CopyScriptFrom(const MonoBehaviour& other)
{
    // A behaviour can have been set up from a class without a script asset; then the class is the
    // one thing that can be copied.
    if (other.m_Script.Resolve() != nullptr)
        SetScript(other.m_Script);
    else
        SetScriptClass(other.GetClass());
}

void MonoBehaviour::RebuildAndReactivate(const Nakri::ClassInfo* klass, System::Object* instance)
{
    // Remembered before the removal, so the behaviour returns to the managers only if it was
    // there. The old script gets its disable call while its instance and methods are still bound.
    const bool added = IsAddedToManager();
    if (added)
    {
        System::Object* old = GetInstance();
        RemoveFromManager();
        if (old != nullptr && !IsAlive(old, this))
            return;
    }
    // A false result means the new constructor destroyed this behaviour, so the second condition
    // must not lead to a call on it.
    if (RebuildMonoInstance(klass, instance, m_Script.Resolve()) && added)
        AddToManager();
}

void MonoBehaviour::ReleaseMonoInstance()
{
    // The cache is moved out of the member under the lock and released after it. The mixer thread
    // then can't pick up the cache any more, and the release doesn't run with the lock held.
    MonoScriptCache* cache = nullptr;
    {
        ScopedLock lock(m_AudioFilterMutex);
        if (GetScriptingHandle().HasHandle())
            SetCachedScriptingObject(nullptr);
        m_Methods = nullptr;
        cache = m_ScriptCache;
        m_ScriptCache = nullptr;
    }
    ReleaseScriptCache(cache);
}

bool MonoBehaviour::RebuildMonoInstance(const Nakri::ClassInfo* klass, System::Object* instance, MonoScript* script)
{
    ReleaseMonoInstance();
    // The script asset takes precedence over the class passed in and also supplies the execution
    // order; without an asset the order is 0.
    const Nakri::ClassInfo* cacheClass = script != nullptr ? script->GetClass() : klass;
    const int32_t order = script != nullptr ? script->GetExecutionOrder() : 0;
    MonoScriptCache* cache = AcquireScriptCache(cacheClass, this, order);
    const int32_t kind = cache->GetScriptKind();
    // A negative kind can't be instantiated. The cache is kept all the same, so the kind can be
    // queried and the share is released later. The result is true because it tells whether the
    // behaviour still exists, not whether a script was bound.
    if (kind < 0)
    {
        {
            ScopedLock lock(m_AudioFilterMutex);
            m_ScriptCache = cache;
        }
        if (IsGamePlaying())
            LogReport(kLogModeWarning, GetScriptKindMessage(kind, GetScriptFullName().c_str()).c_str(),
                      GetInstanceID());
        return true;
    }
    // A new instance gets its own Awake and Start.
    m_DidAwake = false;
    m_DidStart = false;
    // An instance from the caller is bound as it is; otherwise an object is allocated whose
    // constructor has not run yet.
    System::Object* created = instance != nullptr ? instance : NewScriptingObject(cacheClass);
    // The kit's mixer thread reads the instance and the cache for
    // OnAudioFilterRead under this lock; no kit call may happen inside. The
    // binding takes the object table's lock, which is held around kit calls
    // when objects are destroyed, so it runs outside this one, while no
    // methods are published: the mixer never pairs an instance with another
    // class's methods.
    {
        ScopedLock lock(m_AudioFilterMutex);
        m_Methods = nullptr;
    }
    if (created != nullptr)
        BindScriptingWrapper(created, this);
    {
        // Cache and table are published together, after the binding, so a reader holding the lock
        // sees either no methods or those of the bound class.
        ScopedLock lock(m_AudioFilterMutex);
        m_ScriptCache = cache;
        m_Methods = cache->GetMethods().data();
    }
    // The constructor is not run on an instance the caller supplied.
    if (instance != nullptr)
        return true;
    if (created == nullptr)
    {
        if (IsGamePlaying())
            LogReportFormat(kLogModeWarning, GetInstanceID(), "The script behaviour '%s' could not be instantiated!",
                            GetScriptFullName().c_str());
        return true;
    }
    // The constructor already sees its engine object and may destroy it.
    const int32_t instanceID = GetInstanceID();
    System::Exception* raised = Nakri::RunDefaultConstructor(created);
    if (raised != nullptr)
        LogManagedException(raised, instanceID, nullptr);
    return IsAlive(created, this);
}

void MonoBehaviour::ResetScriptObject(bool awake)
{
    Reset();
    // The script's own Reset runs only outside play, which the player never is.
    ResetFromContext();
    // Mode 4 lacks the bit with value 16, so AfterLoad doesn't make the animation properties call
    // here.
    if (awake)
        AfterLoad(4);
}

void MonoBehaviour::ReportMissingScript() const
{
    // Stays silent outside play and when a class is bound. The setters call this for unchanged
    // references too, so a script that is present must pass without a message.
    if (!IsGamePlaying())
        return;
    if (m_ScriptCache != nullptr && m_ScriptCache->GetClass() != nullptr)
        return;
    const GameObject* gameObject = GetGameObjectPtr();
    const char* name = gameObject != nullptr ? gameObject->GetName() : nullptr;
    LogReportFormat(kLogModeWarning, GetInstanceID(),
                    "The referenced script on this Behaviour (Game Object '%s') is missing!",
                    name != nullptr && *name != '\0' ? name : "<null>");
}

core::string MonoBehaviour::GetScriptFullName() const
{
    // Uses the asset only if it is already loaded, so asking for a name in a log message doesn't
    // start a load.
    if (const MonoScript* script = FindLoadedScript(m_Script.GetInstanceID()))
        return script->GetScriptFullName();
    const Nakri::ClassInfo* klass = GetClass();
    if (klass == nullptr)
        return core::string();
    // A class Door in namespace Game gives "Game.Door"; with an empty namespace it gives "Door",
    // without a leading dot.
    if (*klass->GetNamespace() == '\0')
        return core::string(klass->GetName());
    return core::string(klass->GetNamespace()) + "." + klass->GetName();
}

core::string MonoBehaviour::GetScriptClassName() const
{
    if (const MonoScript* script = FindLoadedScript(m_Script.GetInstanceID()))
        return script->GetScriptClassName();
    // Falls back to the bound class, and to an empty string if there is none.
    const Nakri::ClassInfo* klass = GetClass();
    return klass != nullptr ? core::string(klass->GetName()) : core::string();
}

// ---------------------------------------------------------------------------
// Serialization

void MonoBehaviour::TransferScriptFields(int32_t key, void* transfer)
{
    // Without an instance there is no object to hold the fields, so they are neither read nor
    // written.
    System::Object* instance = GetInstance();
    if (instance != nullptr && s_ScriptFieldTransfer != nullptr)
        s_ScriptFieldTransfer(key, transfer, instance, GetClass(), m_ScriptCache);
}

template <class TransferFunction> void MonoBehaviour::Transfer(TransferFunction& transfer)
{
    // A read on the loading thread makes the instance and its field values there.
    if constexpr (TransferFunction::IsReading())
        AttachCurrentThreadToScripting(GetScriptingRootDomain());
    Super::Transfer(transfer);
    // Read into a local on purpose: SetScriptResolved compares it with m_Script. Had the read gone
    // straight into the member, the two would be equal and no instance would be built.
    PPtr<MonoScript> script = m_Script;
    transfer.Transfer(script, "m_Script");
    transfer.Transfer(m_Name, "m_Name", kNameFieldMetaFlags);

    // Has to come before the script fields, because it creates the managed object those fields are
    // read into.
    if constexpr (TransferFunction::IsReading())
        SetScriptResolved(
            script.GetInstanceID(),
            ResolveInstanceIDForTransfer(script.GetInstanceID(), static_cast<int32_t>(transfer.GetFlags())), nullptr);
    else if constexpr (TransferFunction::IsRemapPPtrTransfer())
    {
        // A remap that only visits references changes nothing, so the script is assigned only when
        // the transfer writes its results back.
        if (transfer.IsWritingBack())
            SetScript(script);
    }

    // The reader keeps the pointer for the field lookups after this call: the
    // class's own name lives as long as the class.
    if constexpr (TransferFunction::IsConvertingReader())
        if (GetInstance() != nullptr && GetClass() != nullptr)
            transfer.SetExpectedTypeName(GetClass()->GetName());
    // Script field nodes get offsets inside the managed instance.
    if constexpr (TransferFunction::IsTypeTreeBuilder())
        if (System::Object* instance = GetInstance())
            transfer.SetSecondRange(instance, int32_t(instance->GetClass()->GetInstanceSize()));
    // Last of the transferred data, as the layout of these fields depends on the class that
    // m_Script selects.
    TransferScriptFields(ScriptFieldTransferKey<TransferFunction>(), &transfer);
    // Script fields read earlier in the load that point at this component.
    if constexpr (TransferFunction::IsReading())
        ResolveReferencesWaitingFor(GetInstanceID(), GetInstance());
}
CORVA_INSTANTIATE_TEMPLATE_TRANSFER(MonoBehaviour);

CORVA_IMPLEMENT_OBJECT_SERIALIZE(MonoBehaviour)

// ---------------------------------------------------------------------------
// The enabled flag's animation binding

float MonoBehaviourPropertyBinding::GetFloatValue(const BoundCurve& bound) const
{
    // A target of another type reads as 0, the same value as a disabled behaviour.
    if (bound.target == nullptr || !bound.target->Is<MonoBehaviour>())
        return 0.0f;
    return static_cast<MonoBehaviour*>(bound.target)->GetEnabled() ? 1.0f : 0.0f;
}

void MonoBehaviourPropertyBinding::SetFloatValue(const BoundCurve& bound, float value) const
{
    if (bound.target == nullptr || !bound.target->Is<MonoBehaviour>())
        return;
    // Values within 0.001 of zero count as off: 0.0005 disables, while 0.5 and -1 enable. This
    // keeps rounding in a curve from switching the behaviour on.
    static_cast<MonoBehaviour*>(bound.target)->SetEnabled(value > 0.001f || value < -0.001f);
}

// The enabled flag holds no object reference, so reference curves have nothing to write or read
// here.
void MonoBehaviourPropertyBinding::SetPPtrValue(const BoundCurve&, int32_t) const {}

int32_t MonoBehaviourPropertyBinding::GetPPtrValue(const BoundCurve&) const
{
    return 0;
}

bool MonoBehaviourPropertyBinding::GenerateBinding(const char* attribute, bool isPPtrCurve, GenericBinding&) const
{
    // Only a plain value curve on m_Enabled is accepted. The null test must come first because
    // strcmp needs a valid string.
    return attribute != nullptr && std::strcmp(attribute, "m_Enabled") == 0 && !isPPtrCurve;
}

const void* MonoBehaviourPropertyBinding::BindValue(Object& target, const GenericBinding&, BoundCurve& bound) const
{
    // Null reports that nothing was bound, and bound is left unchanged. On success it keeps a
    // plain pointer to the target, which the two float methods read later.
    if (!target.Is<MonoBehaviour>())
        return nullptr;
    bound.index = 0;
    bound.target = &target;
    // The bound value is a boolean although it travels as a float, 1 for enabled and 0 for
    // disabled.
    return &TypeRecords::Bool;
}
