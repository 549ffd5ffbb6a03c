/*
 * Converts between uikit::Value trees and script objects by recursion in both directions.
 * PlatformToScript chooses by the platform value's type, ScriptToPlatform by the script object's
 * class, and both convert the children of a container one level deeper. Script collections are
 * filled and read through managed method calls, so an exception raised by script code ends the
 * conversion. A null result for a child means that the entry is dropped, not that the conversion
 * failed.
 */
#include "Runtime/Platform/iOS/PlatformValues.h"

#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingLookup.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Mono/ScriptingStrings.h"

#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/ClassInfo.h"
#include "Platform/ManagedRuntime/ClassLibrary/DateTime.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/MethodInfo.h"
#include "Platform/ManagedRuntime/String.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
// A DateTime tick is 100 nanoseconds, so ten million make a second; both date conversions scale by
// this.
constexpr int64_t kPlatformValueTicksPerSecond = 10000000;
constexpr int64_t kPlatformMaxDateTicks = System::DateTime::kMaxTicks;

// Being noreturn, it lets value-returning functions end in this call, and code after a guard can
// rely on the guarded condition.
[[noreturn]] void RaiseInvalidPlatformValue()
{
    RaiseCorvaException("Invalid key/value type.");
}

// Tests only the two classes that the conversions construct as collections. The interface classes
// may still be null here; ImplementsPlatformValueInterface handles that.
const CommonScriptingClasses& PlatformValueClasses()
{
    const CommonScriptingClasses* classes = GetCommonScriptingClasses();
    if (classes == nullptr || classes->hashtable == nullptr || classes->arrayList == nullptr)
        RaiseInvalidPlatformValue();
    return *classes;
}

// The outermost value has depth 0, so depth 64 still passes and 65 raises. The check runs on
// entry, before any child is visited, which ends the recursion of a self-containing collection
// before it can exhaust the stack.
void CheckPlatformValueDepth(int32_t depth)
{
    if (depth > kPlatformValueMaxDepth)
        RaiseInvalidPlatformValue();
}

// Calls the method (reference arguments go as the references themselves,
// values by address); what it raises goes on to the calling script.
System::Object* CallPlatformValueMethod(const Nakri::MethodInfo* method, void* self, void** args)
{
    // Callers may pass the result of a lookup straight in: a method that was not found raises
    // here, at its first use.
    if (method == nullptr)
        RaiseInvalidPlatformValue();
    System::Exception* raised = nullptr;
    System::Object* result = Nakri::Invoke(method, self, args, &raised);
    if (raised != nullptr)
        Nakri::Raise(raised);
    return result;
}

// The method under its plain name, else under the explicit name of the
// interface that declares it.
const Nakri::MethodInfo* FindPlatformValueMethod(const Nakri::ClassInfo* klass, const char* name, int32_t parameters,
                                                 const char* explicitName)
{
    // An explicitly implemented interface member carries the interface's full name in its own
    // method name, so the plain lookup can miss a member that the class does provide.
    const Nakri::MethodInfo* method = FindScriptingMethod(klass, name, parameters);
    if (method == nullptr && explicitName != nullptr)
        method = FindScriptingMethod(klass, explicitName, parameters);
    return method;
}

// A null interface class matches nothing: ScriptToPlatform then goes on to its next test, while
// ScriptDictionaryToPlatform raises.
bool ImplementsPlatformValueInterface(const Nakri::ClassInfo* klass, const Nakri::ClassInfo* interfaceClass)
{
    return interfaceClass != nullptr && klass->IsSubclassOf(interfaceClass, true);
}

System::Object* NewPlatformValueObject(const Nakri::ClassInfo* klass)
{
    System::Object* object = NewScriptingObject(klass);
    if (object == nullptr)
        RaiseInvalidPlatformValue();
    // Allocation and construction are separate steps. The constructor has to run before the caller
    // adds anything, because the collection sets up its own state there.
    if (System::Exception* raised = Nakri::RunDefaultConstructor(object))
        Nakri::Raise(raised);
    return object;
}

