#pragma once

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Serialization/CommonString.h"
#include "Runtime/Serialization/TransferBase.h"

#include <cstdint>

// Up to eight colour keys and eight alpha keys with 16-bit times (0 = start,
// 65535 = end). Colour key i is the r, g, b of element i, alpha key i its a.
// Stored, loaded and handed to scripts; nothing here evaluates it.
struct Gradient
{
    static constexpr int kMaxKeys = 8;

    ColorRGBAf colorKeys[kMaxKeys];
    uint16_t ctime[kMaxKeys];
    uint16_t atime[kMaxKeys];
    uint8_t m_NumColorKeys;
    uint8_t m_NumAlphaKeys;
    int32_t m_Mode;

    Gradient();

    // A gradient of fewer than two keys gets a second key of the first one's
    // colour (alpha) at the end.
    void RepairColorKeys();
    void RepairAlphaKeys();

    // A key of version 1 data: one 32-bit colour, bytes r, g, b, a from the lowest.
    static ColorRGBAf UnpackColorKey(uint32_t rgba);

    static constexpr bool kMightContainPPtr = false;
    static const char* GetTypeString() { return CommonString("Gradient"); }
    // The mode comes before the counts here, unlike the member order.
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

private:
    // The key shape of version 1 data: one packed 32-bit colour.
    struct PackedColorKey
    {
        uint32_t rgba = 0;
        static constexpr bool kMightContainPPtr = false;
        static const char* GetTypeString() { return CommonString("ColorRGBA"); }
        template <class TransferFunction> void Transfer(TransferFunction& transfer) { transfer.Transfer(rgba, "rgba"); }
    };

    static const char* const kKeyNames[kMaxKeys];
    static const char* const kColorTimeNames[kMaxKeys];
    static const char* const kAlphaTimeNames[kMaxKeys];
};

template <class TransferFunction> void Gradient::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    if (transfer.IsVersionAtMost(1))
    {
        for (int i = 0; i < kMaxKeys; ++i)
        {
            PackedColorKey packed;
            transfer.Transfer(packed, kKeyNames[i], kHideInEditorMask);
            if (transfer.DidReadLastField())
                colorKeys[i] = UnpackColorKey(packed.rgba);
        }
    }
    else
    {
        for (int i = 0; i < kMaxKeys; ++i)
            transfer.Transfer(colorKeys[i], kKeyNames[i], kHideInEditorMask);
    }
    for (int i = 0; i < kMaxKeys; ++i)
        transfer.Transfer(ctime[i], kColorTimeNames[i], kHideInEditorMask);
    for (int i = 0; i < kMaxKeys; ++i)
        transfer.Transfer(atime[i], kAlphaTimeNames[i], kHideInEditorMask);
    transfer.Transfer(m_Mode, "m_Mode", kHideInEditorMask);
    transfer.Transfer(m_NumColorKeys, "m_NumColorKeys", kHideInEditorMask);
    transfer.Transfer(m_NumAlphaKeys, "m_NumAlphaKeys", kHideInEditorMask);
    transfer.Align();

    if (transfer.IsReading())
    {
        // Counts above the key arrays' size would lead readers past them.
        if (m_NumColorKeys > kMaxKeys)
            m_NumColorKeys = kMaxKeys;
        if (m_NumAlphaKeys > kMaxKeys)
            m_NumAlphaKeys = kMaxKeys;
        RepairColorKeys();
        RepairAlphaKeys();
    }
}
