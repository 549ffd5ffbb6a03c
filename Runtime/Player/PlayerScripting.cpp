/*
 * Keeps one shared copy of the scripting layer's function table and calls through it, testing the
 * pointers its helpers use for null so that native callers need no test.
 */
#include "Runtime/Player/PlayerScripting.h"

namespace
{
PlayerScriptingInterface s_Interface;
} // namespace

void SetPlayerScriptingInterface(const PlayerScriptingInterface& interface)
{
    // Replaces the whole table: a member left null in the new one drops the earlier answer.
    s_Interface = interface;
}

const PlayerScriptingInterface& GetPlayerScriptingInterface()
{
    return s_Interface;
}

void InvokePlayerManagedMethod(PlayerManagedMethod method)
{
    if (s_Interface.invokeMethod != nullptr)
        s_Interface.invokeMethod(method);
}

bool HasScriptManager()
{
    return s_Interface.hasScriptManager != nullptr && s_Interface.hasScriptManager();
}
