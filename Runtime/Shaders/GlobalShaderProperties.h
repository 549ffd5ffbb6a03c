#pragma once

class ShaderPropertySheet;

// The process-wide shader property sheet that every pass reads after the
// material's own; made at start-up under the shader label and released at
// shutdown. Null outside that span.
ShaderPropertySheet* GetGlobalShaderProperties();
// The start-up and shutdown steps (runtime initialise registry, order 1);
// creating twice keeps the first sheet.
void CreateGlobalShaderProperties();
void DestroyGlobalShaderProperties();
