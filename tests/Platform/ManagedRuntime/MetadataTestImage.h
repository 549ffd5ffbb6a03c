#pragma once

// The classes of the test image "Test.dll": registered at the start of the
// test program (RuntimeEnvironment.cpp), each small and telling.

#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/Attribute.h"
#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/GCAllocator.h"
#include "Platform/ManagedRuntime/Image.h"
#include "Platform/ManagedRuntime/String.h"
#include "tests/Platform/ManagedRuntime/ManagedTestSupport.h"

#include <cstdint>
#include <vector>

namespace ManagedTests
{
enum class Mode : int32_t
{
    Closed = 0,
    Open = 1,
};

enum class WideMode : int64_t
{
    Small = 0,
};

// A struct with a reference: inline in objects and arrays.
struct Tagged
{
    int32_t tag;
    System::Object* target;
};

// A struct holding a struct.
struct TaggedPair
{
    Tagged first;
    Tagged second;
};

class RangeAttribute : public System::Attribute
{
    NAKRI_CLASS(RangeAttribute, System::Attribute)

public:
    float min;
    float max;
};

class TooltipAttribute : public System::Attribute
{
    NAKRI_CLASS(TooltipAttribute, System::Attribute)
};

// Interfaces have no C++ instances: a tag type with the record.
struct IOpenable
{
    static Nakri::ClassInfo s_Class;
    static const Nakri::ClassInfo* StaticClass() { return &s_Class; }
};

struct ILockable
{
    static Nakri::ClassInfo s_Class;
    static const Nakri::ClassInfo* StaticClass() { return &s_Class; }
};

// The definition of TestList`1 and its instance for Point references.
struct TestListDefinition
{
    static Nakri::ClassInfo s_Class;
    static const Nakri::ClassInfo* StaticClass() { return &s_Class; }
};

template <class T> class TestList : public System::Object
{
    NAKRI_CLASS(TestList, System::Object)

public:
    Nakri::Array<T>* items;
    int32_t size;
};

// Every field type code once.
class AllTypes : public System::Object
{
    NAKRI_CLASS(AllTypes, System::Object)

public:
    bool flag;
    char16_t letter;
    int8_t i8;
    uint8_t u8;
    int16_t i16;
    uint16_t u16;
    int32_t i32;
    uint32_t u32;
    int64_t i64;
    uint64_t u64;
    float f32;
    double f64;
    System::String* text;
    System::IntPtr pointer;
    System::Object* anything;
    Point* point;
    Vector3 position;
    Mode mode;
    Nakri::Array<int32_t>* numbers;
    TestList<Point*>* points;
    static int32_t s_Count;
    int32_t readOnly;
    int32_t hidden;
    int32_t secret;
};

class Animal : public System::Object
{
    NAKRI_CLASS(Animal, System::Object)

public:
    int32_t legs = 4;

    int32_t Speak() { return 1; }
    int32_t Legs() const { return legs; }
    int32_t Open() { return 10; }
    int32_t Lock() { return 20; }
};

class Dog : public Animal
{
    NAKRI_CLASS(Dog, Animal)

public:
    int32_t Speak() { return 2; }
    int32_t Open() { return 11; }
};

class Puppy : public Dog
{
    NAKRI_CLASS(Puppy, Dog)
};

class Outer : public System::Object
{
    NAKRI_CLASS(Outer, System::Object)

public:
    class Inner : public System::Object
    {
        NAKRI_CLASS(Inner, System::Object)
    };
    class Second : public System::Object
    {
        NAKRI_CLASS(Second, System::Object)
    };
};

// Static methods over every argument kind.
class Calls : public System::Object
{
    NAKRI_CLASS(Calls, System::Object)

public:
    static int32_t Add(int32_t a, int32_t b) { return a + b; }
    static bool Not(bool value) { return !value; }
    static float Half(float value) { return value / 2; }
    static Mode Flip(Mode mode) { return mode == Mode::Open ? Mode::Closed : Mode::Open; }
    static int64_t Wide(int64_t value) { return value * 2; }
    static System::IntPtr Pointer(System::IntPtr value) { return System::IntPtr{static_cast<char*>(value.value) + 1}; }
    static System::String* Echo(System::String* text) { return text; }
    static System::Object* Same(System::Object* object) { return object; }
    static int32_t Length(Nakri::Array<int32_t>* array) { return System::Array::LengthOf(array); }
    static float SumOf(Vector3 value) { return value.x + value.y + value.z; }
    static void Scale(Vector3* value, float by)
    {
        value->x *= by;
        value->y *= by;
        value->z *= by;
    }
    static void MakePoint(System::Object** result);
    static void Increment(int32_t& value) { ++value; }
    static void Nothing() {}
    [[noreturn]] static void Throw(System::String* message);
    // Invokes the named static method of Calls through the runtime.
    static int32_t CallThrough(System::String* methodName);
    // Invokes Throw, and raises what it raised again.
    static void RaiseThrough();
    static int32_t Depth();
};

// An instance method of a value type.
struct Counter
{
    int32_t value;
    int32_t Bump(int32_t by)
    {
        value += by;
        return value;
    }
};

class Constructed : public System::Object
{
    NAKRI_CLASS(Constructed, System::Object)

public:
    int32_t state = 1;
    void Construct() { state = 2; }
};

class DerivedConstructed : public Constructed
{
    NAKRI_CLASS(DerivedConstructed, Constructed)
};

class FailingConstructed : public System::Object
{
    NAKRI_CLASS(FailingConstructed, System::Object)

public:
    void Construct();
};

class Unconstructed : public System::Object
{
    NAKRI_CLASS(Unconstructed, System::Object)

public:
    int32_t state = 1;
};

// The engine-object stand-in the heap scan looks for.
class Asset : public System::Object
{
    NAKRI_CLASS(Asset, System::Object)

public:
    int32_t id;
};

class SpecialAsset : public Asset
{
    NAKRI_CLASS(SpecialAsset, Asset)
};

// A node of object graphs: registered links, an inline struct, and members
// the registration leaves out (a helper container and a plain reference).
class Node : public System::Object
{
    NAKRI_CLASS(Node, System::Object)

public:
    System::Object* next;
    Nakri::Array<System::Object*>* items;
    Nakri::Array<Tagged>* tagged;
    TaggedPair pair;
    TestList<Point*>* list;
    System::Object* unregistered;
    std::vector<System::Object*, Nakri::GCAllocator<System::Object*>> helpers;

    static Node* s_Root;
    static Tagged s_Tagged;
};

void RegisterTestImage(Nakri::ImageBuilder& image);

// An image whose fields are registered out of declaration order: added at
// the start only in a child process that checks the start fails.
void RegisterUnsoundImage(Nakri::ImageBuilder& image);
inline constexpr const char* kUnsoundImageArgument = "unsoundImage";

// The image of "Test.dll", opened in the root domain.
const Nakri::Image* TestDllImage();
} // namespace ManagedTests

NAKRI_DECLARE_VALUE_TYPE(ManagedTests::Mode);
NAKRI_DECLARE_VALUE_TYPE(ManagedTests::WideMode);
NAKRI_DECLARE_VALUE_TYPE(ManagedTests::Tagged);
NAKRI_DECLARE_VALUE_TYPE(ManagedTests::TaggedPair);
NAKRI_DECLARE_VALUE_TYPE(ManagedTests::Counter);
