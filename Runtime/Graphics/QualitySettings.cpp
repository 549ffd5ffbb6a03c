#include "Runtime/Graphics/QualitySettings.h"

CORVA_IMPLEMENT_OBJECT_CLASS(QualitySettings);
CORVA_IMPLEMENT_OBJECT_SERIALIZE(QualitySettings)

QualitySettings::QualitySettings(MemLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}

QualitySettings::~QualitySettings() {}

QualitySettings* GetQualitySettingsPtr()
{
    return GetGameManagerOfType<QualitySettings>(kManagerQualitySettings);
}

int32_t GetAsyncUploadTimeSliceSetting()
{
    const QualitySettings* settings = GetQualitySettingsPtr();
    return settings != nullptr ? settings->GetAsyncUploadTimeSlice() : 2;
}

int32_t GetAsyncUploadBufferSizeSetting()
{
    const QualitySettings* settings = GetQualitySettingsPtr();
    return settings != nullptr ? settings->GetAsyncUploadBufferSize() : 4;
}
