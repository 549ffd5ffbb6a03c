#include "Runtime/Graphics/QualitySettings.h"

CORVA_IMPLEMENT_OBJECT_CLASS(QualitySettings);
CORVA_IMPLEMENT_OBJECT_SERIALIZE(QualitySettings)

QualitySettings::QualitySettings(MemLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}

QualitySettings::~QualitySettings() {}

QualitySettings* GetQualitySettingsPtr()
{
    return GetGameManagerOfType<QualitySettings>(kManagerQualitySettings);
}
