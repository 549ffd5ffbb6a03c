#pragma once

// What the tests of the engine's shell boundary share: the object model
// started with the transform answering the application messages (each test
// that starts it runs in a child process), managers made in their slots, and
// a console handler that writes the engine's text to standard error, where a
// death test reads it.

#include "Runtime/Core/GameManager.h"
#include "Runtime/Core/Messages/MessageHandler.h"
#include "Runtime/Core/Messages/MessageIdentifiers.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/Core/TypeSystem/TypeRegistry.h"
#include "Runtime/Player/PlayerStartup.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

inline std::vector<std::string>& ApplicationMessages()
{
    static std::vector<std::string> messages;
    return messages;
}

inline void RecordApplicationMessage(Object* receiver, int32_t messageID, MessageData* data)
{
    const char* kind = messageID == kOnApplicationFocus.messageID ? "focus " : "pause ";
    ApplicationMessages().push_back(kind + std::string(data->GetData<bool>() ? "true" : "false") + " to " +
                                    static_cast<Corva::Component*>(receiver)->GetName());
}

inline void StartObjectModelWithListeners()
{
    PlayerInitRuntime();
    InitializeEngine();
    MessageHandler& handler = GetMessageHandler();
    handler.RegisterCallback(&TypeRecords::Transform, kOnApplicationFocus, &RecordApplicationMessage,
                             &TypeRecords::Bool);
    handler.RegisterCallback(&TypeRecords::Transform, kOnApplicationPause, &RecordApplicationMessage,
                             &TypeRecords::Bool);
    handler.ResolveCallbacks();
}

template <class T> T* NewManagerInSlot(int32_t slot)
{
    T* manager = static_cast<T*>(CreateObjectFromType(T::GetTypeStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    manager->Reset();
    SetGameManager(slot, manager);
    return manager;
}

inline int WriteEngineTextToStandardError(int32_t, const char* format, va_list args)
{
    std::vfprintf(stderr, format, args);
    std::fflush(stderr);
    return 1;
}
