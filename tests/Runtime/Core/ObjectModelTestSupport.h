#pragma once

#include "Runtime/Core/Messages/MessageHandler.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/Core/TypeSystem/TypeRegistry.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"

#include <string>
#include <vector>

// Classes a test program adds to the build's list before the classes are
// numbered: those the player itself never registers. Add one from a static
// initialiser (TestClassRegistration).
inline std::vector<void (*)(TypeRegistry&)>& TestClassRegistrations()
{
    static std::vector<void (*)(TypeRegistry&)> registrations;
    return registrations;
}

struct TestClassRegistration
{
    explicit TestClassRegistration(void (*registration)(TypeRegistry&))
    {
        TestClassRegistrations().push_back(registration);
    }
};

// Brings the object model up once per process the way engine start-up does:
// the runtime initialisations (registry, object table, Object, event pool),
// the build's class list, the numbering of classes and of messages.
inline void EnsureObjectModelStarted()
{
    static const bool started = []
    {
        RunRuntimeInitializations();
        RegisterEngineClasses();
        for (void (*registration)(TypeRegistry&) : TestClassRegistrations())
            registration(GetTypeRegistry());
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
