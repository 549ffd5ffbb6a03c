#pragma once

#include "Runtime/Animation/AnimationBinding.h"
#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Core/Behaviour.h"
#include "Runtime/Core/Containers/LinkedList.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/PPtr.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Services/Behaviours/BehaviourManager.h"
#include "Runtime/Services/Threads/Mutex.h"

#include <atomic>
#include <cstdint>

namespace Nakri
{
class ClassInfo;
class MethodInfo;
} // namespace Nakri

namespace System
{
class Array;
class Object;
} // namespace System

class Coroutine;
class MonoScript;
struct IMGUIBehaviourState;

// The engine component that carries a game script: the script asset, the
// class's shared method cache and the managed instance, and the calls into
// that instance over the component's life. Without a game object and with
// a class of kind 1 it stands behind a CorvaEngine.ScriptableObject.
class MonoBehaviour : public Behaviour, public IAudioFilterScript
{
    CORVA_DECLARE_OBJECT_CLASS(MonoBehaviour, Behaviour)

public:
    MonoBehaviour(MemLabel label, ObjectCreationMode mode);
    ~MonoBehaviour() override;

    void CleanupBeforeDestroy() override;
    void AfterLoad(int32_t mode) override;
    bool IsScriptComponent() const override { return true; }
    bool IsScriptComponentInstance() const override { return true; }
    const char* GetName() const override;
    void SetName(const char* name) override;
    uint32_t GetSupportedMessages() override;
    // The component-destroy hook.
    void WillDestroyGameObject() override;
    void Deactivate(int32_t operation) override;
    // The script's parameterless "Reset", only outside play.
    void ResetFromContext() override;
    // CallUpdateMethod with the slot of each.
    void Update() override;
    void FixedUpdate() override;
    void LateUpdate() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    CORVA_DECLARE_OBJECT_SERIALIZE()

public:
    // The managed instance; null when none exists.
    System::Object* GetInstance() const { return ToManagedInstance(GetScriptingHandle().GetKeptObject()); }
    const Nakri::ClassInfo* GetClass() const { return m_ScriptCache != nullptr ? m_ScriptCache->GetClass() : nullptr; }
    MonoScriptCache* GetScriptCache() const { return m_ScriptCache; }
    // The cache's kind; -1 without a cache.
    int32_t GetScriptKind() const
    {
        return m_ScriptCache != nullptr ? m_ScriptCache->GetScriptKind() : kScriptKindNotInitialized;
    }
    bool IsScriptableObjectKind() const { return GetScriptKind() == kScriptKindScriptableObject; }
    // A fixed or message slot's method; null without a valid cache.
    const Nakri::MethodInfo* GetMethod(int32_t slot) const
    {
        return m_Methods != nullptr ? m_ScriptCache->GetMethod(slot) : nullptr;
    }

    bool DidAwake() const { return m_DidAwake; }
    bool DidStart() const { return m_DidStart; }
    bool IsDestroying() const { return m_Destroying; }
    bool GetUseGUILayout() const { return m_UseGUILayout; }
    void SetUseGUILayout(bool use) { m_UseGUILayout = use; }
    int32_t GetGUITargetMask() const { return m_GUITargetMask; }
    // Made on first use.
    IMGUIBehaviourState& GetGUIState();

    // Calls a parameterless cached method on the instance (nothing for a
    // method that takes parameters); an exception is logged with this
    // behaviour's ID. False when the method raised.
    bool InvokeScriptMethod(const Nakri::MethodInfo* method);
    // The same on the instance already at hand.
    bool InvokeScriptMethod(System::Object* instance, const Nakri::MethodInfo* method);
    // Calls the method; a returned iterator goes to the coroutine starter.
    Coroutine* CallMethodOrStartCoroutine(const Nakri::MethodInfo* method);
    // Update 0, LateUpdate 1, FixedUpdate 2; Start first when it has not run.
    void CallUpdateMethod(int32_t slot);
    // Main, then Start; once.
    void CallStart();
    // OnGUI through the GUI module; false when nothing was called.
    bool DoGUI(int32_t layout, int32_t mode, int32_t displayIndex);
    // The render manager's call of OnRenderObject.
    void RenderObject();
    // The camera's image-filter callback: OnRenderImage with the two render textures.
    static void RenderImageFilter(Object* behaviour, Object* source, Object* destination);
    // The disable messages before a script object is unloaded; whether the
    // instance is still alive.
    bool PrepareForUnload();

