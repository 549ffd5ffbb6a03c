#include "Runtime/Animation/AnimationEvent.h"

#include "Managed/CorvaEngine/AnimationEvent.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Mono/Bindings/AnimationScriptingClasses.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptMethodByName.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include "Platform/ManagedRuntime/ClassInfo.h"
#include "Platform/ManagedRuntime/MethodInfo.h"

#include <cmath>

namespace
{
constinit AnimationStateScriptingObjectFunction s_StateScriptingObject = nullptr;

// Bit 0 of the callback restriction word: animation callbacks run.
constexpr uint32_t kAnimationCallbacksRunning = 1;

constexpr int32_t kUnsupportedSignatureLine = 127;

// The fields are written through the class's layout, so only for that class.
System::Object* NewScriptingEvent(const AnimationEvent& event, const Nakri::ClassInfo* klass)
{
    if (!klass->IsSubclassOf(CorvaEngine::AnimationEvent::StaticClass()))
        return nullptr;
    CorvaEngine::AnimationEvent* managed = static_cast<CorvaEngine::AnimationEvent*>(NewScriptingObject(klass));
    if (managed == nullptr)
        return nullptr;
    managed->time = event.time;
    managed->functionName = CreateScriptingString(event.functionName.c_str());
    managed->data = CreateScriptingString(event.data.c_str());
    managed->objectReferenceParameter =
        static_cast<CorvaEngine::Object*>(GetOrCreateScriptingWrapper(event.objectReferenceParameter.Resolve()));
    managed->floatParameter = event.floatParameter;
    managed->intParameter = event.intParameter;
    managed->messageOptions = event.messageOptions;
    managed->eventSource = event.m_StateSender != nullptr        ? CorvaEngine::AnimationEvent::kSourceLegacy
                           : event.m_AnimatorClipInfo != nullptr ? CorvaEngine::AnimationEvent::kSourceAnimator
                                                                 : CorvaEngine::AnimationEvent::kSourceNone;
    if (event.m_StateSender != nullptr && s_StateScriptingObject != nullptr)
        managed->m_StateSender = s_StateScriptingObject(event.m_StateSender);
    if (event.m_AnimatorStateInfo != nullptr)
        managed->senderStateInfo = *event.m_AnimatorStateInfo;
    if (event.m_AnimatorClipInfo != nullptr)
        managed->senderClipInfo = AnimatorClipInfoToScripting(*event.m_AnimatorClipInfo);
    return managed;
}

// The object argument when the referenced object's managed class derives
// from the parameter's; false to let the parameter's other tests decide.
bool AddObjectArgument(const AnimationEvent& event, const Nakri::ClassInfo* parameter, ScriptingArguments& arguments)
{
    Object* target = event.objectReferenceParameter.Resolve();
    if (target == nullptr)
    {
        arguments.AddObject(nullptr);
        return true;
    }
    const Nakri::ClassInfo* targetClass = nullptr;
    if (target->Is<MonoBehaviour>())
        targetClass = static_cast<MonoBehaviour*>(target)->GetClass();
    else if (const MonoManager* manager = GetMonoManagerPtr())
        targetClass = manager->GetClassForNativeType(target->GetType());
    if (targetClass == nullptr || !targetClass->IsSubclassOf(parameter))
        return false;
    arguments.AddObject(GetOrCreateScriptingWrapper(target));
    return true;
}

// The argument the method's parameters ask for; false when they ask for
// something an event cannot give.
bool AddEventArgument(const AnimationEvent& event, const Nakri::MethodInfo* method, ScriptingArguments& arguments)
{
    const int32_t count = method->GetParameterCount();
    if (count == 0)
        return true;
    if (count > 1)
        return false;
    const Nakri::ClassInfo* parameter = method->GetParameter(0).type;
    const CommonScriptingClasses* common = GetCommonScriptingClasses();
    if (parameter == nullptr || common == nullptr)
        return false;
    if (parameter == common->single)
    {
        arguments.AddFloat(event.floatParameter);
        return true;
    }
    if (parameter == common->int32)
    {
        arguments.AddInt(event.intParameter);
        return true;
    }
    if (parameter == common->string)
    {
        arguments.AddString(event.data.c_str());
        return true;
    }
    const Nakri::ClassInfo* eventClass = GetAnimationScriptingClasses().animationEvent;
    if (eventClass != nullptr && parameter == eventClass)
    {
        arguments.AddObject(NewScriptingEvent(event, eventClass));
        return true;
    }
    const Nakri::ClassInfo* objectClass = GetCoreScriptingClasses().Class(kCoreObject);
    if (objectClass != nullptr && parameter->IsSubclassOf(objectClass) &&
        AddObjectArgument(event, parameter, arguments))
        return true;
    if (parameter->IsEnum())
    {
        arguments.AddInt(event.intParameter);
        return true;
    }
    return false;
}

void SendToScript(const AnimationEvent& event, MonoBehaviour& behaviour)
{
    const Nakri::MethodInfo* method = FindCachedScriptingMethod(behaviour.GetClass(), event.functionName.c_str());
    if (method == nullptr)
        return;
    System::Object* instance = behaviour.GetInstance();
    if (instance == nullptr)
        return;
    const int32_t instanceID = behaviour.GetInstanceID();

    ScriptingInvocation invocation(instance, method);
    if (!AddEventArgument(event, method, invocation.Arguments()))
    {
        const core::string className = behaviour.GetScriptClassName();
        const core::string message =
            FormatString("Failed to call AnimationEvent %s of class %s.\nThe function must have either 0 or 1 "
                         "parameters and the parameter can only be: string, float, int, enum, Object and "
                         "AnimationEvent.",
                         method->GetName(), className.c_str());
        ReportLogEntry(message.c_str(), 0, "", kUnsupportedSignatureLine, kLogModeError, instanceID, 0, 0);
        return;
    }

    invocation.SetLogContext(instanceID);
    const uint32_t previous = SetCallbackRestrictionFlags(kAnimationCallbacksRunning);
    System::Exception* raised = nullptr;
    System::Object* result = invocation.Invoke(&raised);
    SetCallbackRestrictionFlags(previous);

    // The method may have destroyed its own component.
    if (result != nullptr && GetCachedNativePointer(instance) == &behaviour)
        StartCoroutineFromResult(behaviour, result, method);
}

template <class T> T* FindLive(int32_t instanceID)
{
    Object* object = GetObjectTable()->Find(instanceID);
    return object != nullptr && object->Is<T>() ? static_cast<T*>(object) : nullptr;
}

// The clip and the animator may go while their events run.
bool StillLive(const AnimationClip& clip, int32_t clipID, const Corva::Component& animator, int32_t animatorID)
{
    return GetObjectTable()->Find(clipID) == &clip && GetObjectTable()->Find(animatorID) == &animator;
}
} // namespace

