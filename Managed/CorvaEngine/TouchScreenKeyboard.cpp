/*
 * Lets scripts open, query and close the on-screen keyboard, whose work is done by the engine
 * behind internal calls. Both Open overloads end in Construct, which packs the options into one
 * plain struct and hands it over together with the two strings. From then on the members forward
 * to the engine, passing the object itself, except set_hideInput, which belongs to no particular
 * keyboard. Destroy releases the native side, either when a script calls it or through Finalize
 * when the object is collected.
 */
#include "Managed/CorvaEngine/TouchScreenKeyboard.h"

#include "Managed/CorvaEngine/InternalCall.h"
#include "Managed/CorvaEngine/ValueTypeRules.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/FinalizerChain.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"

// Stands outside CorvaEngine because a specialization of a Nakri template cannot be defined inside
// an unrelated namespace.
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::TouchScreenKeyboardType>::s_Class{
    Nakri::DescribeEnum<CorvaEngine::TouchScreenKeyboardType>("CorvaEngine", "TouchScreenKeyboardType")};
// Flagged as free of references: the struct holds nothing but integers. A field that refers to a
// managed object would make the flag untrue, which is why Construct passes its strings separately.
template <>
constinit Nakri::ClassInfo
    Nakri::ValueTypeClass<CorvaEngine::TouchScreenKeyboard_InternalConstructorHelperArguments>::s_Class{
        Nakri::DescribeValueType<CorvaEngine::TouchScreenKeyboard_InternalConstructorHelperArguments>(
            "CorvaEngine", "TouchScreenKeyboard_InternalConstructorHelperArguments", Nakri::kClassReferenceFree)};

