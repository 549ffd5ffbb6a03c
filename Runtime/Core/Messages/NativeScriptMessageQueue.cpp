#include "Runtime/Core/Messages/NativeScriptMessageQueue.h"

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Services/Threads/Mutex.h"

#include <cstring>

namespace
{
// Producers on any thread append under the mutex; delivery holds it for the
// whole pass. It is recursive, so scripts may queue from inside a delivery.
struct ScriptMessageQueue
{
    Mutex mutex;
    dynamic_array<QueuedScriptMessage> messages{kMemDefault};
};

// Made by whichever side comes first and kept until the process ends.
ScriptMessageQueue& GetQueue()
{
    static ScriptMessageQueue* queue = CORVA_NEW(ScriptMessageQueue, kMemDefault)();
    return *queue;
}

constinit ScriptMessageScripting* s_Scripting = nullptr;
constinit int s_ConversionDepth = 0;
constexpr int kMaxConversionDepth = 10;

constexpr uint32_t kRestrictedDuringAwake = 1u << 2;

struct ConversionDepthScope
{
    ConversionDepthScope() { ++s_ConversionDepth; }
    ~ConversionDepthScope() { --s_ConversionDepth; }
};

bool IsAlive(int32_t instanceID)
{
    const ObjectTable* table = GetObjectTable();
    return table != nullptr && table->Contains(instanceID);
}
} // namespace

ScriptMessageString::ScriptMessageString(const char* text, int32_t length) : m_Length(0), m_Text(nullptr)
{
    if (text == nullptr)
        return;
    Assign(text, length < 0 ? static_cast<int32_t>(std::strlen(text)) : length);
}

ScriptMessageString::ScriptMessageString(const ScriptMessageString& other) : m_Length(0), m_Text(nullptr)
{
    Assign(other.m_Text, other.m_Length);
}

ScriptMessageString& ScriptMessageString::operator=(const ScriptMessageString& other)
{
    if (this != &other)
    {
        Free();
        Assign(other.m_Text, other.m_Length);
    }
    return *this;
}

void ScriptMessageString::Assign(const char* text, int32_t length)
{
    if (text == nullptr || length <= 0)
        return;
    m_Text = new char[static_cast<size_t>(length) + 1];
    std::memcpy(m_Text, text, static_cast<size_t>(length));
    m_Text[length] = '\0';
    m_Length = length;
}

void ScriptMessageString::Free()
{
    delete[] m_Text;
    m_Text = nullptr;
    m_Length = 0;
}

ScriptMessageArgument::ScriptMessageArgument(const ScriptMessageArgument& other)
    : type(other.type), intValue(other.intValue), floatValue(other.floatValue), stringValue(other.stringValue),
      arrayCount(0), arrayValue(nullptr)
{
    CopyArray(other);
}

ScriptMessageArgument& ScriptMessageArgument::operator=(const ScriptMessageArgument& other)
{
    if (this != &other)
    {
        FreeArray();
        type = other.type;
        intValue = other.intValue;
        floatValue = other.floatValue;
        stringValue = other.stringValue;
        CopyArray(other);
    }
    return *this;
}

ScriptMessageArgument ScriptMessageArgument::String(const char* text)
{
    ScriptMessageArgument argument;
    argument.type = kString;
    argument.intValue = -1;
    argument.floatValue = -1.0f;
    argument.stringValue = ScriptMessageString(text);
    return argument;
}

void ScriptMessageArgument::CopyArray(const ScriptMessageArgument& other)
{
    if (other.arrayValue == nullptr || other.arrayCount <= 0)
        return;
    arrayValue = new ScriptMessageArgument[static_cast<size_t>(other.arrayCount)];
    arrayCount = other.arrayCount;
    for (int32_t i = 0; i < arrayCount; ++i)
        arrayValue[i] = other.arrayValue[i];
}

