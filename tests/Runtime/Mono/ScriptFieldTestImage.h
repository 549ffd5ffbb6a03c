#pragma once

// The script classes of the field-serialization tests, in "ScriptFields.dll":
// one class per selection rule and layout, a depth chain, and one script
// whose fields cover every field kind.

#include "Managed/CorvaEngine/Object.h"
#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/ClassLibrary/Delegate.h"
#include "Platform/ManagedRuntime/ClassLibrary/List.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/String.h"

#include <string>
#include <vector>

namespace ScriptFieldTests
{
inline constexpr const char* kFieldImageName = "ScriptFields.dll";

// What the callbacks and constructors did, in order.
std::vector<std::string>& FieldEvents();

template <class T> using List = System::Collections::Generic::List<T>;
template <class T> using Array = Nakri::Array<T>;

enum class Mood : int32_t
{
    Calm = 0,
    Angry = 7,
};
enum class Tiny : uint8_t
{
};
enum class Huge : int64_t
{
};

struct Pair
{
    int32_t a;
    int32_t b;
};
// What a compiler makes of "fixed int values[4]".
struct FixedInts
{
    int32_t FixedElementField;
    int32_t more[3];
};
struct Buffered
{
    int32_t before;
    FixedInts values;
};

class Inner : public System::Object
{
    NAKRI_CLASS(Inner, System::Object)

public:
    void Construct();
    int32_t number = 0;
    Pair pair{};
    System::String* label = nullptr;
};

// Its constructor raises.
class Brittle : public System::Object
{
    NAKRI_CLASS(Brittle, System::Object)

public:
    void Construct();
    int32_t value = 5;
};

class SelfRef : public System::Object
{
    NAKRI_CLASS(SelfRef, System::Object)

public:
    SelfRef* self = nullptr;
    int32_t value = 0;
};

// Serializable classes nested N deep below a script.
template <int N> class Level : public System::Object
{
    NAKRI_CLASS(Level, System::Object)

public:
    Level<N + 1>* next = nullptr;
    int32_t value = 0;
};
template <> class Level<9> : public System::Object
{
    NAKRI_CLASS(Level, System::Object)

public:
    int32_t value = 0;
};

// A struct whose class field lies one level below the struct.
struct Span
{
    Level<9>* deeper;
    int32_t value;
};
// Walked at the limit: its structs are walked below it.
class Bridged : public System::Object
{
    NAKRI_CLASS(Bridged, System::Object)

public:
    Span first{};
    Span second{};
};

// A class without a namespace.
class Loose : public System::Object
{
    NAKRI_CLASS(Loose, System::Object)

public:
    Level<9>* next = nullptr;
    int32_t value = 0;
};

class Target : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(Target, CorvaEngine::MonoBehaviour)

public:
    int32_t id = 0;
};

class Layout : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(Layout, CorvaEngine::MonoBehaviour)

public:
    bool b = false;
    int32_t i = 0;
    int16_t s = 0;
    int64_t l = 0;
    System::String* t = nullptr;
};

class TwoBools : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(TwoBools, CorvaEngine::MonoBehaviour)

public:
    bool a = false;
    bool b = false;
};

class BaseFields : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(BaseFields, CorvaEngine::MonoBehaviour)

public:
    void OnBeforeSerialize();
    void OnAfterDeserialize();
    int32_t a = 0;
    int32_t b = 0;
};
class DerivedFields : public BaseFields
{
    NAKRI_CLASS(DerivedFields, BaseFields)

public:
    int32_t c = 0;
};

class Selection : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(Selection, CorvaEngine::MonoBehaviour)

public:
    int32_t shown = 0;
    int32_t hidden = 0;
    int32_t kept = 0;
    int32_t readOnly = 0;
    int32_t notSerialized = 0;
    int32_t dotted = 0;
    System::MulticastDelegate* handler = nullptr;
    System::Object* anything = nullptr;
    SelfRef* selfRef = nullptr;
    Array<Array<int32_t>*>* jagged = nullptr;
    Huge huge{};
    Tiny tiny{};
    Mood mood{};
    int32_t after = 0;
    static int32_t shared;
};

