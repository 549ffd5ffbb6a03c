/*
 * Lets a log message through the first time and drops its repeats. A report becomes a key of text,
 * mode and instance ID, and it goes on to ReportLogEntry if that key is new to the shared set.
 * Clearing the set lets old messages be reported again.
 */
#include "Runtime/Core/Utilities/ReportLogEntryOnce.h"

#include "Runtime/Core/Containers/StlAllocator.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Utilities/StaticLabelledContainer.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <set>

namespace
{
struct ReportedMessage
{
    core::string text;
    int32_t mode;
    int32_t instanceID;

    bool operator<(const ReportedMessage& other) const
    {
        // The integers are compared first, so the texts are compared only when both integers are
        // equal.
        if (instanceID != other.instanceID)
            return instanceID < other.instanceID;
        if (mode != other.mode)
            return mode < other.mode;
        return text.compare(other.text) < 0;
    }
};

typedef std::set<ReportedMessage, std::less<ReportedMessage>, stl_allocator<ReportedMessage, kMemUtility, 16>>
    ReportedMessageSet;

StaticLabelledContainer<ReportedMessageSet>
    s_ReportedMessages("LogMessages", "", kMemUtility, 16,
                       StaticLabelledContainer<ReportedMessageSet>::kCreateAtRuntimeInitialize);
} // namespace

void ReportLogEntryOnce(const char* message, int32_t mode, int32_t instanceID)
{
    if (ReportedMessageSet* reported = s_ReportedMessages.Get())
    {
        ReportedMessage key{core::string(message, kMemUtility), mode, instanceID};
        // The second member of the result is false when an equal key was already in the set.
        if (!reported->insert(key).second)
            return;
    }
    ReportLogEntry(message, 0, "", 0, mode, instanceID, 0, 0);
}

void ClearReportedMessages()
{
    if (ReportedMessageSet* reported = s_ReportedMessages.Get())
        reported->clear();
}
