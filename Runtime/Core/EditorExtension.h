#pragma once

#include "Runtime/Core/Object.h"

// Base of game objects, components and named objects; abstract.
class EditorExtension : public Object
{
    CORVA_DECLARE_OBJECT_CLASS(EditorExtension, Object)

public:
    EditorExtension(MemLabel label, ObjectCreationMode mode);
    ~EditorExtension() override;
};