class PrivateAll : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(PrivateAll, CorvaEngine::MonoBehaviour)

public:
    int32_t secret = 0;
};

class Deep : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(Deep, CorvaEngine::MonoBehaviour)

public:
    Level<1>* next = nullptr;
};

class Holders : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(Holders, CorvaEngine::MonoBehaviour)

public:
    Inner* inner = nullptr;
    Brittle* brittle = nullptr;
    Array<int32_t>* ints = nullptr;
    List<int32_t>* intList = nullptr;
    Array<System::String*>* strings = nullptr;
    Array<Inner*>* inners = nullptr;
    Array<Pair>* pairs = nullptr;
    Buffered buffered{};
};

// Every field kind: the round trip's script.
class AllFields : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(AllFields, CorvaEngine::MonoBehaviour)

public:
    void OnBeforeSerialize();
    void OnAfterDeserialize();

    bool flag = false;
    uint8_t byteValue = 0;
    int8_t sbyteValue = 0;
    int16_t shortValue = 0;
    uint16_t ushortValue = 0;
    char16_t charValue = 0;
    int32_t intValue = 0;
    uint32_t uintValue = 0;
    float floatValue = 0;
    int64_t longValue = 0;
    uint64_t ulongValue = 0;
    double doubleValue = 0;
    Mood mood{};
    Tiny tiny{};
    System::String* text = nullptr;
    CorvaEngine::Component* transformRef = nullptr;
    Target* other = nullptr;
    CorvaEngine::Object* gone = nullptr;
    Inner* inner = nullptr;
    Pair pair{};
    Buffered buffered{};
    Array<bool>* bools = nullptr;
    Array<int16_t>* shorts = nullptr;
    Array<int32_t>* ints = nullptr;
    Array<int64_t>* longs = nullptr;
    Array<System::String*>* strings = nullptr;
    Array<CorvaEngine::Component*>* refs = nullptr;
    Array<Inner*>* inners = nullptr;
    Array<Pair>* pairs = nullptr;
    List<float>* floatList = nullptr;
    List<System::String*>* stringList = nullptr;
    List<CorvaEngine::Object*>* refList = nullptr;
    List<Inner*>* innerList = nullptr;
    List<Pair>* pairList = nullptr;
    int32_t beforeCount = 0;
    int32_t afterCount = 0;
};

// The shapes of a writer list's plan: a run laid out in memory as in the
// stream (s, i, l), one that is not (byte, big, pair, flag), strings, a
// reference and scalar arrays among them, commands of other kinds (a nested
// class, a list), and lone scalars of 1 and 4 bytes.
class Planned : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(Planned, CorvaEngine::MonoBehaviour)

public:
    int16_t s = 0;
    int32_t i = 0;
    int64_t l = 0;
    System::String* text = nullptr;
    CorvaEngine::Object* ref = nullptr;
    Array<uint8_t>* bytes = nullptr;
    Array<int16_t>* shorts = nullptr;
    Array<int32_t>* ints = nullptr;
    Array<int64_t>* longs = nullptr;
    uint8_t byte = 0;
    int64_t big = 0;
    Pair pair{};
    bool flag = false;
    Inner* inner = nullptr;
    List<int32_t>* list = nullptr;
    System::String* label = nullptr;
    bool lone = false;
    System::String* tail = nullptr;
    float alone = 0;
};

// OnAfterDeserialize raises.
class Throwing : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(Throwing, CorvaEngine::MonoBehaviour)

public:
    void OnBeforeSerialize();
    void OnAfterDeserialize();
    int32_t first = 0;
    int32_t second = 0;
};

class Refs : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(Refs, CorvaEngine::MonoBehaviour)

public:
    CorvaEngine::Component* component = nullptr;
    Target* target = nullptr;
    CorvaEngine::Object* any = nullptr;
    Array<CorvaEngine::Component*>* many = nullptr;
};

void RegisterScriptFieldImage(Nakri::ImageBuilder& image);
} // namespace ScriptFieldTests