// Never returns null, so callers can put the box into an argument array without a test.
template <class T> System::Object* BoxPlatformValue(const T& value)
{
    System::Object* box = Nakri::Box<T>::New(value);
    if (box == nullptr)
        RaiseInvalidPlatformValue();
    return box;
}

System::Object* PlatformToScript(const uikit::Value& value, int32_t depth);

System::Object* PlatformDictionaryToScript(const uikit::Value& dictionary, int32_t depth)
{
    // Repeated although PlatformToScript has checked the same depth, because
    // CorvaPlatformToScriptDictionary enters here directly; the type test below is there for the
    // same reason.
    CheckPlatformValueDepth(depth);
    if (!dictionary.IsDictionary())
        RaiseInvalidPlatformValue();
    const CommonScriptingClasses& classes = PlatformValueClasses();
    System::Object* table = NewPlatformValueObject(classes.hashtable);
    const Nakri::MethodInfo* add = FindScriptingMethod(classes.hashtable, "Add", 2);
    const std::vector<uikit::Value>& keys = dictionary.Keys();
    const std::vector<uikit::Value>& values = dictionary.Elements();
    for (size_t i = 0; i < keys.size(); ++i)
    {
        // One key that is not a string rejects the whole dictionary, while a value that converts
        // to null loses only its own entry.
        if (!keys[i].IsString())
            RaiseInvalidPlatformValue();
        System::Object* converted = PlatformToScript(values[i], depth + 1);
        if (converted == nullptr)
            continue;
        System::Object* key = CreateScriptingString(keys[i].Text().c_str());
        if (key == nullptr)
            continue;
        void* args[] = {key, converted};
        CallPlatformValueMethod(add, table, args);
    }
    return table;
}

// Looks Add up once per list and hands it back through the reference. It may be null; that raises
// at the first element, so an empty list does not depend on it.
System::Object* NewPlatformArrayList(const CommonScriptingClasses& classes, const Nakri::MethodInfo*& add)
{
    System::Object* list = NewPlatformValueObject(classes.arrayList);
    add = FindScriptingMethod(classes.arrayList, "Add", 1);
    return list;
}

System::Object* PlatformDateToScript(const uikit::Value& date)
{
    const CommonScriptingClasses& classes = PlatformValueClasses();
    // A date the script's DateTime cannot hold (years 1 to 9999) is a bad value.
    const double ticksSinceReference = date.DateSeconds() * double(kPlatformValueTicksPerSecond);
    const double lowest = -double(kPlatformReferenceDateTicks);
    const double highest = double(kPlatformMaxDateTicks - kPlatformReferenceDateTicks);
    // Written as a negated range test so that NaN, which fails both comparisons, is rejected too.
    // It has to come before the cast below, since converting a double outside the range of int64_t
    // is undefined.
    if (!(ticksSinceReference >= lowest && ticksSinceReference <= highest))
        RaiseInvalidPlatformValue();
    // A date 1.5 seconds after the reference gives 15000000 + 631139040000000000 =
    // 631139040015000000. The cast truncates toward zero, so fractions of a tick are lost.
    const int64_t ticks = int64_t(ticksSinceReference) + kPlatformReferenceDateTicks;
    // The platform's dates are absolute: the value is made as universal
    // time, so that it comes back unchanged whatever the local zone.
    System::Object* box = NewScriptingObject(classes.dateTime);
    if (box == nullptr)
        RaiseInvalidPlatformValue();
    const Nakri::MethodInfo* constructor = FindScriptingMethod(classes.dateTime, ".ctor", 2);
    int64_t ticksArgument = ticks;
    int32_t kind = int32_t(System::DateTimeKind::Utc);
    void* args[] = {&ticksArgument, &kind};
    // The constructor gets the address of the value inside the box and fills it in place, so the
    // box itself is the result.
    CallPlatformValueMethod(constructor, Nakri::UnboxValue(box), args);
    return box;
}

