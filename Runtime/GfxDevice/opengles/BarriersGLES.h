#pragma once

// GL memory-barrier bookkeeping: when each barrier kind was last issued, the
// barriers some upcoming work may need (pending) and which of them the next
// operation can observe (relevant). Resources carry a last-written stamp;
// a barrier is needed for a resource written after that barrier was issued.

#include "Runtime/GfxDevice/opengles/GLEnumsGLES.h"

#include <cstdint>

struct EntryPointsGLES;

// What the next operation observes: draws, dispatches, indirect draws.
constexpr GLbitfield kBarrierMaskDrawGLES = 0x3C2F;
constexpr GLbitfield kBarrierMaskDispatchGLES = 0x382C;
constexpr GLbitfield kBarrierMaskIndirectDrawGLES = 0x3C6F;
constexpr int kBarrierKindCountGLES = 13;

class BarrierStateGLES
{
public:
    uint64_t GetCounter() const { return m_Counter; }
    GLbitfield GetPending() const { return m_Pending; }
    GLbitfield GetRelevant() const { return m_Relevant; }
    // The counter value when the barrier (one GL bit) was last issued; 0 never.
    uint64_t GetLastIssued(GLbitfield barrier) const;
    // The stamp of a resource bound for writing by the GPU.
    uint64_t WriteStamp() const { return m_Counter + 1; }

    void SetRelevant(GLbitfield mask) { m_Relevant = mask; }
    // The barrier becomes pending when the resource was written after it.
    void MarkIfWritten(uint64_t stamp, GLbitfield barrier);
    // One glMemoryBarrier of the pending bits that are relevant; the others
    // stay pending. Nothing when none of them is.
    void IssuePending(const EntryPointsGLES& gl);
    // The barrier at once when the resource was written after it.
    void IssueIfWritten(const EntryPointsGLES& gl, uint64_t stamp, GLbitfield barrier);

private:
    void Issued(GLbitfield bits);

    uint64_t m_Counter = 1;
    uint64_t m_LastIssued[kBarrierKindCountGLES] = {};
    GLbitfield m_Pending = 0;
    // 0 until an operation sets it: nothing is issued before that.
    GLbitfield m_Relevant = 0;
};
