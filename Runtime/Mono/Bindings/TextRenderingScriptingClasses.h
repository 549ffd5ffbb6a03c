#pragma once

// The text-rendering module's managed classes and the font's rebuild
// notice, looked up once per load of the scripting assemblies; an entry is
// null while it does not exist.

namespace Nakri
{
class ClassInfo;
class MethodInfo;
} // namespace Nakri

struct alignas(16) TextRenderingScriptingClasses
{
    const Nakri::ClassInfo* characterInfo;
    // static Font.InvokeTextureRebuilt_Internal(Font font)
    const Nakri::MethodInfo* invokeTextureRebuilt_Internal;
    const Nakri::ClassInfo* textGenerator;
    const Nakri::ClassInfo* uiCharInfo;
    const Nakri::ClassInfo* uiLineInfo;
    const Nakri::ClassInfo* uiVertex;
};

// Built on first use; main thread only.
const TextRenderingScriptingClasses& GetTextRenderingScriptingClasses();
// Null until the first use.
const TextRenderingScriptingClasses* GetTextRenderingScriptingClassesIfBuilt();
