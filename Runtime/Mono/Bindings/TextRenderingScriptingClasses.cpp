#include "Runtime/Mono/Bindings/TextRenderingScriptingClasses.h"

#include "Managed/CorvaEngine/CorvaEngineImage.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingLookup.h"

namespace
{
const Nakri::ClassInfo* OptionalClass(const char* name)
{
    return FindScriptingClassInAssembly(kCorvaEngineImageName, "CorvaEngine", name);
}

void FillTextRenderingScriptingClasses(TextRenderingScriptingClasses& record)
{
    // Without a scripting manager no assembly is open: nothing to find, and
    // nothing missing to report (the manager rebuilds the caches it opens).
    if (GetMonoManagerPtr() == nullptr)
        return;
    record.characterInfo = OptionalClass("CharacterInfo");
    record.invokeTextureRebuilt_Internal =
        FindScriptingMethodOrLog(kCorvaEngineImageName, "CorvaEngine", "Font", "InvokeTextureRebuilt_Internal");
    record.textGenerator = OptionalClass("TextGenerator");
    record.uiCharInfo = OptionalClass("UICharInfo");
    record.uiLineInfo = OptionalClass("UILineInfo");
    record.uiVertex = OptionalClass("UIVertex");
}

using TextRenderingScriptingClassCache =
    ScriptingClassCache<TextRenderingScriptingClasses, &FillTextRenderingScriptingClasses>;

} // namespace

const TextRenderingScriptingClasses& GetTextRenderingScriptingClasses()
{
    return *TextRenderingScriptingClassCache::Get();
}

const TextRenderingScriptingClasses* GetTextRenderingScriptingClassesIfBuilt()
{
    return TextRenderingScriptingClassCache::GetIfBuilt();
}
