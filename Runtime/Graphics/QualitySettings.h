#pragma once

#include "Runtime/Core/GameManager.h"
#include "Runtime/Serialization/TransferObject.h"

// The named quality levels and the one in use. Only the manager itself exists
// so far, so that it loads with the global managers; the levels come with the
// renderers.
class QualitySettings : public GlobalGameManager
{
    CORVA_DECLARE_OBJECT_CLASS(QualitySettings, GlobalGameManager)

public:
    QualitySettings(MemLabel label, ObjectCreationMode mode);
    ~QualitySettings() override;

    CORVA_DECLARE_OBJECT_SERIALIZE()
};

template <class TransferFunction> void QualitySettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(5);
}

// The manager in its slot; null before the managers are loaded.
QualitySettings* GetQualitySettingsPtr();
