#pragma once

#include "Runtime/Core/Messages/MessageHandler.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/Core/TypeSystem/TypeRegistry.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"

#include <string>

// Brings the object model up once per process the way engine start-up does:
// the runtime initialisations (registry, object table, Object, event pool),
// the build's class list, the numbering of classes and of messages.
inline void EnsureObjectModelStarted()
{
    static const bool started = []
    {
        RunRuntimeInitializations();
        RegisterEngineClasses();
        GetTypeRegistry().AssignRuntimeTypeIndices();
        GetMessageHandler().Initialize(GetTypeRegistry(), &TypeRecords::Object);
        return true;
    }();
    (void)started;
}

inline int CountOccurrences(const std::string& text, const std::string& part)
{
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}
