/*
 * Queues an add or remove request under the element's instance ID rather than its pointer; while
 * no manager exists, before the GUI layer's class initialisation or after its cleanup, the request
 * is dropped.
 */
#include "Runtime/Camera/GUIElement.h"

#include "Runtime/Camera/GUILayer.h"

CORVA_IMPLEMENT_ABSTRACT_OBJECT_CLASS(GUIElement);
CORVA_IMPLEMENT_OBJECT_SERIALIZE(GUIElement)

GUIElement::GUIElement(MemLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}

GUIElement::~GUIElement() {}

void GUIElement::AddToManager()
{
    if (GUIElementManager* manager = GetGUIElementManager())
        manager->RequestChange(GUIElementManager::kAdd, GetInstanceID());
}

void GUIElement::RemoveFromManager()
{
    if (GUIElementManager* manager = GetGUIElementManager())
        manager->RequestChange(GUIElementManager::kRemove, GetInstanceID());
}
