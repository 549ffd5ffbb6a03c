/*
 * Sends a message in two passes, IDs first, then a fresh lookup of each ID right before its send.
 */
#include "Runtime/Player/GameObjectBroadcast.h"

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"

void SendMessageToEveryGameObject(const MessageId& message, MessageData& data)
{
    dynamic_array<int32_t> ids(kMemTempAlloc);
    FindInstanceIDsOfType(&TypeRecords::GameObject, ids, false);
    for (int32_t id : ids)
    {
        Object* object = GetObjectTable()->Find(id);
        if (object == nullptr)
            continue;
        GameObject& gameObject = *static_cast<GameObject*>(object);
        // Tested at the object's own turn, so an earlier receiver can still switch it on or off.
        if (gameObject.IsActive())
            gameObject.SendMessage(message, data);
    }
}
