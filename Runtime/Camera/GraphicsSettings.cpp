#include "Runtime/Camera/GraphicsSettings.h"

CORVA_IMPLEMENT_OBJECT_CLASS(GraphicsSettings);
CORVA_IMPLEMENT_OBJECT_SERIALIZE(GraphicsSettings)

GraphicsSettings::GraphicsSettings(MemLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}

GraphicsSettings::~GraphicsSettings() {}

GraphicsSettings* GetGraphicsSettingsPtr()
{
    return GetGameManagerOfType<GraphicsSettings>(kManagerGraphicsSettings);
}
