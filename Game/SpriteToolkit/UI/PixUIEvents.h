#pragma once

// What the controls share: handlers calling a member of their target, the
// events that pass their control, and the checks of values from scripts.

#include "Game/SpriteToolkit/UI/PixUIItem.h"
#include "Managed/CorvaEngine/DelegateInvocation.h"
#include "Managed/CorvaEngine/Vector3.h"

#include <cmath>

namespace PixToolkit
{
// A handler calling a member of target without arguments. Handlers made for
// one target and member are the same callee, so a later one removes an
// earlier one.
template <class T, void (T::*Member)()> PixUIEventHandler* PixUIMemberHandler(T* target)
{
    return PixUIEventHandler::New(target, [](System::Object* self) { (static_cast<T*>(self)->*Member)(); });
}

template <class T, void (T::*Member)(float)> PixUIFloatEventHandler* PixUIMemberFloatHandler(T* target)
{
    return PixUIFloatEventHandler::New(target, [](System::Object* self, float value)
                                       { (static_cast<T*>(self)->*Member)(value); });
}

// False, with an error naming the setter, for NaN or an infinity.
bool PixUIAcceptFinite(const char* setter, float value);
bool PixUIAcceptFinite(const char* setter, CorvaEngine::Vector3 value);

// Sends name with argument to target when both are set; no receiver is no error.
void PixUISendOptionalMessage(CorvaEngine::GameObject* target, System::String* name, System::Object* argument);
} // namespace PixToolkit

// An event passing the control that raised it.
#define PIX_UI_SENDER_EVENT(HANDLER, SENDER)                                                                           \
    class HANDLER : public System::MulticastDelegate                                                                   \
    {                                                                                                                  \
        NAKRI_CLASS(HANDLER, System::MulticastDelegate)                                                                \
                                                                                                                       \
    public:                                                                                                            \
        using Function = void (*)(System::Object * target, SENDER* sender);                                            \
        static HANDLER* New(System::Object* target, Function function)                                                 \
        {                                                                                                              \
            return static_cast<HANDLER*>(NewWithFunction(&s_Class, target, reinterpret_cast<void*>(function)));        \
        }                                                                                                              \
        void Invoke(SENDER* sender) const                                                                              \
        {                                                                                                              \
            void* arguments[] = {&sender};                                                                             \
            CorvaEngine::InvokeEachCall(*this, arguments,                                                              \
                                        [&](void* function, System::Object* target)                                    \
                                        { reinterpret_cast<Function>(function)(target, sender); });                    \
        }                                                                                                              \
    }