void ScriptMessageArgument::FreeArray()
{
    delete[] arrayValue;
    arrayValue = nullptr;
    arrayCount = 0;
}

void SetScriptMessageScripting(ScriptMessageScripting* scripting)
{
    s_Scripting = scripting;
}

ScriptMessageScripting* GetScriptMessageScripting()
{
    return s_Scripting;
}

void QueueScriptMessage(const char* objectName, const char* methodName, const char* message)
{
    QueuedScriptMessage entry;
    entry.objectName = ScriptMessageString(objectName);
    entry.methodName = ScriptMessageString(methodName);
    entry.argument = ScriptMessageArgument::String(message);

    ScriptMessageQueue& queue = GetQueue();
    ScopedLock lock(queue.mutex);
    queue.messages.push_back(entry);
}

ScriptingObjectPtr ConvertScriptMessageArgument(const ScriptMessageArgument& argument)
{
    ConversionDepthScope depth;
    ScriptMessageScripting* scripting = s_Scripting;
    if (s_ConversionDepth > kMaxConversionDepth || scripting == nullptr)
        return nullptr;

    switch (argument.type)
    {
    case ScriptMessageArgument::kInt:
        return scripting->NewInt32(argument.intValue);
    case ScriptMessageArgument::kFloat:
        return scripting->NewSingle(argument.floatValue);
    case ScriptMessageArgument::kString:
        return scripting->NewString(argument.stringValue.CString(), argument.stringValue.GetLength());
    case ScriptMessageArgument::kArray:
    {
        const int32_t count = argument.arrayValue != nullptr ? argument.arrayCount : 0;
        ScriptingObjectPtr array = scripting->NewObjectArray(count);
        if (array == nullptr)
            return nullptr;
        for (int32_t i = 0; i < count; ++i)
            scripting->SetArrayElement(array, i, ConvertScriptMessageArgument(argument.arrayValue[i]));
        return array;
    }
    default:
        return nullptr;
    }
}

bool SendScriptMessageByName(GameObject& gameObject, const char* methodName, ScriptingObjectPtr argument)
{
    if (!gameObject.IsActive())
        return false;
    if ((GetCallbackRestrictionFlags() & kRestrictedDuringAwake) != 0)
        LogReport(kLogModeWarning, "SendMessage cannot be called during Awake, CheckConsistency, or OnValidate.");

    ScriptMessageScripting* scripting = s_Scripting;
    if (scripting == nullptr)
        return false;
    const int32_t gameObjectID = gameObject.GetInstanceID();
    bool called = false;
    // The count is read again after every call: a script may remove components.
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Corva::Component* component = gameObject.GetComponentPtrAtIndex(i);
        if (component == nullptr || !component->IsScriptComponent())
            continue;
        if (!scripting->InvokeScriptMethod(*component, methodName, argument))
            continue;
        called = true;
        // The script destroyed its game object: nothing is left to call.
        if (!IsAlive(gameObjectID))
            return true;
    }
    return called;
}

void DeliverQueuedScriptMessages()
{
    ScriptMessageQueue& queue = GetQueue();
    ScopedLock lock(queue.mutex);
    for (size_t i = 0; i < queue.messages.size(); ++i)
    {
        // A copy: scripts may queue more while this one runs, and the array may move.
        const QueuedScriptMessage message = queue.messages[i];
        const char* objectName = message.objectName.CString();
        const char* methodName = message.methodName.CString();

        Transform* transform = FindActiveTransformWithPath(objectName);
        GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
        if (gameObject == nullptr)
        {
            PrintfConsole("SendMessage: object %s not found!\n", objectName);
            continue;
        }
        ScriptingObjectPtr argument = ConvertScriptMessageArgument(message.argument);
        if (!SendScriptMessageByName(*gameObject, methodName, argument))
            PrintfConsole("SendMessage: object %s does not have receiver for function %s!\n", objectName, methodName);
    }
    while (!queue.messages.empty())
        queue.messages.pop_back();
}
