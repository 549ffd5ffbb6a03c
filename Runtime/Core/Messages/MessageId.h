#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/TypeSystem/TypeRecord.h"

#include <cstdint>
#include <cstring>

enum MessageOptions : int32_t
{
    kNoMessageOptions = 0,
    // Scripts may receive the message.
    kScriptMessage = 1,
    // Delivered to scripts only while the behaviour is enabled.
    kEnabledOnly = 4,
    // Numbered among the first IDs, so that a component can report the ones
    // it handles as bits of one 32-bit word.
    kSupportedMask = 8,
};

class MessageId;
typedef dynamic_array<MessageId*> MessageIdentifierList;

// One statically defined message: its name (also the script method's name),
// options and parameter class. The ID is -1 until the messages are numbered.
class MessageId
{
public:
    MessageId(const char* name, int32_t options, const TypeRecord* parameterType = nullptr,
              const char* scriptParameterTypeName = nullptr);
    // Joins the given list instead of the process-wide one.
    MessageId(MessageIdentifierList& list, const char* name, int32_t options, const TypeRecord* parameterType = nullptr,
              const char* scriptParameterTypeName = nullptr);
    MessageId(const MessageId&) = delete;
    MessageId& operator=(const MessageId&) = delete;

    bool HasOption(int32_t option) const { return (options & option) != 0; }

    const char* name;
    // For an int parameter that scripts see as a named type.
    const char* scriptParameterTypeName;
    int32_t messageID;
    const TypeRecord* parameterType;
    int32_t options;
};

// What a sender passes with a message: the parameter class, the value (a
// pointer or a scalar stored in the word) and a word that senders set to 0.
struct MessageData
{
    const TypeRecord* type = nullptr;
    intptr_t data = 0;
    intptr_t reserved = 0;

    template <class T> void SetData(T value, const TypeRecord* parameterType)
    {
        static_assert(sizeof(T) <= sizeof(intptr_t), "the value must fit the data word");
        type = parameterType;
        data = 0;
        std::memcpy(&data, &value, sizeof(T));
    }
    template <class T> T GetData() const
    {
        static_assert(sizeof(T) <= sizeof(intptr_t), "the value must fit the data word");
        T value;
        std::memcpy(&value, &data, sizeof(T));
        return value;
    }
};

// Every definition of the process, in construction order until numbered,
// in ID order afterwards.
MessageIdentifierList& GetMessageIdentifiers();
// The number of kSupportedMask messages: their IDs are 0 to this - 1.
int32_t GetSupportedMaskMessageCount();

// Reports conflicting definitions of one name, sorts the list (kSupportedMask
// first, then by name) and numbers it. Returns the kSupportedMask count.
int32_t NumberMessageIdentifiers(MessageIdentifierList& list);
