#include "Managed/CorvaEngine/RuntimeHandles.h"

#include "Managed/CorvaEngine/DelegateInvocation.h"
#include "Managed/CorvaEngine/InternalCall.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/Dictionary.h"
#include "Platform/ManagedRuntime/ClassLibrary/FinalizerChain.h"
#include "Platform/ManagedRuntime/ClassLibrary/StaticInitializer.h"
#include "Platform/ManagedRuntime/ClassLibrary/WeakReference.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/MethodInfo.h"
#include "Platform/ManagedRuntime/String.h"

#include <cstring>

template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::CullingGroupEvent>::s_Class{
    Nakri::DescribeValueType<CorvaEngine::CullingGroupEvent>("CorvaEngine", "CullingGroupEvent",
                                                             Nakri::kClassReferenceFree)};
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::ScriptableRenderContext>::s_Class{
    Nakri::DescribeValueType<CorvaEngine::ScriptableRenderContext>(
        "CorvaEngine.Experimental.Rendering", "ScriptableRenderContext", Nakri::kClassReferenceFree)};

namespace CorvaEngine
{
constinit Nakri::ClassInfo DisplaysUpdatedCallback::s_Class{
    Nakri::DescribeClass<DisplaysUpdatedCallback>("", "DisplaysUpdatedCallback")};
constinit Nakri::ClassInfo Display::s_Class{Nakri::DescribeClass<Display>("CorvaEngine", "Display")};
constinit Nakri::ClassInfo CullingStateCallback::s_Class{
    Nakri::DescribeClass<CullingStateCallback>("", "CullingStateCallback")};
constinit Nakri::ClassInfo CullingGroup::s_Class{
    Nakri::DescribeClass<CullingGroup>("CorvaEngine", "CullingGroup", Nakri::kClassNoFlags, &CullingGroup::Finalize)};
constinit Nakri::ClassInfo CSSLayout::MeasureCallback::s_Class{
    Nakri::DescribeClass<CSSLayout::MeasureCallback>("CorvaEngine.CSSLayout", "MeasureCallback")};
constinit Nakri::ClassInfo CSSLayout::Native::s_Class{
    Nakri::DescribeClass<CSSLayout::Native>("CorvaEngine.CSSLayout", "Native")};
constinit Nakri::ClassInfo IPipelineAsset::s_Class{
    Nakri::DescribeInterface("CorvaEngine.Experimental.Rendering", "IPipelineAsset")};
constinit Nakri::ClassInfo IPipeline::s_Class{
    Nakri::DescribeInterface("CorvaEngine.Experimental.Rendering", "IPipeline")};
constinit Nakri::ClassInfo Experimental::Rendering::RenderPipelineManager::s_Class{
    Nakri::DescribeClass<Experimental::Rendering::RenderPipelineManager>("CorvaEngine.Experimental.Rendering",
                                                                         "RenderPipelineManager")};
constinit Nakri::ClassInfo FailedToLoadScriptObject::s_Class{
    Nakri::DescribeClass<FailedToLoadScriptObject>("CorvaEngine", "FailedToLoadScriptObject")};
constinit Nakri::ClassInfo Cursor::s_Class{Nakri::DescribeClass<Cursor>("CorvaEngine", "Cursor")};
constinit Nakri::ClassInfo ContextMenu::s_Class{Nakri::DescribeClass<ContextMenu>("CorvaEngine", "ContextMenu")};
#define CORVA_COLLECTIONS_ATTRIBUTE(NAME)                                                                              \
    constinit Nakri::ClassInfo Collections::NAME::s_Class{                                                             \
        Nakri::DescribeClass<Collections::NAME>("CorvaEngine.Collections", #NAME, Nakri::kClassReferenceFree)};
CORVA_COLLECTIONS_ATTRIBUTES(CORVA_COLLECTIONS_ATTRIBUTE)
#undef CORVA_COLLECTIONS_ATTRIBUTE

namespace
{
// Display's statics, made by its static initializer.
Nakri::Array<Display*>* s_Displays = nullptr;
Display* s_MainDisplay = nullptr;
DisplaysUpdatedCallback* s_OnDisplaysUpdated = nullptr;

void InitializeDisplayStatics()
{
    s_Displays = Nakri::Array<Display*>::New(1);
    (*s_Displays)[0] = Display::New(System::IntPtr{});
    s_MainDisplay = (*s_Displays)[0];
    s_OnDisplaysUpdated = nullptr;
}

Nakri::StaticInitializer s_DisplayStatics{&InitializeDisplayStatics};

// Native's static: the measure callbacks by node address.
CSSLayout::Native::MeasureCallbacks* s_MeasureCallbacks = nullptr;

void InitializeNativeStatics()
{
    s_MeasureCallbacks = CSSLayout::Native::MeasureCallbacks::New();
}

Nakri::StaticInitializer s_NativeStatics{&InitializeNativeStatics};

// RenderPipelineManager's statics: null until a pipeline asset is used.
System::Object* s_CurrentAsset = nullptr;
System::Object* s_CurrentPipeline = nullptr;

// The implementation of the interface's method on the target's class.
System::Object* CallInterfaceMethod(System::Object* target, const Nakri::ClassInfo* interfaceClass, const char* name,
                                    void** arguments)
{
    if (target == nullptr)
        Nakri::RaiseNullReferenceException();
    const Nakri::MethodInfo* declared = nullptr;
    for (const Nakri::MethodInfo* method : interfaceClass->GetMethods())
        if (std::strcmp(method->GetName(), name) == 0)
            declared = method;
    const Nakri::MethodInfo* implementation = Nakri::GetVirtualMethod(target, declared);
    System::Exception* raised = nullptr;
    System::Object* result = Nakri::Invoke(implementation, target, arguments, &raised);
    if (raised != nullptr)
        Nakri::Raise(raised);
    return result;
}
} // namespace

// ---------------------------------------------------------------------------
// Display

DisplaysUpdatedCallback* DisplaysUpdatedCallback::New(System::Object* target, Function function)
{
    return static_cast<DisplaysUpdatedCallback*>(NewWithFunction(&s_Class, target, reinterpret_cast<void*>(function)));
}

void DisplaysUpdatedCallback::Invoke() const
{
    InvokeEachCall(*this, nullptr,
                   [](void* function, System::Object* target) { reinterpret_cast<Function>(function)(target); });
}

Display* Display::New(System::IntPtr nativeDisplay)
{
    Display* display = static_cast<Display*>(StaticClass()->New());
    if (display == nullptr)
        Nakri::Raise(nullptr);
    display->Construct(nativeDisplay);
    return display;
}

void Display::RecreateDisplayList(Nakri::Array<System::IntPtr>* nativeDisplays)
{
    s_DisplayStatics.Ensure();
    // An engine-side change that reports no display must not end the game.
    if (nativeDisplays == nullptr || nativeDisplays->GetLength() == 0)
        return;
    Nakri::Array<Display*>* displays = Nakri::Array<Display*>::New(nativeDisplays->GetLength());
    for (int32_t i = 0; i < nativeDisplays->GetLength(); ++i)
        (*displays)[i] = New((*nativeDisplays)[i]);
    s_Displays = displays;
    s_MainDisplay = (*displays)[0];
}

void Display::FireDisplaysUpdated()
{
    s_DisplayStatics.Ensure();
    if (s_OnDisplaysUpdated != nullptr)
        s_OnDisplaysUpdated->Invoke();
}

Nakri::Array<Display*>* Display::get_displays()
{
    s_DisplayStatics.Ensure();
    return s_Displays;
}

Display* Display::get_main()
{
    s_DisplayStatics.Ensure();
    return s_MainDisplay;
}

void Display::add_onDisplaysUpdated(DisplaysUpdatedCallback* callback)
{
    s_DisplayStatics.Ensure();
    s_OnDisplaysUpdated =
        static_cast<DisplaysUpdatedCallback*>(System::MulticastDelegate::Combine(s_OnDisplaysUpdated, callback));
}

void Display::remove_onDisplaysUpdated(DisplaysUpdatedCallback* callback)
{
    s_DisplayStatics.Ensure();
    s_OnDisplaysUpdated =
        static_cast<DisplaysUpdatedCallback*>(System::MulticastDelegate::Remove(s_OnDisplaysUpdated, callback));
}

// ---------------------------------------------------------------------------
// CullingGroup

CullingStateCallback* CullingStateCallback::New(System::Object* target, Function function)
{
    return static_cast<CullingStateCallback*>(NewWithFunction(&s_Class, target, reinterpret_cast<void*>(function)));
}

void CullingStateCallback::Invoke(CullingGroupEvent event) const
{
    void* arguments[] = {&event};
    InvokeEachCall(*this, arguments,
                   [&](void* function, System::Object* target)
                   { reinterpret_cast<Function>(function)(target, event); });
}

void CullingGroup::Dispose()
{
    static constinit InternalMethodCall<void(CullingGroup*)> call("CorvaEngine.CullingGroup::Dispose");
    call(this);
}

void CullingGroup::FinalizerFailure()
{
    static constinit InternalMethodCall<void(CullingGroup*)> call("CorvaEngine.CullingGroup::FinalizerFailure");
    call(this);
}

void CullingGroup::Finalize(System::Object* object)
{
    Nakri::RunFinalizerChain(object, System::Object::StaticClass(),
                             [](System::Object* self)
                             {
                                 CullingGroup* group = static_cast<CullingGroup*>(self);
                                 if (group->m_Ptr.value != nullptr)
                                     group->FinalizerFailure();
                             });
}

void CullingGroup::SendEvents(CullingGroup* group, System::IntPtr events, int32_t count)
{
    if (group == nullptr)
        Nakri::RaiseNullReferenceException();
    if (group->m_OnStateChanged == nullptr)
        return;
    const CullingGroupEvent* records = static_cast<const CullingGroupEvent*>(events.value);
    for (int32_t i = 0; i < count; ++i)
    {
        // A callback may remove itself: the rest of the events then go nowhere.
        CullingStateCallback* callback = group->m_OnStateChanged;
        if (callback == nullptr)
            return;
        callback->Invoke(records[i]);
    }
}

// ---------------------------------------------------------------------------
// Layout measurement

namespace CSSLayout
{
MeasureCallback* MeasureCallback::New(System::Object* target, Function function)
{
    return static_cast<MeasureCallback*>(NewWithFunction(&s_Class, target, reinterpret_cast<void*>(function)));
}

Vector2 MeasureCallback::Invoke(System::IntPtr node, float width, int32_t widthMode, float height,
                                int32_t heightMode) const
{
    Vector2 size;
    for (int32_t i = 0; i < GetInvocationCount(); ++i)
    {
        const System::MulticastDelegate* call = GetInvocation(i);
        if (call->GetFunction() != nullptr)
        {
            size = reinterpret_cast<Function>(call->GetFunction())(call->GetTarget(), node, width, widthMode, height,
                                                                   heightMode);
            continue;
        }
        void* arguments[] = {&node, &width, &widthMode, &height, &heightMode};
        System::Exception* raised = nullptr;
        System::Object* boxed = Nakri::Invoke(call->GetMethod(), call->GetTarget(), arguments, &raised);
        if (raised != nullptr)
            Nakri::Raise(raised);
        size = Nakri::Unbox<Vector2>(boxed);
    }
    return size;
}

void Native::CSSNodeMeasureInvoke(System::IntPtr node, float width, int32_t widthMode, float height, int32_t heightMode,
                                  System::IntPtr result)
{
    if (result.value == nullptr)
        return;
    System::WeakReference* reference = nullptr;
    if (!GetMeasureCallbacks()->TryGetValue(node, &reference) || reference == nullptr)
        return;
    System::Object* target = reference->get_Target();
    if (target == nullptr || !target->GetClass()->IsSubclassOf(MeasureCallback::StaticClass()))
        return;
    const Vector2 size = static_cast<MeasureCallback*>(target)->Invoke(node, width, widthMode, height, heightMode);
    float* out = static_cast<float*>(result.value);
    out[0] = size.x;
    out[1] = size.y;
}

Native::MeasureCallbacks* Native::GetMeasureCallbacks()
{
    s_NativeStatics.Ensure();
    return s_MeasureCallbacks;
}

void Native::Register(Nakri::ImageBuilder& image)
{
    image.Class<MeasureCallback>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed)
        .Method<&MeasureCallback::Invoke>("Invoke", Nakri::kMethodPublic | Nakri::kMethodVirtual);
    image.Class<Native>()
        .TypeAttributes(Nakri::kTypeNotPublic | Nakri::kTypeAbstract | Nakri::kTypeSealed)
        .StaticField("s_MeasureCallbacks", &s_MeasureCallbacks, Nakri::kFieldPrivate | Nakri::kFieldStatic)
        .Method<&Native::CSSNodeMeasureInvoke>("CSSNodeMeasureInvoke", Nakri::kMethodPrivate);
}
} // namespace CSSLayout

// ---------------------------------------------------------------------------
// RenderPipelineManager

namespace Experimental::Rendering
{
void RenderPipelineManager::CleanupRenderPipeline()
{
    if (s_CurrentAsset != nullptr)
        CallInterfaceMethod(s_CurrentAsset, IPipelineAsset::StaticClass(), "ReleaseInstances", nullptr);
    s_CurrentAsset = nullptr;
    s_CurrentPipeline = nullptr;
}

void RenderPipelineManager::DoRenderLoop_Internal(System::Object* asset, System::Object* cameras,
                                                  System::IntPtr renderLoop)
{
    if (asset != s_CurrentAsset)
    {
        if (s_CurrentAsset != nullptr)
            CleanupRenderPipeline();
        s_CurrentAsset = asset;
    }
    if (s_CurrentAsset != nullptr)
    {
        const bool stale = s_CurrentPipeline == nullptr ||
                           Nakri::Unbox<bool>(CallInterfaceMethod(s_CurrentPipeline, IPipeline::StaticClass(),
                                                                  "get_IsDisposed", nullptr));
        if (stale)
            s_CurrentPipeline =
                CallInterfaceMethod(s_CurrentAsset, IPipelineAsset::StaticClass(), "CreatePipeline", nullptr);
    }
    if (s_CurrentPipeline == nullptr)
        return;
    ScriptableRenderContext context;
    context.Construct(renderLoop);
    void* arguments[] = {&context, cameras};
    CallInterfaceMethod(s_CurrentPipeline, IPipeline::StaticClass(), "Render", arguments);
}

System::Object* RenderPipelineManager::get_currentPipeline()
{
    return s_CurrentPipeline;
}

void RenderPipelineManager::Register(Nakri::ImageBuilder& image)
{
    image.Class<RenderPipelineManager>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeAbstract | Nakri::kTypeSealed)
        .StaticField("m_CurrentAsset", &s_CurrentAsset, Nakri::kFieldPrivate | Nakri::kFieldStatic)
        .Method<&RenderPipelineManager::CleanupRenderPipeline>("CleanupRenderPipeline", Nakri::kMethodPrivate)
        .Method<&RenderPipelineManager::DoRenderLoop_Internal>("DoRenderLoop_Internal", Nakri::kMethodPrivate)
        .Method<&RenderPipelineManager::get_currentPipeline>("get_currentPipeline");
}
} // namespace Experimental::Rendering

void Cursor::set_visible(bool value)
{
    static constinit InternalCall<void(ScriptingBool)> call("CorvaEngine.Cursor::set_visible");
    call(ScriptingBool(value));
}

// ---------------------------------------------------------------------------
// Registration

void Display::Register(Nakri::ImageBuilder& image)
{
    using AddressConstructor = void (Display::*)(System::IntPtr);
    using DefaultConstructor = void (Display::*)();
    image.Class<Display>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("m_NativeDisplay", &Display::m_NativeDisplay, Nakri::kFieldPrivate)
        .Constructor<static_cast<DefaultConstructor>(&Display::Construct)>()
        .Constructor<static_cast<AddressConstructor>(&Display::Construct)>()
        .Method<&Display::RecreateDisplayList>("RecreateDisplayList", Nakri::kMethodPrivate)
        .Method<&Display::FireDisplaysUpdated>("FireDisplaysUpdated", Nakri::kMethodPrivate)
        .Method<&Display::get_displays>("get_displays")
        .Method<&Display::get_main>("get_main")
        .Method<&Display::add_onDisplaysUpdated>("add_onDisplaysUpdated")
        .Method<&Display::remove_onDisplaysUpdated>("remove_onDisplaysUpdated");
    image.Class<DisplaysUpdatedCallback>()
        .TypeAttributes(Nakri::kTypeNestedPublic | Nakri::kTypeSealed)
        .NestedIn(&Display::s_Class)
        .Method<&DisplaysUpdatedCallback::Invoke>("Invoke", Nakri::kMethodPublic | Nakri::kMethodVirtual);
}

void CullingGroup::Register(Nakri::ImageBuilder& image)
{
    image.Class<CullingGroupEvent>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("m_Index", &CullingGroupEvent::m_Index, Nakri::kFieldPrivate)
        .Field("m_PrevState", &CullingGroupEvent::m_PrevState, Nakri::kFieldPrivate)
        .Field("m_ThisState", &CullingGroupEvent::m_ThisState, Nakri::kFieldPrivate);
    image.Class<CullingGroup>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("m_Ptr", &CullingGroup::m_Ptr, Nakri::kFieldPrivate | Nakri::kFieldNotSerialized)
        .Field("m_OnStateChanged", &CullingGroup::m_OnStateChanged, Nakri::kFieldPrivate | Nakri::kFieldNotSerialized)
        .Method<&CullingGroup::Dispose>("Dispose")
        .Method<&CullingGroup::FinalizerFailure>("FinalizerFailure", Nakri::kMethodPrivate)
        .Method<&CullingGroup::SendEvents>("SendEvents", Nakri::kMethodPrivate);
    image.Class<CullingStateCallback>()
        .TypeAttributes(Nakri::kTypeNestedPublic | Nakri::kTypeSealed)
        .NestedIn(&CullingGroup::s_Class)
        .Method<&CullingStateCallback::Invoke>("Invoke", Nakri::kMethodPublic | Nakri::kMethodVirtual);
}

void RegisterRuntimeHandleClasses(Nakri::ImageBuilder& image)
{
    Display::Register(image);
    CullingGroup::Register(image);
    image.Class<IPipelineAsset>()
        .TypeAttributes(Nakri::kTypePublic)
        .AbstractMethod<void()>("ReleaseInstances")
        .AbstractMethod<System::Object*()>("CreatePipeline");
    image.Class<IPipeline>()
        .TypeAttributes(Nakri::kTypePublic)
        .AbstractMethod<bool()>("get_IsDisposed")
        .AbstractMethod<void(ScriptableRenderContext, System::Object*)>("Render");
    image.Class<ScriptableRenderContext>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("m_Ptr", &ScriptableRenderContext::m_Ptr, Nakri::kFieldPrivate);
    CSSLayout::Native::Register(image);
    Experimental::Rendering::RenderPipelineManager::Register(image);
    image.Class<FailedToLoadScriptObject>().TypeAttributes(Nakri::kTypeNotPublic | Nakri::kTypeSealed);
    image.Class<Cursor>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed)
        .Method<&Cursor::set_visible>("set_visible");
    using TextOnly = void (ContextMenu::*)(System::String*);
    using WithValidate = void (ContextMenu::*)(System::String*, bool);
    using Full = void (ContextMenu::*)(System::String*, bool, int32_t);
    image.Class<ContextMenu>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed)
        .Field("menuItem", &ContextMenu::menuItem, Nakri::kFieldPublic | Nakri::kFieldInitOnly)
        .Field("validate", &ContextMenu::validate, Nakri::kFieldPublic | Nakri::kFieldInitOnly)
        .Field("priority", &ContextMenu::priority, Nakri::kFieldPublic | Nakri::kFieldInitOnly)
        .Constructor<static_cast<TextOnly>(&ContextMenu::Construct)>()
        .Constructor<static_cast<WithValidate>(&ContextMenu::Construct)>()
        .Constructor<static_cast<Full>(&ContextMenu::Construct)>();
#define CORVA_REGISTER_COLLECTIONS_ATTRIBUTE(NAME) image.Class<Collections::NAME>().TypeAttributes(Nakri::kTypePublic);
    CORVA_COLLECTIONS_ATTRIBUTES(CORVA_REGISTER_COLLECTIONS_ATTRIBUTE)
#undef CORVA_REGISTER_COLLECTIONS_ATTRIBUTE
}
} // namespace CorvaEngine
