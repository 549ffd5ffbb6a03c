/*
 * Decides when glMemoryBarrier must run by comparing a resource's write stamp with the counter
 * value saved for each barrier kind. MarkIfWritten gathers bits that IssuePending later sends in
 * one call, while IssueIfWritten sends its bit at once. Both end in Issued, which saves the
 * counter and then advances it.
 */
#include "Runtime/GfxDevice/opengles/BarriersGLES.h"

#include "Runtime/GfxDevice/opengles/EntryPointsGLES.h"

namespace
{
constexpr GLbitfield kBarrierBits[kBarrierKindCountGLES] = {
    GL_VERTEX_ATTRIB_ARRAY_BARRIER_BIT, GL_ELEMENT_ARRAY_BARRIER_BIT,       GL_UNIFORM_BARRIER_BIT,
    GL_TEXTURE_FETCH_BARRIER_BIT,       GL_SHADER_IMAGE_ACCESS_BARRIER_BIT, GL_COMMAND_BARRIER_BIT,
    GL_PIXEL_BUFFER_BARRIER_BIT,        GL_TEXTURE_UPDATE_BARRIER_BIT,      GL_BUFFER_UPDATE_BARRIER_BIT,
    GL_FRAMEBUFFER_BARRIER_BIT,         GL_TRANSFORM_FEEDBACK_BARRIER_BIT,  GL_ATOMIC_COUNTER_BARRIER_BIT,
    GL_SHADER_STORAGE_BARRIER_BIT,
};

int KindOf(GLbitfield barrier)
{
    for (int kind = 0; kind < kBarrierKindCountGLES; ++kind)
        if (kBarrierBits[kind] == barrier)
            return kind;
    return -1;
}
} // namespace

uint64_t BarrierStateGLES::GetLastIssued(GLbitfield barrier) const
{
    const int kind = KindOf(barrier);
    // A mask of several bits matches no kind and reads as never issued, so pass one bit.
    return kind >= 0 ? m_LastIssued[kind] : 0;
}

void BarrierStateGLES::MarkIfWritten(uint64_t stamp, GLbitfield barrier)
{
    // A GPU write bound at counter 5 has stamp 6: a barrier issued at 5, before the dispatch, does
    // not cover it, but one issued at 6 does.
    if (stamp > GetLastIssued(barrier))
        m_Pending |= barrier;
}

void BarrierStateGLES::Issued(GLbitfield bits)
{
    for (int kind = 0; kind < kBarrierKindCountGLES; ++kind)
        if ((bits & kBarrierBits[kind]) != 0)
            m_LastIssued[kind] = m_Counter;
    m_Pending &= ~bits;
    ++m_Counter;
}

void BarrierStateGLES::IssuePending(const EntryPointsGLES& gl)
{
    const GLbitfield bits = m_Pending & m_Relevant;
    if (bits == 0 || gl.MemoryBarrier == nullptr)
        return;
    gl.MemoryBarrier(bits);
    Issued(bits);
    m_Relevant = kBarrierMaskDrawGLES;
}

void BarrierStateGLES::IssueIfWritten(const EntryPointsGLES& gl, uint64_t stamp, GLbitfield barrier)
{
    if (stamp <= GetLastIssued(barrier) || gl.MemoryBarrier == nullptr)
        return;
    gl.MemoryBarrier(barrier);
    Issued(barrier);
}
