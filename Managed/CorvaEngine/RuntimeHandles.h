#pragma once

// Small classes that hold a native handle or that the engine calls by name:
// displays, culling groups, layout measurement, the scriptable render
// pipeline, the stand-in of a
// script that failed to load, the cursor switch, and attribute classes.

#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/Vector2.h"
#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/Attribute.h"
#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/ClassLibrary/Delegate.h"

#include <cstdint>

namespace Nakri
{
class ImageBuilder;
}

namespace System
{
class String;
class WeakReference;
namespace Collections::Generic
{
template <class K, class V> class Dictionary;
}
} // namespace System

namespace CorvaEngine
{
class DisplaysUpdatedCallback : public System::MulticastDelegate
{
    NAKRI_CLASS(DisplaysUpdatedCallback, System::MulticastDelegate)

public:
    using Function = void (*)(System::Object* target);
    static DisplaysUpdatedCallback* New(System::Object* target, Function function);
    void Invoke() const;
};

class Display : public System::Object
{
    NAKRI_CLASS(Display, System::Object)

public:
    static Display* New(System::IntPtr nativeDisplay);
    void Construct() { m_NativeDisplay = {}; }
    void Construct(System::IntPtr nativeDisplay) { m_NativeDisplay = nativeDisplay; }

    // A display over each address, the first becoming the main one. An
    // empty list keeps the displays there are.
    static void RecreateDisplayList(Nakri::Array<System::IntPtr>* nativeDisplays);
    static void FireDisplaysUpdated();

    static Nakri::Array<Display*>* get_displays();
    static Display* get_main();
    static void add_onDisplaysUpdated(DisplaysUpdatedCallback* callback);
    static void remove_onDisplaysUpdated(DisplaysUpdatedCallback* callback);

    static void Register(Nakri::ImageBuilder& image);

    System::IntPtr m_NativeDisplay = {};
};

// One state change of a culling group's sphere, as the engine lays it out.
struct CullingGroupEvent
{
    int32_t m_Index;
    uint8_t m_PrevState;
    uint8_t m_ThisState;
};

class CullingStateCallback : public System::MulticastDelegate
{
    NAKRI_CLASS(CullingStateCallback, System::MulticastDelegate)

public:
    using Function = void (*)(System::Object* target, CullingGroupEvent event);
    static CullingStateCallback* New(System::Object* target, Function function);
    void Invoke(CullingGroupEvent event) const;
};

class CullingGroup : public System::Object
{
    NAKRI_CLASS(CullingGroup, System::Object)

public:
    void Dispose();
    void FinalizerFailure();
    static void Finalize(System::Object* object);
    // The engine's delivery of count event records at the address.
    static void SendEvents(CullingGroup* group, System::IntPtr events, int32_t count);

    static void Register(Nakri::ImageBuilder& image);

    System::IntPtr m_Ptr = {};
    CullingStateCallback* m_OnStateChanged = nullptr;
};

namespace CSSLayout
{
class MeasureCallback : public System::MulticastDelegate
{
    NAKRI_CLASS(MeasureCallback, System::MulticastDelegate)

public:
    using Function = Vector2 (*)(System::Object* target, System::IntPtr node, float width, int32_t widthMode,
                                 float height, int32_t heightMode);
    static MeasureCallback* New(System::Object* target, Function function);
    // The last member's result.
    Vector2 Invoke(System::IntPtr node, float width, int32_t widthMode, float height, int32_t heightMode) const;
};

class Native : public System::Object
{
    NAKRI_CLASS(Native, System::Object)

public:
    using MeasureCallbacks = System::Collections::Generic::Dictionary<System::IntPtr, System::WeakReference*>;

    // The engine's measurement of a layout node: the callback's size at the
    // result address, or nothing written when the node has no live callback.
    static void CSSNodeMeasureInvoke(System::IntPtr node, float width, int32_t widthMode, float height,
                                     int32_t heightMode, System::IntPtr result);
    // Node address to a weak reference to its callback.
    static MeasureCallbacks* GetMeasureCallbacks();

    static void Register(Nakri::ImageBuilder& image);
};
} // namespace CSSLayout

// Interfaces of the scriptable render pipeline; their methods are found by
// name on the implementing class.
struct IPipelineAsset
{
    static Nakri::ClassInfo s_Class;
    static const Nakri::ClassInfo* StaticClass() { return &s_Class; }
};

struct IPipeline
{
    static Nakri::ClassInfo s_Class;
    static const Nakri::ClassInfo* StaticClass() { return &s_Class; }
};

struct ScriptableRenderContext
{
    System::IntPtr m_Ptr;
    void Construct(System::IntPtr renderLoop) { m_Ptr = renderLoop; }
};

namespace Experimental::Rendering
{
class RenderPipelineManager : public System::Object
{
    NAKRI_CLASS(RenderPipelineManager, System::Object)

public:
    static void CleanupRenderPipeline();
    static void DoRenderLoop_Internal(System::Object* asset, System::Object* cameras, System::IntPtr renderLoop);
    static System::Object* get_currentPipeline();

    static void Register(Nakri::ImageBuilder& image);
};
} // namespace Experimental::Rendering

// What the engine makes for a script component whose class failed to load.
class FailedToLoadScriptObject : public Object
{
    NAKRI_CLASS(FailedToLoadScriptObject, Object)
};

class Cursor : public System::Object
{
    NAKRI_CLASS(Cursor, System::Object)

public:
    static void set_visible(bool value);
};

class ContextMenu : public System::Attribute
{
    NAKRI_CLASS(ContextMenu, System::Attribute)

public:
    static constexpr int32_t kDefaultPriority = 1000000;

    void Construct(System::String* itemName) { Construct(itemName, false, kDefaultPriority); }
    void Construct(System::String* itemName, bool isValidateFunction)
    {
        Construct(itemName, isValidateFunction, kDefaultPriority);
    }
    void Construct(System::String* itemName, bool isValidateFunction, int32_t itemPriority)
    {
        menuItem = itemName;
        validate = isValidateFunction;
        priority = itemPriority;
    }

    System::String* menuItem = nullptr;
    bool validate = false;
    int32_t priority = 0;
};

// Markers of the job system's containers; they carry no data.
namespace Collections
{
#define CORVA_COLLECTIONS_ATTRIBUTES(X)                                                                                \
    X(DeallocateOnJobCompletionAttribute)                                                                              \
    X(NativeContainerAttribute)                                                                                        \
    X(NativeContainerSupportsAtomicWriteAttribute)                                                                     \
    X(NativeContainerSupportsMinMaxWriteRestrictionAttribute)                                                          \
    X(ReadOnlyAttribute)                                                                                               \
    X(ReadWriteAttribute)                                                                                              \
    X(WriteOnlyAttribute)
#define CORVA_COLLECTIONS_ATTRIBUTE(NAME)                                                                              \
    class NAME : public System::Attribute                                                                              \
    {                                                                                                                  \
        NAKRI_CLASS(NAME, System::Attribute)                                                                           \
    };
CORVA_COLLECTIONS_ATTRIBUTES(CORVA_COLLECTIONS_ATTRIBUTE)
#undef CORVA_COLLECTIONS_ATTRIBUTE
} // namespace Collections

void RegisterRuntimeHandleClasses(Nakri::ImageBuilder& image);
} // namespace CorvaEngine

NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::CullingGroupEvent);
NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::ScriptableRenderContext);