    // The audio module's DSP that feeds OnAudioFilterRead. The filter is made
    // when missing, the class has the method and the game object is active;
    // null without an audio module.
    FMOD::DSP* GetAudioFilter();
    FMOD::DSP* GetAudioFilterIfExists() const;
    // Bypassed while the behaviour is disabled; the filter is made when needed.
    void SetAudioFilterBypass(bool bypass);
    FMOD::DSP* GetAudioFilterDSP() override { return GetAudioFilterIfExists(); }
    FMOD::DSP* GetOrCreateAudioFilterDSP() override { return GetAudioFilter(); }
    // Read by the mixer thread: the last bypass set, not the enabled flag.
    bool IsAudioFilterEnabled() const override { return m_AudioFilterEnabled.load(std::memory_order_relaxed); }
    // OnAudioFilterRead(samples, channels) on the calling thread.
    bool InvokeAudioFilterRead(System::Array* samples, int channels) override;

    // The script reference; 0 for none.
    int32_t GetScriptInstanceID() const { return m_Script.GetInstanceID(); }
    // The same reference again rebuilds nothing. A refused script leaves the
    // reference 0 and the behaviour without an instance.
    void SetScript(const PPtr<MonoScript>& script, System::Object* instance = nullptr);
    // The same with the referenced object already looked up (null, a script
    // asset or any other object).
    void SetScriptResolved(int32_t scriptInstanceID, Object* script, System::Object* instance);
    bool CanAssignScript(Object* script) const;
    // The class's script asset when there is a usable one, otherwise the class itself.
    void SetScriptClass(const Nakri::ClassInfo* klass, System::Object* instance = nullptr);
    void CopyScriptFrom(const MonoBehaviour& other);
    // Out of the managers while the instance is rebuilt, when it was in them.
    void RebuildAndReactivate(const Nakri::ClassInfo* klass, System::Object* instance);
    // False when the script's constructor destroyed this behaviour: nothing
    // of it may be touched afterwards.
    bool RebuildMonoInstance(const Nakri::ClassInfo* klass, System::Object* instance, MonoScript* script);
    void ReleaseMonoInstance();
    void ReportMissingScript() const;
    // A script object made from code: both resets, then, with awake, the
    // after-load step that gives it Awake and OnEnable.
    void ResetScriptObject(bool awake);
    // The script asset's full name, else the cache class's, else empty.
    core::string GetScriptFullName() const;
    // The script asset's class name, else the cache class's name, else empty.
    core::string GetScriptClassName() const;

    // Handles a script message (message ID) for the message handler.
    void HandleScriptMessage(int32_t messageID, const MessageData& data);
    bool WillHandleScriptMessage(int32_t messageID) const;

    // Coroutines (newest last in the list).
    List<Coroutine>& GetActiveCoroutines() { return m_ActiveCoroutines; }
    // Runs the first step; *created is the record when it is still pending.
    // False only when the iterator lacks MoveNext or Current or its first
    // step raised.
    bool CreateCoroutine(System::Object* iterator, const Nakri::MethodInfo* startedBy, Coroutine** created);
    // The scripting API's starts: a CorvaEngine.Coroutine, or null when
    // refused or already finished.
    System::Object* StartCoroutineChecked(System::Object* iterator);
    System::Object* StartCoroutineByName(const char* name, System::Object* argument);
    void StopCoroutineByName(const char* name);
    void StopCoroutineByIterator(System::Object* iterator);
    void StopCoroutineByHandle(Coroutine* coroutine);
    void StopAllCoroutines();

    // Calls by name
    // A parameterless method (static or instance) of the script class or its
    // bases; false when there is none.
    bool CallMethodByName(const char* name);
    // The call with an optional argument; an iterator result is started as
    // a coroutine, whose record is answered.
    Coroutine* CallMethodOrStartCoroutine(const Nakri::MethodInfo* method, System::Object* argument);

private:
    static System::Object* ToManagedInstance(ScriptingObjectPtr object)
    {
        return reinterpret_cast<System::Object*>(object);
    }
    bool IsStateMachine() const { return m_ScriptCache != nullptr && m_ScriptCache->isStateMachineBehaviour; }
    bool IsActiveInHierarchy() const
    {
        const GameObject* gameObject = GetGameObjectPtr();
        return gameObject != nullptr && gameObject->IsActive();
    }
    // CallUpdateMethod's body, inline in each update operation.
    template <bool kFixedSlot> void DispatchUpdate(int32_t slot);
    // InvokeScriptMethod's call with both present.
    bool CallParameterless(System::Object* instance, const Nakri::MethodInfo* method);
    // Sets did-awake first; disables the behaviour when Awake raised.
    void CallAwake();
    static bool DelayedStart(Object* object, void* userData);
    // Start for a dispatch that finds it not yet run; whether the instance survived it.
    bool StartBeforeFirstCall(System::Object* instance);
    void TransferScriptFields(int32_t key, void* transfer);

