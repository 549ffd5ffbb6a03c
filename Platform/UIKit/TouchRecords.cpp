/*
 * Holds the current frame's touch records and answers queries about them. PublishTouchRecords
 * replaces the whole set, and the getters read it until the next publish. Two numberings exist:
 * GetTouchRecord indexes all records, while CopyScriptTouch counts just the active ones.
 */
#include "Platform/UIKit/TouchRecords.h"

#include <cstddef>
#include <vector>

namespace
{
std::vector<TouchRecord>& FrameRecords()
{
    static std::vector<TouchRecord> records;
    return records;
}

bool s_MultipleTouchEnabled = true;

bool IsActive(const TouchRecord& record)
{
    return record.phase != kTouchEnded && record.phase != kTouchCanceled && record.kind != 1;
}
} // namespace

void PublishTouchRecords(const TouchRecord* records, int32_t count)
{
    std::vector<TouchRecord>& frame = FrameRecords();
    frame.clear();
    // A null pointer or a count of zero or less leaves the frame empty.
    if (records != nullptr && count > 0)
        frame.assign(records, records + count);
}

int32_t GetTouchRecordCount()
{
    return static_cast<int32_t>(FrameRecords().size());
}

int32_t GetActiveTouchCount()
{
    int32_t active = 0;
    for (const TouchRecord& record : FrameRecords())
        active += IsActive(record) ? 1 : 0;
    return active;
}

bool GetTouchRecord(int32_t index, TouchRecord& record)
{
    const std::vector<TouchRecord>& frame = FrameRecords();
    if (index < 0 || static_cast<size_t>(index) >= frame.size())
        return false;
    record = frame[index];
    return true;
}

bool CopyScriptTouch(int32_t index, ScriptTouch& touch)
{
    if (index < 0)
        return false;
    for (const TouchRecord& record : FrameRecords())
    {
        // The index drops only on active records, as the test stops early on others. With active,
        // ended, active and index 1, the first lowers it to 0, the second is passed over and the
        // third is copied.
        if (!IsActive(record) || index-- > 0)
            continue;
        // The values are matched by position, so their order must follow ScriptTouch, which
        // differs from that of TouchRecord.
        touch = ScriptTouch{record.fingerId,      record.positionX,   record.positionY,
                            record.viewX,         record.viewY,       record.deltaX,
                            record.deltaY,        record.timeDelta,   record.tapCount,
                            record.phase,         record.kind,        record.force,
                            record.maximumForce,  record.majorRadius, record.majorRadiusTolerance,
                            record.altitudeAngle, record.azimuthAngle};
        return true;
    }
    return false;
}

bool IsMultipleTouchEnabled()
{
    return s_MultipleTouchEnabled;
}

void SetMultipleTouchEnabled(bool enabled)
{
    s_MultipleTouchEnabled = enabled;
}
