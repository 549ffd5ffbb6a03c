#pragma once

#include "tests/TestSupport/RecordingGfxDevice.h"

#include <cstdint>
#include <vector>

// A recording device that also keeps a copy of every 2D upload's bytes: the
// records they come from are released once the upload is consumed.
class UploadCopyingDevice : public RecordingGfxDevice
{
public:
    struct Upload
    {
        TextureID id;
        int width, height, format, mipCount;
        uint32_t flags;
        int usage;
        std::vector<uint8_t> bytes;
    };
    std::vector<Upload> uploads;

    void UploadTexture2D(TextureID texture, TextureDimension dimension, const uint8_t* data, int dataSize, int width,
                         int height, int format, int mipCount, uint32_t uploadFlags, int extraValue) override
    {
        RecordingGfxDevice::UploadTexture2D(texture, dimension, data, dataSize, width, height, format, mipCount,
                                            uploadFlags, extraValue);
        uploads.push_back({texture, width, height, format, mipCount, uploadFlags, extraValue,
                           std::vector<uint8_t>(data, data + dataSize)});
    }
};
