#include "Runtime/Mono/Bindings/TextRenderingBindings.h"

#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/Mono/Bindings/TextRenderingScriptingClasses.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Player/BuiltinResourceManager.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/GUIText.h"

using TextRenderingPrivate::GUIText;

namespace
{
// Scripts hear of a rebuilt glyph texture through the font's wrapper; a
// font no script has touched has none, and nobody to tell.
void NotifyFontTextureRebuilt(TextRendering::Font& font)
{
    System::Object* wrapper = ToManagedObject(font.GetScriptingHandle().Resolve());
    if (wrapper == nullptr)
        return;
    const Nakri::MethodInfo* method = GetTextRenderingScriptingClasses().invokeTextureRebuilt_Internal;
    if (method == nullptr)
        return;
    ScriptingInvocation invocation(method);
    invocation.Arguments().AddObject(wrapper);
    System::Exception* exception = nullptr;
    invocation.Invoke(&exception);
}

void InstallNotification(void*)
{
    TextRendering::SetFontRebuiltNotification(&NotifyFontTextureRebuilt);
}

void RemoveNotification(void*)
{
    TextRendering::SetFontRebuiltNotification(nullptr);
}

RegisterRuntimeInitializeAndCleanup s_NotificationRegistration(&InstallNotification, &RemoveNotification);
} // namespace

void GUIText_set_text(System::Object* self, System::String* text)
{
    GUIText& component = *GetNativeObjectOrThrow<GUIText>(self);
    component.SetText(ScriptingStringToCoreString(text));
}

System::Object* GUIText_get_material(System::Object* self)
{
    GUIText& component = *GetNativeObjectOrThrow<GUIText>(self);
    Material* start = component.GetMaterialReference();
    if (start == nullptr)
    {
        if (BuiltinResourceManager* builtins = GetBuiltinResourceManager())
            start = static_cast<Material*>(builtins->GetResource(&TypeRecords::Material, "Font.mat"));
        // Copying the default material instead would give the text a shader
        // that draws no glyphs.
        if (start == nullptr)
        {
            LogReport(kLogModeError, "GUIText.material: the built-in material \"Font.mat\" could not be loaded",
                      component.GetInstanceID());
            return nullptr;
        }
    }
    Material* instance = Material::GetInstantiatedMaterial(start, component, false);
    if (instance != start)
        component.SetMaterial(instance);
    return GetOrCreateScriptingWrapper(instance);
}
