/*
 * Maps a runtime type index and a message ID to the function that handles the message, and keeps
 * one bit per pair for a quick yes or no. Initialize numbers the messages, registrations fill the
 * rows of single classes, and ResolveCallbacks then copies missing entries down from base classes
 * and computes the bits. Dispatch reads the same rows, with a native callback going before the
 * script dispatcher. Registration needs numbered messages, and the bits reflect the rows as they
 * stood when resolved.
 */
#include "Runtime/Core/Messages/MessageHandler.h"

#include "Runtime/Core/TypeSystem/TypeRegistry.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <algorithm>
#include <cstdio>

MessageHandler::MessageHandler()
    : m_Registry(nullptr), m_ObjectType(nullptr), m_SupportedMessages(kMemPermanent), m_TypeCount(0), m_MessageCount(0),
      m_Messages(nullptr), m_SupportedMaskMessageCount(0)
{
}

void MessageHandler::Initialize(TypeRegistry& registry, const TypeRecord* objectType, MessageIdentifierList& messages)
{
    m_Registry = &registry;
    m_ObjectType = objectType;
    m_Messages = &messages;
    // Sorts the list and writes each messageID. Before that the IDs are -1, which RegisterCallback
    // rejects.
    m_SupportedMaskMessageCount = NumberMessageIdentifiers(messages);
}

// Every registration covers at least the rows of Object's whole range.
MessageCallbackRow* MessageHandler::GrowRowsFor(const TypeRecord* type)
{
    if (type == nullptr || type->runtimeTypeIndex >= kRuntimeTypeArrayCapacity || m_ObjectType == nullptr)
        CORVA_REPORT_RETURN(nullptr, kLogModeError, "Cannot register message callbacks for the unnumbered class %s.",
                            type != nullptr ? type->className : "null");
    size_t rows = type->runtimeTypeIndex;
    // With an Object index of 0 and a descendantCount of 5 the last index is 4, so registering
    // type 2 makes 5 rows at once. Classes without registrations of their own thus have a row to
    // inherit into.
    if (m_ObjectType->descendantCount > 0)
        rows = std::max<size_t>(rows, size_t(m_ObjectType->runtimeTypeIndex) + m_ObjectType->descendantCount - 1);
    rows += 1;
    if (m_Rows.size() < rows)
        m_Rows.resize(rows);
    // Points into m_Rows, so a later call that grows the vector can invalidate it; use it at once.
    return &m_Rows[type->runtimeTypeIndex];
}

void MessageHandler::RegisterCallback(const TypeRecord* type, const MessageId& message, MessageCallback callback,
                                      const TypeRecord* parameterType)
{
    if (message.messageID < 0)
        CORVA_REPORT_RETURN(, kLogModeError, "Cannot register a callback for the unnumbered message %s.", message.name);
    MessageCallbackRow* row = GrowRowsFor(type);
    if (row == nullptr)
        return;
    // ID 7 needs 8 entries, with null in the gaps. Both vectors grow together because GetCallback
    // checks the length of callbacks alone.
    const size_t length = static_cast<size_t>(message.messageID) + 1;
    if (row->callbacks.size() < length)
    {
        row->callbacks.resize(length, nullptr);
        row->parameterTypes.resize(length, nullptr);
    }
    row->callbacks[message.messageID] = callback;
    row->parameterTypes[message.messageID] = parameterType;
}

void MessageHandler::RegisterScriptDispatch(const TypeRecord* type, MessageCallback dispatcher,
                                            ScriptWillHandleMessageFunction willHandle)
{
    MessageCallbackRow* row = GrowRowsFor(type);
    if (row == nullptr)
        return;
    row->scriptDispatcher = dispatcher;
    row->scriptWillHandle = willHandle;
}

