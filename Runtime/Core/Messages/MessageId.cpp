/*
 * Collects message definitions in a list as they are constructed and later turns their list
 * positions into IDs. Constructors append the object's address, so definitions in static storage
 * can register before main runs. NumberMessageIdentifiers then reports conflicting duplicates,
 * sorts the list and assigns the IDs, which index the message handler's tables.
 */
#include "Runtime/Core/Messages/MessageId.h"

#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <algorithm>
#include <cstring>

namespace
{
// Created by the first definition, during static initialisation.
MessageIdentifierList* s_MessageIdentifiers = nullptr;
// Describes the process-wide list; for another list the count is just returned.
int32_t s_SupportedMaskMessageCount = 0;

void FreeMessageIdentifiers(void*)
{
    // Deletes the list but not the MessageId objects it points to. The null below lets
    // GetMessageIdentifiers build a new, empty list.
    CORVA_DELETE(s_MessageIdentifiers, kMemPermanent);
    s_MessageIdentifiers = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_MessageIdentifiersRegistration(nullptr, &FreeMessageIdentifiers);

bool SameText(const char* a, const char* b)
{
    // Null equals only null; strcmp must not be given a null pointer.
    if (a == nullptr || b == nullptr)
        return a == b;
    return std::strcmp(a, b) == 0;
}

// Each further definition of a name is compared with the first one, in the
// order the list holds them, so that the reports come in that order too.
void ReportConflictingDefinitions(const MessageIdentifierList& list)
{
    for (size_t i = 1; i < list.size(); ++i)
    {
        const MessageId* other = list[i];
        const MessageId* first = nullptr;
        // Stops at the earliest match, so a third definition is compared with the first, not the
        // second.
        for (size_t j = 0; j < i && first == nullptr; ++j)
            if (std::strcmp(list[j]->name, other->name) == 0)
                first = list[j];
        if (first == nullptr)
            continue;
        if (other->parameterType != first->parameterType)
            LogReportFormat(kLogModeError, 0,
                            "There are conflicting definitions of the message: %s. The parameter of one message "
                            "has to be the same across all definitions of that message.",
                            first->name);
        if (!SameText(other->scriptParameterTypeName, first->scriptParameterTypeName))
            LogReportFormat(kLogModeError, 0,
                            "There are conflicting definitions of the message: %s. The parameter of one message "
                            "has to be the same across all definitions of that message.",
                            first->name);
        if (other->options != first->options)
            LogReportFormat(kLogModeError, 0, "There are conflicting options of the message: %s", first->name);
    }
}
} // namespace

MessageId::MessageId(const char* name_, int32_t options_, const TypeRecord* parameterType_,
                     const char* scriptParameterTypeName_)
    : MessageId(GetMessageIdentifiers(), name_, options_, parameterType_, scriptParameterTypeName_)
{
}

MessageId::MessageId(MessageIdentifierList& list, const char* name_, int32_t options_, const TypeRecord* parameterType_,
                     const char* scriptParameterTypeName_)
    : name(name_), scriptParameterTypeName(scriptParameterTypeName_), messageID(-1), parameterType(parameterType_),
      options(options_)
{
    // The list keeps this address, so the object must stay in place for as long as the list is
    // used.
    list.push_back(this);
}

MessageIdentifierList& GetMessageIdentifiers()
{
    // Creating the list on demand makes it independent of the order in which source files run
    // their static initialisers.
    if (s_MessageIdentifiers == nullptr)
        s_MessageIdentifiers = CORVA_NEW(MessageIdentifierList, kMemPermanent)(kMemPermanent);
    return *s_MessageIdentifiers;
}

int32_t GetSupportedMaskMessageCount()
{
    return s_SupportedMaskMessageCount;
}

int32_t NumberMessageIdentifiers(MessageIdentifierList& list)
{
    // Must come before the sort, while the list is still in definition order.
    ReportConflictingDefinitions(list);

    // Messages with kSupportedMask come first, so their IDs run from 0 to the returned count minus
    // 1. Given B and C with the option and A without, B gets 0, C gets 1, A gets 2, and the result
    // is 2. Sorting by name keeps IDs independent of registration order, except among entries that
    // compare equal: those stay in list order and each get an ID.
    std::stable_sort(list.begin(), list.end(),
                     [](const MessageId* a, const MessageId* b)
                     {
                         const bool aMask = a->HasOption(kSupportedMask);
                         const bool bMask = b->HasOption(kSupportedMask);
                         if (aMask != bMask)
                             return aMask;
                         return std::strcmp(a->name, b->name) < 0;
                     });

    int32_t supportedMaskCount = 0;
    for (size_t i = 0; i < list.size(); ++i)
    {
        list[i]->messageID = static_cast<int32_t>(i);
        if (list[i]->HasOption(kSupportedMask))
            ++supportedMaskCount;
    }
    if (&list == s_MessageIdentifiers)
        s_SupportedMaskMessageCount = supportedMaskCount;
    return supportedMaskCount;
}
