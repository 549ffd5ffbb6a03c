#pragma once

#include "Runtime/Core/Messages/MessageId.h"

// Sends the message to every game object active in the hierarchy. The IDs
// are collected first: objects made by a receiver get no message, objects
// it destroys are skipped.
void SendMessageToEveryGameObject(const MessageId& message, MessageData& data);