System::Object* PlatformNumberToScript(const uikit::Value& number)
{
    const char* type = number.NumberType();
    // Only codes of exactly one character are known. The empty string has to be caught first,
    // because type[1] would lie past its end.
    if (type[0] == '\0' || type[1] != '\0')
        return nullptr;
    // The type code alone picks the script type, not the size of the number: under 'c' a 5 becomes
    // true, under 'i' the value is narrowed to 32 bits, and under 'q' it keeps all 64.
    switch (type[0])
    {
    case 'c':
        return BoxPlatformValue<bool>(number.IntegerValue() != 0);
    case 'd':
        return BoxPlatformValue<double>(number.DoubleValue());
    case 'f':
        return BoxPlatformValue<float>(float(number.DoubleValue()));
    case 'i':
        return BoxPlatformValue<int32_t>(int32_t(number.IntegerValue()));
    case 'q':
        return BoxPlatformValue<int64_t>(number.IntegerValue());
    default:
        return nullptr;
    }
}

System::Object* PlatformToScript(const uikit::Value& value, int32_t depth)
{
    CheckPlatformValueDepth(depth);
    switch (value.GetType())
    {
    case uikit::Value::Type::kDictionary:
        return PlatformDictionaryToScript(value, depth);
    case uikit::Value::Type::kArray:
    {
        const Nakri::MethodInfo* add = nullptr;
        System::Object* list = NewPlatformArrayList(PlatformValueClasses(), add);
        for (const uikit::Value& element : value.Elements())
        {
            System::Object* converted = PlatformToScript(element, depth + 1);
            // Dropped elements leave no gap: of three elements whose second has an unsupported
            // number type, the third ends up at index 1.
            if (converted == nullptr)
                continue;
            void* args[] = {converted};
            CallPlatformValueMethod(add, list, args);
        }
        return list;
    }
    case uikit::Value::Type::kString:
        return CreateScriptingStringWithLength(value.Text().data(), value.Text().size());
    case uikit::Value::Type::kData:
    {
        const Nakri::MethodInfo* add = nullptr;
        System::Object* list = NewPlatformArrayList(PlatformValueClasses(), add);
        // Each byte gets a box of its own. The byte class of the first one is how
        // ScriptListToPlatform recognises such a list and turns it back into data.
        for (uint8_t byte : value.Bytes())
        {
            System::Object* boxed = BoxPlatformValue<uint8_t>(byte);
            void* args[] = {boxed};
            CallPlatformValueMethod(add, list, args);
        }
        return list;
    }
    case uikit::Value::Type::kDate:
        return PlatformDateToScript(value);
    case uikit::Value::Type::kNumber:
        return PlatformNumberToScript(value);
    // A platform null raises at any depth, even as one element of an array. The other direction
    // differs: there a null object is accepted and dropped from its container.
    case uikit::Value::Type::kNull:
        break;
    }
    RaiseInvalidPlatformValue();
}

uikit::Value ScriptToPlatform(System::Object* value, int32_t depth);

uikit::Value ScriptDictionaryToPlatform(System::Object* dictionary, int32_t depth)
{
    CheckPlatformValueDepth(depth);
    const CommonScriptingClasses& classes = PlatformValueClasses();
    // ScriptToPlatform has already made this test, but CorvaScriptToPlatformDictionary passes its
    // object in untested, null included.
    if (dictionary == nullptr || !ImplementsPlatformValueInterface(dictionary->GetClass(), classes.iDictionary))
        RaiseInvalidPlatformValue();
    uikit::Value result = uikit::Value::Dictionary();
    const Nakri::MethodInfo* getEnumerator = FindScriptingMethod(dictionary->GetClass(), "GetEnumerator", 0);
    System::Object* enumerator = CallPlatformValueMethod(getEnumerator, dictionary, nullptr);
    if (enumerator == nullptr)
        RaiseInvalidPlatformValue();
    const Nakri::ClassInfo* enumeratorClass = enumerator->GetClass();
    const Nakri::MethodInfo* moveNext = FindScriptingMethod(enumeratorClass, "MoveNext", 0);
    // Hashtable's enumerator has a public Key, while that of the generic Dictionary implements the
    // non-generic one explicitly, hence the second name. The same holds for Value.
    const Nakri::MethodInfo* getKey =
        FindPlatformValueMethod(enumeratorClass, "get_Key", 0, "System.Collections.IDictionaryEnumerator.get_Key");
    const Nakri::MethodInfo* getValue =
        FindPlatformValueMethod(enumeratorClass, "get_Value", 0, "System.Collections.IDictionaryEnumerator.get_Value");
    if (moveNext == nullptr || getKey == nullptr || getValue == nullptr)
        RaiseInvalidPlatformValue();
    while (true)
    {
        System::Object* more = CallPlatformValueMethod(moveNext, enumerator, nullptr);
        // MoveNext returns a boxed bool; a null result is taken as the end as well.
        if (more == nullptr || !*static_cast<bool*>(Nakri::UnboxValue(more)))
            break;
        System::Object* key = CallPlatformValueMethod(getKey, enumerator, nullptr);
        // The class is compared before the cast to System::String below, which relies on it.
        if (key == nullptr || key->GetClass() != classes.string)
            RaiseInvalidPlatformValue();
        uikit::Value converted = ScriptToPlatform(CallPlatformValueMethod(getValue, enumerator, nullptr), depth + 1);
        // An entry with a null value is left out, so the key "a" with null yields a dictionary
        // without "a".
        if (converted.IsNull())
            continue;
        const core::string text = ScriptingStringToCoreString(static_cast<System::String*>(key));
        result.Set(std::string_view(text.c_str(), text.size()), std::move(converted));
    }
    return result;
}