    // What every update call reads comes first, near the base's fields.
    MonoScriptCache* m_ScriptCache;
    // The first slot of the cache's method table; null without a valid cache.
    const Nakri::MethodInfo* const* m_Methods;
    bool m_DidAwake;
    bool m_DidStart;
    bool m_UseGUILayout;
    bool m_Destroying;
    int32_t m_GUITargetMask;
    BehaviourListNode m_UpdateNode;
    BehaviourListNode m_FixedUpdateNode;
    BehaviourListNode m_LateUpdateNode;
    BehaviourListNode m_GUINode;
    BehaviourListNode m_RenderObjectNode;
    PPtr<MonoScript> m_Script;
    core::string m_Name;
    IMGUIBehaviourState* m_GUIState;
    AudioCustomFilter* m_AudioFilter;
    std::atomic<bool> m_AudioFilterEnabled;
    // Held while the instance or the class cache changes, and by the audio
    // filter's read of them on the kit's mixer thread.
    Mutex m_AudioFilterMutex;
    List<Coroutine> m_ActiveCoroutines;
};

// The script class's serialized fields, moved after "m_Name" while the
// instance exists. The key names the transfer kind: 3 the writer, 1 the
// reader, 2 the byte-swapping reader, 0x107 the reference remapper, 6 the
// type-tree builder, 5 the converting reader. Installed by the field
// serialization; without it the transfer ends after "m_Name".
typedef void (*ScriptFieldTransferFunction)(int32_t key, void* transfer, System::Object* instance,
                                            const Nakri::ClassInfo* klass, MonoScriptCache* cache);
void SetScriptFieldTransferFunction(ScriptFieldTransferFunction function);

// What the coroutine layer adds: a coroutine from the object a script
// method returned (its return type is System.Collections.IEnumerator), and
// the stop of a behaviour's coroutines when it is deactivated. The coroutine
// layer's by default; null members do nothing.
Coroutine* StartCoroutineFromResult(MonoBehaviour& behaviour, System::Object* result, const Nakri::MethodInfo* method);
void StopAllCoroutinesOf(MonoBehaviour& behaviour);
struct ScriptCoroutineHooks
{
    Coroutine* (*startFromResult)(MonoBehaviour& behaviour, System::Object* iterator,
                                  const Nakri::MethodInfo* method) = &StartCoroutineFromResult;
    void (*stopAll)(MonoBehaviour& behaviour) = &StopAllCoroutinesOf;
};
void SetScriptCoroutineHooks(const ScriptCoroutineHooks& hooks);

// The cameras' image filters and the render manager's OnRenderObject
// receivers, installed by the rendering layer. Null members do nothing.
struct ScriptRenderingHooks
{
    typedef void (*ImageFilterCallback)(Object* behaviour, Object* source, Object* destination);
    // Puts the node at the front of the receiver list; the node leaves it by unlinking itself.
    void (*addRenderObjectReceiver)(BehaviourListNode& node) = nullptr;
    void (*addImageFilter)(Corva::Component& camera, Object* behaviour, ImageFilterCallback callback,
                           bool transformsToLDR, bool opaque) = nullptr;
    void (*removeImageFilter)(Corva::Component& camera, Object* behaviour, ImageFilterCallback callback) = nullptr;
};
void SetScriptRenderingHooks(const ScriptRenderingHooks& hooks);

// The generic animation binding of "m_Enabled" (binding kind 24).
class MonoBehaviourPropertyBinding : public IAnimationBinding
{
public:
    // 1 when the behaviour is enabled, 0 otherwise.
    float GetFloatValue(const BoundCurve& bound) const override;
    // Enables for a value above 0.001 or below -0.001, disables otherwise.
    void SetFloatValue(const BoundCurve& bound, float value) const override;
    void SetPPtrValue(const BoundCurve& bound, int32_t instanceID) const override;
    // No object-reference curves: 0.
    int32_t GetPPtrValue(const BoundCurve& bound) const override;
    // Accepts "m_Enabled" on a value curve only.
    bool GenerateBinding(const char* attribute, bool isPPtrCurve, GenericBinding& binding) const override;
    // The "bool" record for a behaviour, null for anything else.
    const void* BindValue(Object& target, const GenericBinding& binding, BoundCurve& bound) const override;

    static constexpr int32_t kBindingKind = 24;
};
// Registers the binding with the animation module; nothing while there is none.
void RegisterMonoBehaviourAnimationBinding();
