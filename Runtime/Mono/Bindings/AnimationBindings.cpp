#include "Runtime/Mono/Bindings/AnimationBindings.h"

#include "Runtime/Animation/Kinova/NameHash.h"
#include "Runtime/Mono/ScriptingStrings.h"

int32_t Animator_StringToHash(System::String* name)
{
    if (name == nullptr)
        return 0;
    const core::string text = ScriptingStringToCoreString(name);
    return int32_t(ComputeCrc32(text.c_str()));
}
