#include "Runtime/Camera/GraphicsSettings.h"

#include "Runtime/GI/RenderManager.h"

// The camera manager lives as long as the graphics settings class.
CORVA_IMPLEMENT_OBJECT_CLASS(GraphicsSettings, &RenderManager::Create, nullptr, &RenderManager::Destroy);
CORVA_IMPLEMENT_OBJECT_SERIALIZE(GraphicsSettings)

GraphicsSettings::GraphicsSettings(MemLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}

GraphicsSettings::~GraphicsSettings() {}

GraphicsSettings* GetGraphicsSettingsPtr()
{
    return GetGameManagerOfType<GraphicsSettings>(kManagerGraphicsSettings);
}
