#pragma once

// The internal calls of CorvaEngine.GUIText (their registered names are in
// the internal-calls list).

namespace System
{
class Object;
class String;
} // namespace System

void GUIText_set_text(System::Object* self, System::String* text);
System::Object* GUIText_get_material(System::Object* self);
