#include "Runtime/IMGUI/GUIDefaultSkin.h"

#include "Runtime/Core/PPtr.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/Player/BuiltinResourceManager.h"

namespace
{
// By instance ID: a skin unloaded with the built-in resources is looked up again.
PPtr<Object> s_DefaultSkin;
} // namespace

Object* GetDefaultSkin()
{
    if (Object* skin = s_DefaultSkin)
        return skin;
    BuiltinResourceManager* builtins = GetBuiltinResourceManager();
    if (builtins == nullptr)
        return nullptr;
    // Its script first: a script object's read needs its class, and a load
    // cannot start another one.
    builtins->GetResource(&TypeRecords::MonoScript, "GUISkin");
    Object* skin = builtins->GetResource(&TypeRecords::MonoBehaviour, "GameSkin/GameSkin.guiskin");
    s_DefaultSkin = skin;
    return skin;
}
