#pragma once

#include "Runtime/Mono/ScriptingGCHandle.h"

#include <cstdint>

class GameObject;
namespace Corva
{
class Component;
}

// Native code on any thread (plugins of the app shell) calls a method of a
// game script by queueing a message: a game object's name, a method name
// and one argument. The main thread delivers the queue once per frame.

// A text of a queued message: a NUL-terminated copy of its own, or no text
// (null) when it is empty.
class ScriptMessageString
{
public:
    ScriptMessageString() : m_Length(0), m_Text(nullptr) {}
    // A length of -1 takes the text's strlen; a null text is the empty string.
    explicit ScriptMessageString(const char* text, int32_t length = -1);
    ScriptMessageString(const ScriptMessageString& other);
    ScriptMessageString& operator=(const ScriptMessageString& other);
    ~ScriptMessageString() { Free(); }

    int32_t GetLength() const { return m_Length; }
    // Null for the empty string.
    const char* GetText() const { return m_Text; }
    // The empty text for the empty string.
    const char* CString() const { return m_Text != nullptr ? m_Text : ""; }

private:
    void Assign(const char* text, int32_t length);
    void Free();

    int32_t m_Length;
    char* m_Text;
};

// The argument of a queued message: a tagged value, arrays holding any
// arguments themselves. Copies are deep.
class ScriptMessageArgument
{
public:
    enum Type : int32_t
    {
        kNull = 0,
        kInt = 2,
        kFloat = 3,
        kString = 4,
        kArray = 5,
    };

    ScriptMessageArgument() : type(kNull), intValue(0), floatValue(0.0f), arrayCount(0), arrayValue(nullptr) {}
    ScriptMessageArgument(const ScriptMessageArgument& other);
    ScriptMessageArgument& operator=(const ScriptMessageArgument& other);
    ~ScriptMessageArgument() { FreeArray(); }

    // As QueueScriptMessage makes it: the numeric fields are -1.
    static ScriptMessageArgument String(const char* text);

    // Any other type converts to null.
    int32_t type;
    int32_t intValue;
    float floatValue;
    ScriptMessageString stringValue;
    // From the global array allocation; the argument frees it.
    int32_t arrayCount;
    ScriptMessageArgument* arrayValue;

private:
    void CopyArray(const ScriptMessageArgument& other);
    void FreeArray();
};

struct QueuedScriptMessage
{
    ScriptMessageString objectName;
    ScriptMessageString methodName;
    ScriptMessageArgument argument;
};

// What delivery needs of the scripting runtime: managed values for the
// arguments and calls of script methods by name. The scripting runtime
// installs its implementation at start-up; until then no script is reached.
class ScriptMessageScripting
{
public:
    virtual ~ScriptMessageScripting() {}
    virtual ScriptingObjectPtr NewInt32(int32_t value) = 0;
    virtual ScriptingObjectPtr NewSingle(float value) = 0;
    virtual ScriptingObjectPtr NewString(const char* utf8, int32_t length) = 0;
    virtual ScriptingObjectPtr NewObjectArray(int32_t length) = 0;
    virtual void SetArrayElement(ScriptingObjectPtr array, int32_t index, ScriptingObjectPtr element) = 0;
    // Calls the method with the argument when the script component has a
    // live managed instance whose script has a method of that name; true
    // when it was called.
    virtual bool InvokeScriptMethod(Corva::Component& script, const char* methodName, ScriptingObjectPtr argument) = 0;
};

void SetScriptMessageScripting(ScriptMessageScripting* scripting);
ScriptMessageScripting* GetScriptMessageScripting();

// Any thread. A null text is taken as the empty string.
void QueueScriptMessage(const char* objectName, const char* methodName, const char* message);

// Main thread, once per frame in the update phase: finds each message's
// game object by path among the active ones and calls the method on its
// scripts. Messages queued by the scripts it calls are delivered in the
// same pass; those queued by other threads meanwhile wait for the next.
void DeliverQueuedScriptMessages();

// The managed value of an argument; arguments nested more than 10 levels
// deep become null.
ScriptingObjectPtr ConvertScriptMessageArgument(const ScriptMessageArgument& argument);

// Calls the method on every script of an active game object that has it;
// true when at least one was called. An inactive game object gives false.
bool SendScriptMessageByName(GameObject& gameObject, const char* methodName, ScriptingObjectPtr argument);