namespace CorvaEngine
{
// Finalize is attached here, through the class description, and not in Register's method list.
constinit Nakri::ClassInfo TouchScreenKeyboard::s_Class{Nakri::DescribeClass<TouchScreenKeyboard>(
    "CorvaEngine", "TouchScreenKeyboard", Nakri::kClassNoFlags, &TouchScreenKeyboard::Finalize)};

using Arguments = TouchScreenKeyboard_InternalConstructorHelperArguments;

// Widens each bool to a 32-bit 1 or 0 and sends the set by address. For example, EmailAddress with
// autocorrection on and the other flags off becomes 7, 1, 0, 0, 0.
void TouchScreenKeyboard::Construct(System::String* text, TouchScreenKeyboardType keyboardType, bool autocorrection,
                                    bool multiline, bool secure, bool alert, System::String* textPlaceholder)
{
    Arguments arguments;
    arguments.keyboardType = uint32_t(keyboardType);
    arguments.autocorrection = autocorrection ? 1 : 0;
    arguments.multiline = multiline ? 1 : 0;
    arguments.secure = secure ? 1 : 0;
    arguments.alert = alert ? 1 : 0;
    static constinit InternalMethodCall<void(TouchScreenKeyboard*, Arguments*, System::String*, System::String*)> call(
        "CorvaEngine.TouchScreenKeyboard::TouchScreenKeyboard_InternalConstructorHelper");
    // The struct is a local, so its address is good for the length of this call only.
    call(this, &arguments, text, textPlaceholder);
}

// Allocates the managed object first and then runs the same Construct that is registered as the
// constructor, so both ways of making a keyboard behave alike.
TouchScreenKeyboard* TouchScreenKeyboard::Open(System::String* text, TouchScreenKeyboardType keyboardType,
                                               bool autocorrection, bool multiline, bool secure, bool alert,
                                               System::String* textPlaceholder)
{
    auto* keyboard = static_cast<TouchScreenKeyboard*>(s_Class.New());
    // New can answer null. The test has to precede Construct, and the code counts on Raise not
    // returning.
    if (keyboard == nullptr)
        Nakri::Raise(nullptr);
    keyboard->Construct(text, keyboardType, autocorrection, multiline, secure, alert, textPlaceholder);
    return keyboard;
}

// Makes a managed string for the placeholder instead of passing null, then takes the path of the
// full overload, so the native keyboard is created in one place.
TouchScreenKeyboard* TouchScreenKeyboard::Open(System::String* text, TouchScreenKeyboardType keyboardType,
                                               bool autocorrection, bool multiline, bool secure, bool alert)
{
    System::String* placeholder = System::String::New("");
    if (placeholder == nullptr)
        Nakri::Raise(nullptr);
    return Open(text, keyboardType, autocorrection, multiline, secure, alert, placeholder);
}

System::String* TouchScreenKeyboard::get_text()
{
    static constinit InternalMethodCall<System::String*(TouchScreenKeyboard*)> call(
        "CorvaEngine.TouchScreenKeyboard::get_text");
    return call(this);
}

void TouchScreenKeyboard::set_hideInput(bool value)
{
    // An InternalCall without an object argument, unlike the neighbouring calls: the setting
    // applies to no single keyboard and can be made before one is opened.
    static constinit InternalCall<void(ScriptingBool)> call("CorvaEngine.TouchScreenKeyboard::set_hideInput");
    call(ScriptingBool(value));
}

bool TouchScreenKeyboard::get_active()
{
    static constinit InternalMethodCall<ScriptingBool(TouchScreenKeyboard*)> call(
        "CorvaEngine.TouchScreenKeyboard::get_active");
    // Flags cross the engine boundary as ScriptingBool, so the answer is turned back into a C++
    // bool here. The setters wrap their argument in the same way.
    return call(this).IsTrue();
}

void TouchScreenKeyboard::set_active(bool value)
{
    static constinit InternalMethodCall<void(TouchScreenKeyboard*, ScriptingBool)> call(
        "CorvaEngine.TouchScreenKeyboard::set_active");
    call(this, ScriptingBool(value));
}

bool TouchScreenKeyboard::get_done()
{
    static constinit InternalMethodCall<ScriptingBool(TouchScreenKeyboard*)> call(
        "CorvaEngine.TouchScreenKeyboard::get_done");
    return call(this).IsTrue();
}

void TouchScreenKeyboard::Destroy()
{
    static constinit InternalMethodCall<void(TouchScreenKeyboard*)> call("CorvaEngine.TouchScreenKeyboard::Destroy");
    call(this);
}

// Takes a plain Object because the class description stores it as a finalizer function pointer.
// The cast inside is valid since only this class's description names it.
void TouchScreenKeyboard::Finalize(System::Object* object)
{
    // Runs this class's cleanup as one link of a chain that is given System::Object as the base. A
    // script may already have called Destroy; the finalizer calls it again regardless and relies
    // on the native keyboard being deleted just once.
    Nakri::RunFinalizerChain(object, System::Object::StaticClass(),
                             [](System::Object* self) { static_cast<TouchScreenKeyboard*>(self)->Destroy(); });
}

void TouchScreenKeyboard::Register(Nakri::ImageBuilder& image)
{
    // The enum's names reach managed code through this list, so a new enumerator has to be added
    // here as well as in the header.
    image.Class<TouchScreenKeyboardType>()
        .TypeAttributes(Nakri::kTypePublic)
        .StaticField("Default", &ValueRules::kEnumConstant<TouchScreenKeyboardType::Default>)
        .StaticField("ASCIICapable", &ValueRules::kEnumConstant<TouchScreenKeyboardType::ASCIICapable>)
        .StaticField("NumbersAndPunctuation",
                     &ValueRules::kEnumConstant<TouchScreenKeyboardType::NumbersAndPunctuation>)
        .StaticField("URL", &ValueRules::kEnumConstant<TouchScreenKeyboardType::URL>)
        .StaticField("NumberPad", &ValueRules::kEnumConstant<TouchScreenKeyboardType::NumberPad>)
        .StaticField("PhonePad", &ValueRules::kEnumConstant<TouchScreenKeyboardType::PhonePad>)
        .StaticField("NamePhonePad", &ValueRules::kEnumConstant<TouchScreenKeyboardType::NamePhonePad>)
        .StaticField("EmailAddress", &ValueRules::kEnumConstant<TouchScreenKeyboardType::EmailAddress>);
    // Listed in the order in which the struct declares them, under the same names.
    image.Class<Arguments>()
        .TypeAttributes(Nakri::kTypeNotPublic)
        .Field("keyboardType", &Arguments::keyboardType)
        .Field("autocorrection", &Arguments::autocorrection)
        .Field("multiline", &Arguments::multiline)
        .Field("secure", &Arguments::secure)
        .Field("alert", &Arguments::alert);
    using Full =
        TouchScreenKeyboard* (*)(System::String*, TouchScreenKeyboardType, bool, bool, bool, bool, System::String*);
    using NoPlaceholder = TouchScreenKeyboard* (*)(System::String*, TouchScreenKeyboardType, bool, bool, bool, bool);
    // Open is registered twice under one name. The casts to Full and NoPlaceholder pick the
    // overload, since the address of an overloaded function is ambiguous without a target type.
    image.Class<TouchScreenKeyboard>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed)
        .Field("m_Ptr", &TouchScreenKeyboard::m_Ptr, Nakri::kFieldPrivate | Nakri::kFieldNotSerialized)
        .Constructor<&TouchScreenKeyboard::Construct>()
        .Method<static_cast<Full>(&TouchScreenKeyboard::Open)>("Open")
        .Method<static_cast<NoPlaceholder>(&TouchScreenKeyboard::Open)>("Open")
        .Method<&TouchScreenKeyboard::get_text>("get_text")
        .Method<&TouchScreenKeyboard::set_hideInput>("set_hideInput")
        .Method<&TouchScreenKeyboard::get_active>("get_active")
        .Method<&TouchScreenKeyboard::set_active>("set_active")
        .Method<&TouchScreenKeyboard::get_done>("get_done")
        .Method<&TouchScreenKeyboard::Destroy>("Destroy");
}
} // namespace CorvaEngine