void MessageHandler::ResolveCallbacks()
{
    if (m_Registry == nullptr || m_Messages == nullptr)
        CORVA_REPORT_RETURN(, kLogModeError, "The message handler resolves callbacks before it is initialized.");
    const RuntimeTypeArray& types = m_Registry->GetRuntimeTypeArray();

    // A class's own registrations win, then the nearest ancestor's.
    for (size_t t = 0; t < m_Rows.size(); ++t)
    {
        const TypeRecord* type = types.Get(static_cast<uint32_t>(t));
        if (type == nullptr)
            continue;
        MessageCallbackRow& row = m_Rows[t];
        // Walks upwards from the direct base and fills only empty entries, so the nearest callback
        // wins. An ancestor row that was already resolved gives the same result, as it holds what
        // the walk would find further up.
        for (const TypeRecord* ancestor = type->base; ancestor != nullptr; ancestor = ancestor->base)
        {
            if (ancestor->runtimeTypeIndex >= m_Rows.size() || ancestor->runtimeTypeIndex == t)
                continue;
            const MessageCallbackRow& inherited = m_Rows[ancestor->runtimeTypeIndex];
            const size_t length = std::max(row.callbacks.size(), inherited.callbacks.size());
            row.callbacks.resize(length, nullptr);
            row.parameterTypes.resize(length, nullptr);
            for (size_t m = 0; m < inherited.callbacks.size(); ++m)
            {
                if (row.callbacks[m] == nullptr && inherited.callbacks[m] != nullptr)
                {
                    row.callbacks[m] = inherited.callbacks[m];
                    row.parameterTypes[m] = inherited.parameterTypes[m];
                }
            }
            // Dispatcher and query function move as a pair, so a row never mixes those of two
            // classes.
            if (row.scriptDispatcher == nullptr)
            {
                row.scriptDispatcher = inherited.scriptDispatcher;
                row.scriptWillHandle = inherited.scriptWillHandle;
            }
        }
    }

    m_TypeCount = static_cast<int32_t>(m_Rows.size());
    m_MessageCount = static_cast<int32_t>(m_Messages->size());
    m_SupportedMessages.Resize(0);
    // The casts keep the product in 64 bits, where two int32_t factors could overflow.
    m_SupportedMessages.Resize(uint64_t(m_TypeCount) * uint64_t(m_MessageCount), false);

    for (int32_t t = 0; t < m_TypeCount; ++t)
    {
        const MessageCallbackRow& row = m_Rows[t];
        for (int32_t m = 0; m < m_MessageCount; ++m)
        {
            const MessageId& message = *(*m_Messages)[m];
            bool handles = HasMessageCallback(row, message);
            if (row.GetCallback(m) != nullptr)
            {
                const TypeRecord* recorded = row.parameterTypes[m];
                // A null recorded type skips the check. On a mismatch the callback stays in the
                // row and just the bit is cleared, so callers must test the bit before
                // HandleMessage.
                if (recorded != nullptr && recorded != message.parameterType)
                {
                    char text[4096];
                    std::snprintf(text, sizeof(text),
                                  "The message: %s in the class with type index: %d uses a parameter type that is "
                                  "different from the message's parameter type: %s != %s.",
                                  message.name, t, recorded->className,
                                  message.parameterType != nullptr ? message.parameterType->className : "null");
                    LogReport(kLogModeError, text);
                    handles = false;
                }
            }
            // With 5 types, type 3 and message 2 use bit 3 + 5 * 2 = 13. IsMessageSupported and
            // SetMessageEnabled compute the same index.
            m_SupportedMessages.Set(uint64_t(t) + uint64_t(m_TypeCount) * uint64_t(m), handles);
        }
    }
}

void MessageHandler::Cleanup()
{
    m_SupportedMessages.Resize(0);
    // The temporary takes the old storage and frees it; clear() would keep the capacity.
    Rows().swap(m_Rows);
    m_Registry = nullptr;
    m_TypeCount = 0;
    m_MessageCount = 0;
}

bool MessageHandler::HasMessageCallback(const MessageCallbackRow& row, const MessageId& message) const
{
    if (row.GetCallback(message.messageID) != nullptr)
        return true;
    // Answers for the class as a whole; WillHandleMessage asks about a particular receiver.
    if (row.scriptDispatcher != nullptr)
        return message.HasOption(kScriptMessage);
    return false;
}

bool MessageHandler::WillHandleMessage(const MessageCallbackRow& row, Object* receiver, const MessageId& message) const
{
    if (row.GetCallback(message.messageID) != nullptr)
        return true;
    if (row.scriptDispatcher != nullptr && message.HasOption(kScriptMessage))
    {
        if (row.scriptWillHandle == nullptr)
            return false;
        // The query is about the message ID alone, so it gets an empty payload.
        MessageData empty;
        return row.scriptWillHandle(receiver, message.messageID, &empty);
    }
    return false;
}

void MessageHandler::HandleMessage(uint32_t typeIndex, Object* receiver, const MessageId& message,
                                   MessageData* data) const
{
    const MessageCallbackRow* row = GetRow(typeIndex);
    if (row == nullptr)
        return;
    // The dispatcher branch doesn't check kScriptMessage itself; it relies on the supported bit,
    // which HasMessageCallback sets for script messages only.
    if (MessageCallback callback = row->GetCallback(message.messageID))
        callback(receiver, message.messageID, data);
    else if (row->scriptDispatcher != nullptr)
        row->scriptDispatcher(receiver, message.messageID, data);
}

MessageHandler& GetMessageHandler()
{
    static MessageHandler s_Handler;
    return s_Handler;
}