void SetAnimationStateScriptingObjectFunction(AnimationStateScriptingObjectFunction function)
{
    s_StateScriptingObject = function;
}

AnimationStateScriptingObjectFunction GetAnimationStateScriptingObjectFunction()
{
    return s_StateScriptingObject;
}

bool FireEvent(const AnimationEvent& source, Corva::Component& component, AnimationState* stateSender,
               const AnimatorStateInfo* stateInfo, const AnimatorClipInfo* clipInfo)
{
    GameObject* gameObject = component.GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActive())
        return false;

    // Handlers may change the component list, destroy the game object or
    // remove the clip that holds the event: the scripts as they are now, by
    // instance ID, and the event as it is now.
    const uint32_t scriptTypeIndex = TypeRecords::MonoBehaviour.runtimeTypeIndex;
    dynamic_array<int32_t> scripts(kMemTempAlloc);
    for (const GameObject::ComponentPair& pair : gameObject->GetComponentContainer())
        if (uint32_t(pair.typeIndex) == scriptTypeIndex && pair.component != nullptr)
            scripts.push_back(pair.component->GetInstanceID());
    if (scripts.empty())
        return true;

    AnimationEvent event = source;
    event.m_StateSender = stateSender;
    event.m_AnimatorStateInfo = stateInfo;
    event.m_AnimatorClipInfo = clipInfo;
    const int32_t gameObjectID = gameObject->GetInstanceID();
    for (int32_t scriptID : scripts)
    {
        GameObject* live = FindLive<GameObject>(gameObjectID);
        if (live == nullptr || live->IsDestroying())
            break;
        MonoBehaviour* behaviour = FindLive<MonoBehaviour>(scriptID);
        if (behaviour == nullptr || behaviour->GetGameObjectPtr() != live || behaviour->GetClass() == nullptr)
            continue;
        SendToScript(event, *behaviour);
    }
    return true;
}

void FireClipEvents(AnimationClip& clip, const AnimationClipEventInfo& info, Corva::Component& animator)
{
    const float t1 = info.currentTime;
    const float t0 = info.previousTime;
    if (t1 == t0 || !std::isfinite(t0) || !std::isfinite(t1))
        return;
    const float d = clip.GetAverageDuration();
    const bool looping = clip.IsLooping();
    const int32_t clipID = clip.GetInstanceID();
    const int32_t animatorID = animator.GetInstanceID();
    const AnimationClip::Events& events = clip.m_Events;

    // Handlers may change the event list: every index is checked against
    // its current size, and the walk ends when the clip or the animator goes.
    auto fire = [&](size_t index)
    {
        FireEvent(events[index], animator, nullptr, &info.stateInfo, &info.clipInfo);
        return StillLive(clip, clipID, animator, animatorID);
    };

    if (t0 < t1)
    {
        // A negative direction fires nothing while time grows.
        if (std::signbit(info.direction))
            return;
        double passes = 1.0;
        if (t1 >= d && looping && d != 0.0f)
            passes = double(std::floor(t1 / d)) + 1.0;
        if (passes < 1.0)
            return;
        for (double pass = 0.0; pass < passes; pass += 1.0)
        {
            const float offset = float(double(d) * pass);
            const bool skipZero = pass == passes - 1.0 && passes >= 2.0 && !info.m_FireZeroTimeOnLastLoop;
            for (size_t j = 0; j < events.size(); ++j)
            {
                const float eventTime = events[j].time;
                if (skipZero && eventTime == 0.0f)
                    continue;
                const float g = offset + eventTime;
                if (t0 < g && g <= t1 && !fire(j))
                    return;
                if (g > t1)
                    break;
            }
        }
        return;
    }

    // Backward: each cycle the span touches, the latest first, its events
    // from the last to the first at the cycle's offset.
    double firstCycle = 0.0;
    double lastCycle = 0.0;
    if (looping && d > 0.0f)
    {
        firstCycle = std::floor(t1 / d);
        lastCycle = std::floor(t0 / d);
    }
    for (double cycle = lastCycle; cycle >= firstCycle; cycle -= 1.0)
    {
        const float offset = float(double(d) * cycle);
        for (size_t j = events.size(); j > 0;)
        {
            --j;
            const float g = offset + events[j].time;
            if (t1 <= g && g < t0 && !fire(j))
                return;
            if (g <= t1)
                break;
            if (j > events.size())
                j = events.size();
        }
    }
}
