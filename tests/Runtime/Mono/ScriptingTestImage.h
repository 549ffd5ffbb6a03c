#pragma once

// The classes the scripting bridge's tests find by name: "ScriptTests.dll",
// two images that share an assembly name ("Game.dll", "Game.exe"), and test
// classes added to the engine assembly (classes named like engine types).

#include "Managed/CorvaEngine/Object.h"
#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/ClassLibrary/List.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/String.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ScriptingTests
{
inline constexpr const char* kTestImageName = "ScriptTests.dll";
inline constexpr const char* kManagedFolder = "/bundle/Data/Managed";

struct Pair
{
    int32_t a;
    int32_t b;
};

enum class Mode : int32_t
{
    Off = 0,
    On = 1,
};

// A value type with a method, called on the unboxed value.
struct Counter
{
    int32_t value;
    void Bump() { ++value; }
};

class Outer : public System::Object
{
    NAKRI_CLASS(Outer, System::Object)

public:
    class Inner : public System::Object
    {
        NAKRI_CLASS(Inner, System::Object)

    public:
        class Deepest : public System::Object
        {
            NAKRI_CLASS(Deepest, System::Object)
        };
    };
};

// What Echo received, kind by kind.
struct EchoRecord
{
    bool boolean;
    int32_t int32;
    float single;
    std::string text;
    System::Object* object;
    Pair pair;
    int32_t arrayLength;
    Mode mode;
    int64_t int64;
    void* intPtr;
    int32_t calls;
};

class Calls : public System::Object
{
    NAKRI_CLASS(Calls, System::Object)

public:
    static EchoRecord s_Echo;
    static int32_t s_OneCalls;

    static void Echo(bool boolean, int32_t int32, float single, System::String* text, System::Object* object, Pair pair,
                     Nakri::Array<int32_t>* array, Mode mode, int64_t int64, System::IntPtr intPtr,
                     System::Object** result);
    static int32_t One(int32_t value);
    static int32_t Two(int32_t a, int32_t b);
    static int32_t Answer() { return 7; }
    static bool True() { return true; }
    [[noreturn]] static int32_t RaiseInt();
    [[noreturn]] static void Raise();
    static int32_t PickInt() { return 11; }
    int32_t Instance() { return m_Value; }

    int32_t m_Value = 5;
};

// Its constructor body raises.
class Failing : public System::Object
{
    NAKRI_CLASS(Failing, System::Object)

public:
    void Construct();
};

// Static methods that record their calls in order; Raise raises after recording.
class StartupHooks : public System::Object
{
    NAKRI_CLASS(StartupHooks, System::Object)

public:
    static std::vector<std::string> s_Calls;
    static void First() { s_Calls.push_back("First"); }
    static void Second() { s_Calls.push_back("Second"); }
    [[noreturn]] static void Raise();
};

class Base : public System::Object
{
    NAKRI_CLASS(Base, System::Object)

public:
    static int32_t Inherited() { return 3; }
};

class Derived : public Base
{
    NAKRI_CLASS(Derived, Base)
};

// Script classes for the attribute questions.
class Plain : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(Plain, CorvaEngine::MonoBehaviour)
};
class OneRequirement : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(OneRequirement, CorvaEngine::MonoBehaviour)
};
class TwoRequirements : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(TwoRequirements, CorvaEngine::MonoBehaviour)
};
class DerivedRequirement : public OneRequirement
{
    NAKRI_CLASS(DerivedRequirement, OneRequirement)
};
class SingleB : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(SingleB, CorvaEngine::MonoBehaviour)
};
class SingleC : public SingleB
{
    NAKRI_CLASS(SingleC, SingleB)
};
class Edited : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(Edited, CorvaEngine::MonoBehaviour)
};
class EditedChild : public Edited
{
    NAKRI_CLASS(EditedChild, Edited)
};
class Ordered : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(Ordered, CorvaEngine::MonoBehaviour)
};
class OrderedChild : public Ordered
{
    NAKRI_CLASS(OrderedChild, Ordered)
};

// An engine-object wrapper whose constructor records what it found; it
// raises when asked to.
class BoundProbe : public CorvaEngine::Object
{
    NAKRI_CLASS(BoundProbe, CorvaEngine::Object)

public:
    void Construct();

    static void* s_CachedPtrAtConstruction;
    static bool s_Raise;
};

// A list whose count, indexer and enumerator exist only under their generic
// interfaces' explicit names, as a class that implements them explicitly.
class ExplicitList : public System::Object
{
    NAKRI_CLASS(ExplicitList, System::Object)

public:
    static ExplicitList* New();
    void Add(System::Object* element);
    int32_t Count() const;
    System::Object* Item(int32_t index) const;
    System::Collections::IEnumerator* Enumerate();

    System::Collections::Generic::List<System::Object*>* m_Items = nullptr;
};

// A pointer-holding class: its first field is its native record's address.
class RecordHolder : public System::Object
{
    NAKRI_CLASS(RecordHolder, System::Object)

public:
    System::IntPtr m_Ptr = {};
};

// The two images named "Game": Shared in both, OnlyFirst in the first.
class SharedFirst : public System::Object
{
    NAKRI_CLASS(SharedFirst, System::Object)
};
class SharedSecond : public System::Object
{
    NAKRI_CLASS(SharedSecond, System::Object)
};
class OnlyFirst : public System::Object
{
    NAKRI_CLASS(OnlyFirst, System::Object)
};

// The start-up steps the manager's tests saw, in order.
std::vector<std::string>& GetAfterLoadSteps();

void RegisterScriptTestImage(Nakri::ImageBuilder& image);
void RegisterGameImage(Nakri::ImageBuilder& image);
void RegisterGameExeImage(Nakri::ImageBuilder& image);
void RegisterEngineTestClasses(Nakri::ImageBuilder& image);
} // namespace ScriptingTests

NAKRI_DECLARE_VALUE_TYPE(ScriptingTests::Pair);
NAKRI_DECLARE_VALUE_TYPE(ScriptingTests::Mode);
NAKRI_DECLARE_VALUE_TYPE(ScriptingTests::Counter);
