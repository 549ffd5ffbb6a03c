#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/GameManager.h"
#include "Runtime/Serialization/TransferObject.h"

#include <cstdint>

// The settings chosen for the built player. Only the colour space and the
// stack-trace setting of each log type are held so far.
class PlayerSettings : public GlobalGameManager
{
    CORVA_DECLARE_OBJECT_CLASS(PlayerSettings, GlobalGameManager)

public:
    PlayerSettings(MemLabel label, ObjectCreationMode mode);
    ~PlayerSettings() override;

    void Reset() override;
    // Hands the stored stack-trace settings to the log system.
    void AfterLoad(int32_t mode) override;

    CORVA_DECLARE_OBJECT_SERIALIZE()

public:
    // 0 gamma, 1 linear.
    int32_t GetActiveColorSpace() const { return m_ActiveColorSpace; }
    void SetActiveColorSpace(int32_t colorSpace) { m_ActiveColorSpace = colorSpace; }

    // One stack-trace setting per log type, indexed by the log type.
    dynamic_array<int32_t>& GetStackTraceTypes() { return m_StackTraceTypes; }

private:
    int32_t m_ActiveColorSpace;
    dynamic_array<int32_t> m_StackTraceTypes;
};

template <class TransferFunction> void PlayerSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(12);
    TRANSFER(m_ActiveColorSpace);
    TRANSFER(m_StackTraceTypes);
    transfer.Align();
}

// The manager in the player-settings slot; null before the managers are loaded.
PlayerSettings* GetPlayerSettings();
