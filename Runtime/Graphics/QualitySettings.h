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

    // The current level's asynchronous texture upload time slice
    // (milliseconds) and ring buffer size (MiB); every level has 2 and 4
    // until the levels themselves exist.
    int32_t GetAsyncUploadTimeSlice() const { return m_AsyncUploadTimeSlice; }
    int32_t GetAsyncUploadBufferSize() const { return m_AsyncUploadBufferSize; }

    CORVA_DECLARE_OBJECT_SERIALIZE()

private:
    int32_t m_AsyncUploadTimeSlice = 2;
    int32_t m_AsyncUploadBufferSize = 4;
};

template <class TransferFunction> void QualitySettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(5);
}

// The manager in its slot; null before the managers are loaded.
QualitySettings* GetQualitySettingsPtr();
// The current level's values, or the defaults without the manager.
int32_t GetAsyncUploadTimeSliceSetting();
int32_t GetAsyncUploadBufferSizeSetting();
