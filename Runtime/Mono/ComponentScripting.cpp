/*
 * Keeps the process-wide pointer to the installed scripting layer, null until
 * SetComponentScripting is called.
 */
#include "Runtime/Mono/ComponentScripting.h"

namespace
{
constinit IComponentScripting* s_ComponentScripting = nullptr;
}

IComponentScripting* GetComponentScripting()
{
    return s_ComponentScripting;
}

void SetComponentScripting(IComponentScripting* scripting)
{
    s_ComponentScripting = scripting;
}
