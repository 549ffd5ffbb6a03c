/*
 * Guards what the controls take in and send out: the number checks log and return false instead of
 * throwing, so a setter must stop on false, and the message helper quietly skips a send without a
 * live target or a name.
 */
#include "Game/SpriteToolkit/UI/PixUIEvents.h"

#include "Game/SpriteToolkit/PixUtil.h"
#include "Platform/ManagedRuntime/String.h"

#include <string>

namespace PixToolkit
{
bool PixUIAcceptFinite(const char* setter, float value)
{
    if (std::isfinite(value))
        return true;
    PixUtil::LogError(std::string(setter) + ": the value is not a finite number; ignored");
    return false;
}

bool PixUIAcceptFinite(const char* setter, CorvaEngine::Vector3 value)
{
    // One bad component rejects the whole vector.
    if (std::isfinite(value.x) && std::isfinite(value.y) && std::isfinite(value.z))
        return true;
    PixUtil::LogError(std::string(setter) + ": the value is not a finite vector; ignored");
    return false;
}

void PixUISendOptionalMessage(CorvaEngine::GameObject* target, System::String* name, System::Object* argument)
{
    if (CorvaEngine::Object::IsAlive(target) && System::String::LengthOf(name) > 0)
        target->SendMessage(name, argument, CorvaEngine::SendMessageOptions::ReceiverOptional);
}
} // namespace PixToolkit
