#include "Runtime/Serialization/ScriptingLoadInterface.h"

namespace
{
ScriptingLoadInterface s_Interface;
}

void SetScriptingLoadInterface(const ScriptingLoadInterface& interface)
{
    s_Interface = interface;
}

const ScriptingLoadInterface& GetScriptingLoadInterface()
{
    return s_Interface;
}

int32_t GetConfiguredQueueIndex(const TypeRecord* type)
{
    return s_Interface.getClassQueueIndex != nullptr ? s_Interface.getClassQueueIndex(type) : kNoConfiguredQueueIndex;
}

int32_t GetScriptExecutionOrder(Object* object)
{
    return s_Interface.getExecutionOrder != nullptr ? s_Interface.getExecutionOrder(object) : 0;
}

ScopedClearScriptingContext::ScopedClearScriptingContext()
    : m_Previous(s_Interface.exchangeThreadContext != nullptr ? s_Interface.exchangeThreadContext(nullptr) : nullptr)
{
}

ScopedClearScriptingContext::~ScopedClearScriptingContext()
{
    if (s_Interface.exchangeThreadContext != nullptr)
        s_Interface.exchangeThreadContext(m_Previous);
}
