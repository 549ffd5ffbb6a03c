/*
 * Defines the abstract EditorExtension class, whose constructor passes only the label to Object.
 */
#include "Runtime/Core/EditorExtension.h"

CORVA_IMPLEMENT_ABSTRACT_OBJECT_CLASS(EditorExtension);

EditorExtension::EditorExtension(MemLabel label, ObjectCreationMode) : Object(label) {}

EditorExtension::~EditorExtension() {}