// Produces either data or an array, decided by the first element alone. Bytes 1, 2 become data of
// two bytes. Byte 1 followed by int 2 raises at the second element, and int 1 followed by byte 2
// raises too, since ScriptToPlatform has no case for a single byte. An empty list becomes an empty
// array, so empty data does not return as data.
uikit::Value ScriptListToPlatform(System::Object* list, int32_t depth, const CommonScriptingClasses& classes)
{
    const Nakri::ClassInfo* listClass = list->GetClass();
    const Nakri::MethodInfo* getCount =
        FindPlatformValueMethod(listClass, "get_Count", 0, "System.Collections.Generic.ICollection`1.get_Count");
    const Nakri::MethodInfo* getItem =
        FindPlatformValueMethod(listClass, "get_Item", 1, "System.Collections.Generic.IList`1.get_Item");
    const Nakri::MethodInfo* getEnumerator = FindPlatformValueMethod(
        listClass, "GetEnumerator", 0, "System.Collections.Generic.IEnumerable`1.GetEnumerator");
    System::Object* countBox = CallPlatformValueMethod(getCount, list, nullptr);
    // The count serves only the look at the first element and the reservation; the loop below
    // follows the enumerator to its end. A null result counts as 0 and so selects the array form.
    const int32_t count = countBox != nullptr ? *static_cast<int32_t*>(Nakri::UnboxValue(countBox)) : 0;
    bool bytes = false;
    if (count > 0)
    {
        int32_t first = 0;
        void* args[] = {&first};
        System::Object* element = CallPlatformValueMethod(getItem, list, args);
        bytes = element != nullptr && element->GetClass() == classes.byte;
    }

    System::Object* enumerator = CallPlatformValueMethod(getEnumerator, list, nullptr);
    if (enumerator == nullptr)
        RaiseInvalidPlatformValue();
    const Nakri::MethodInfo* moveNext = FindScriptingMethod(enumerator->GetClass(), "MoveNext", 0);
    const Nakri::MethodInfo* getCurrent = FindScriptingMethod(enumerator->GetClass(), "get_Current", 0);
    std::vector<uint8_t> data;
    uikit::Value array = uikit::Value::Array();
    if (bytes)
        data.reserve(size_t(count));
    while (true)
    {
        System::Object* more = CallPlatformValueMethod(moveNext, enumerator, nullptr);
        if (more == nullptr || !*static_cast<bool*>(Nakri::UnboxValue(more)))
            break;
        System::Object* element = CallPlatformValueMethod(getCurrent, enumerator, nullptr);
        if (bytes)
        {
            // Every element is checked again, because only the first was looked at before and the
            // unboxing below reads exactly one byte.
            if (element == nullptr || element->GetClass() != classes.byte)
                RaiseInvalidPlatformValue();
            data.push_back(*static_cast<uint8_t*>(Nakri::UnboxValue(element)));
            continue;
        }
        uikit::Value converted = ScriptToPlatform(element, depth + 1);
        if (!converted.IsNull())
            array.Append(std::move(converted));
    }
    if (bytes)
        return uikit::Value::Data(std::move(data));
    return array;
}

