#pragma once

#include "Runtime/Core/Containers/DynamicBitset.h"
#include "Runtime/Core/Containers/StlAllocator.h"
#include "Runtime/Core/Messages/MessageId.h"
#include "Runtime/Core/TypeSystem/TypeRecord.h"

#include <cstdint>
#include <vector>

class Object;
class TypeRegistry;

typedef void (*MessageCallback)(Object* receiver, int32_t messageID, MessageData* data);
typedef bool (*ScriptWillHandleMessageFunction)(Object* receiver, int32_t messageID, MessageData* data);

// The message callbacks of one class, indexed by message ID.
struct MessageCallbackRow
{
    std::vector<MessageCallback> callbacks;
    std::vector<const TypeRecord*> parameterTypes;
    // Handles every script message the row has no callback for.
    MessageCallback scriptDispatcher = nullptr;
    ScriptWillHandleMessageFunction scriptWillHandle = nullptr;

    MessageCallback GetCallback(int32_t messageID) const
    {
        return messageID >= 0 && static_cast<size_t>(messageID) < callbacks.size() ? callbacks[messageID] : nullptr;
    }
};

// For every runtime type index and message: the callback that handles it and
// one bit that says whether the class handles it at all. Set up during
// engine start-up, read-only afterwards.
class MessageHandler
{
public:
    MessageHandler();
    MessageHandler(const MessageHandler&) = delete;
    MessageHandler& operator=(const MessageHandler&) = delete;

    // Numbers the messages of the list (the process-wide one by default).
    void Initialize(TypeRegistry& registry, const TypeRecord* objectType,
                    MessageIdentifierList& messages = GetMessageIdentifiers());
    // A later registration for the same class and message replaces the earlier one.
    void RegisterCallback(const TypeRecord* type, const MessageId& message, MessageCallback callback,
                          const TypeRecord* parameterType);
    void RegisterScriptDispatch(const TypeRecord* type, MessageCallback dispatcher,
                                ScriptWillHandleMessageFunction willHandle);
    // Inheritance from the nearest ancestor and the supported bits; once,
    // after all registrations.
    void ResolveCallbacks();
    // Frees the bits and the rows and forgets the registry.
    void Cleanup();

    bool HasMessageCallback(const MessageCallbackRow& row, const MessageId& message) const;
    bool WillHandleMessage(const MessageCallbackRow& row, Object* receiver, const MessageId& message) const;
    // Only after the supported bit was found set.
    void HandleMessage(uint32_t typeIndex, Object* receiver, const MessageId& message, MessageData* data) const;

    bool IsMessageSupported(uint32_t typeIndex, int32_t messageID) const
    {
        if (typeIndex >= static_cast<uint32_t>(m_TypeCount) ||
            static_cast<uint32_t>(messageID) >= static_cast<uint32_t>(m_MessageCount))
            return false;
        return m_SupportedMessages.Test(typeIndex + uint64_t(m_TypeCount) * static_cast<uint32_t>(messageID));
    }

    // Lets the message reach the class's native handlers again, or stops it
    // (the 2D physics module while it moves Transforms itself). Nothing for a
    // class or message outside the resolved table.
    void SetMessageEnabled(uint32_t typeIndex, int32_t messageID, bool enabled)
    {
        if (typeIndex >= static_cast<uint32_t>(m_TypeCount) ||
            static_cast<uint32_t>(messageID) >= static_cast<uint32_t>(m_MessageCount))
            return;
        m_SupportedMessages.Set(typeIndex + uint64_t(m_TypeCount) * static_cast<uint32_t>(messageID), enabled);
    }

    const MessageId& GetMessageIdentifier(int32_t messageID) const { return *(*m_Messages)[messageID]; }
    // Null past the rows.
    const MessageCallbackRow* GetRow(uint32_t typeIndex) const
    {
        return typeIndex < m_Rows.size() ? &m_Rows[typeIndex] : nullptr;
    }
    int32_t GetTypeCount() const { return m_TypeCount; }
    int32_t GetMessageCount() const { return m_MessageCount; }
    int32_t GetSupportedMaskMessageCount() const { return m_SupportedMaskMessageCount; }

private:
    typedef std::vector<MessageCallbackRow, stl_allocator<MessageCallbackRow, kMemPermanent>> Rows;

    MessageCallbackRow* GrowRowsFor(const TypeRecord* type);

    TypeRegistry* m_Registry;
    const TypeRecord* m_ObjectType;
    DynamicBitset m_SupportedMessages;
    Rows m_Rows;
    int32_t m_TypeCount;
    int32_t m_MessageCount;
    MessageIdentifierList* m_Messages;
    int32_t m_SupportedMaskMessageCount;
};

MessageHandler& GetMessageHandler();
