#include "Runtime/Camera/GUIElement.h"

#include <algorithm>

CORVA_IMPLEMENT_ABSTRACT_OBJECT_CLASS(GUIElement);
CORVA_IMPLEMENT_OBJECT_SERIALIZE(GUIElement)

namespace
{
dynamic_array<GUIElement*>& Elements()
{
    static dynamic_array<GUIElement*> elements(kMemRenderer);
    return elements;
}
} // namespace

GUIElement::GUIElement(MemLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}

GUIElement::~GUIElement() {}

void GUIElement::AddToManager()
{
    Elements().push_back(this);
}

void GUIElement::RemoveFromManager()
{
    dynamic_array<GUIElement*>& elements = Elements();
    auto it = std::find(elements.begin(), elements.end(), this);
    if (it != elements.end())
        elements.erase(it);
}

const dynamic_array<GUIElement*>& GetGUIElements()
{
    return Elements();
}