uikit::Value ScriptDateToPlatform(System::Object* date, const CommonScriptingClasses& classes)
{
    const Nakri::MethodInfo* toUniversal = FindScriptingMethod(classes.dateTime, "ToUniversalTime", 0);
    // Converted to universal time first, since the platform's date is an absolute moment and the
    // script's value may be local time. The method takes the address of the value inside the box
    // as its object.
    System::Object* universal = CallPlatformValueMethod(toUniversal, Nakri::UnboxValue(date), nullptr);
    if (universal == nullptr)
        RaiseInvalidPlatformValue();
    const Nakri::MethodInfo* getTicks = FindScriptingMethod(classes.dateTime, "get_Ticks", 0);
    System::Object* ticks = CallPlatformValueMethod(getTicks, Nakri::UnboxValue(universal), nullptr);
    if (ticks == nullptr)
        RaiseInvalidPlatformValue();
    // Subtracted as integers before the division: ticks near 6.3e17 exceed the 2^53 up to which a
    // double holds every integer. 631139040015000000 gives 15000000 and so 1.5 seconds; earlier
    // dates than the reference come out negative.
    const int64_t since = *static_cast<int64_t*>(Nakri::UnboxValue(ticks)) - kPlatformReferenceDateTicks;
    return uikit::Value::Date(double(since) / double(kPlatformValueTicksPerSecond));
}

uikit::Value ScriptToPlatform(System::Object* value, int32_t depth)
{
    CheckPlatformValueDepth(depth);
    if (value == nullptr)
        return uikit::Value();
    const CommonScriptingClasses& classes = PlatformValueClasses();
    const Nakri::ClassInfo* klass = value->GetClass();
    // Containers are matched by interface, so any class that implements it is accepted, and a
    // class with both interfaces counts as a dictionary. The later tests compare the class
    // exactly.
    if (ImplementsPlatformValueInterface(klass, classes.iDictionary))
        return ScriptDictionaryToPlatform(value, depth);
    if (ImplementsPlatformValueInterface(klass, classes.iList))
        return ScriptListToPlatform(value, depth, classes);
    if (klass == classes.string)
    {
        const core::string text = ScriptingStringToCoreString(static_cast<System::String*>(value));
        return uikit::Value::String(std::string(text.c_str(), text.size()));
    }
    if (klass == classes.dateTime)
        return ScriptDateToPlatform(value, classes);
    // The pointer is read only after the class has matched, because the class decides how many
    // bytes are there and what they mean.
    void* unboxed = Nakri::UnboxValue(value);
    if (klass == classes.int32)
        return uikit::Value::Int32(*static_cast<int32_t*>(unboxed));
    if (klass == classes.int64)
        return uikit::Value::Int64(*static_cast<int64_t*>(unboxed));
    if (klass == classes.single)
        return uikit::Value::Float(*static_cast<float*>(unboxed));
    if (klass == classes.doubleClass)
        return uikit::Value::Double(*static_cast<double*>(unboxed));
    if (klass == classes.boolean)
        return uikit::Value::Bool(*static_cast<bool*>(unboxed));
    // Reached by everything without a case above, such as a single byte or an enum, whose class is
    // its own and not that of its underlying integer.
    RaiseInvalidPlatformValue();
}
} // namespace

// Enters below PlatformToScript, so an array or a string raises here, where
// CorvaPlatformToScriptValue would convert it.
System::Object* CorvaPlatformToScriptDictionary(const uikit::Value& dictionary)
{
    return PlatformDictionaryToScript(dictionary, 0);
}

System::Object* CorvaPlatformToScriptValue(const uikit::Value& value)
{
    return PlatformToScript(value, 0);
}

uikit::Value CorvaScriptToPlatformDictionary(System::Object* dictionary)
{
    return ScriptDictionaryToPlatform(dictionary, 0);
}

uikit::Value CorvaScriptToPlatformValue(System::Object* value)
{
    return ScriptToPlatform(value, 0);
}
