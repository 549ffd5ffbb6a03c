/*
 * Turns Metal's depth and stencil settings into GL calls. A descriptor's values are copied into an
 * MTLDepthStencilState when the device makes it, with each stencil face flattened to a plain Face,
 * so later changes to the descriptor don't reach the state. Apply then issues those values on the
 * current context, with the translation functions mapping Metal's enums to GL's. It makes no
 * context current itself, so the caller must have done that.
 */
#include "Platform/Metal/MTLDepthStencilState.h"

#include <GLES3/gl32.h>

namespace metal
{
namespace
{
MTLDepthStencilState::Face FaceOf(const MTLStencilDescriptor* descriptor)
{
    MTLDepthStencilState::Face face;
    // The default Face has enabled false, which is how a missing descriptor reaches Apply and
    // ApplyFace.
    if (descriptor == nullptr)
        return face;
    face.enabled = true;
    face.compare = descriptor->stencilCompareFunction();
    face.stencilFail = descriptor->stencilFailureOperation();
    face.depthFail = descriptor->depthFailureOperation();
    face.pass = descriptor->depthStencilPassOperation();
    face.readMask = descriptor->readMask();
    face.writeMask = descriptor->writeMask();
    return face;
}

void ApplyFace(GLenum glFace, const MTLDepthStencilState::Face& face, uint32_t reference)
{
    // GL has one stencil switch for both faces. When just the other face has a test, this one must
    // be neutralised, or it would keep the values of an earlier state.
    if (!face.enabled)
    {
        // No test on this face: it passes and leaves the stencil alone.
        glStencilFuncSeparate(glFace, GL_ALWAYS, 0, 0);
        glStencilOpSeparate(glFace, GL_KEEP, GL_KEEP, GL_KEEP);
        glStencilMaskSeparate(glFace, 0);
        return;
    }
    glStencilFuncSeparate(glFace, GLCompareFunction(face.compare), GLint(reference), face.readMask);
    // GL takes the operations in the order stencil fail, depth fail, pass.
    glStencilOpSeparate(glFace, GLStencilOperation(face.stencilFail), GLStencilOperation(face.depthFail),
                        GLStencilOperation(face.pass));
    glStencilMaskSeparate(glFace, face.writeMask);
}
} // namespace

uint32_t GLCompareFunction(MTLCompareFunction function)
{
    switch (function)
    {
    case MTLCompareFunctionNever:
        return GL_NEVER;
    case MTLCompareFunctionLess:
        return GL_LESS;
    case MTLCompareFunctionEqual:
        return GL_EQUAL;
    case MTLCompareFunctionLessEqual:
        return GL_LEQUAL;
    case MTLCompareFunctionGreater:
        return GL_GREATER;
    case MTLCompareFunctionNotEqual:
        return GL_NOTEQUAL;
    case MTLCompareFunctionGreaterEqual:
        return GL_GEQUAL;
    // Takes MTLCompareFunctionAlways and values outside the enum.
    default:
        return GL_ALWAYS;
    }
}

uint32_t GLStencilOperation(MTLStencilOperation operation)
{
    switch (operation)
    {
    case MTLStencilOperationZero:
        return GL_ZERO;
    case MTLStencilOperationReplace:
        return GL_REPLACE;
    // Metal's clamp is GL's plain GL_INCR. In an 8-bit stencil 255 stays 255 here, while
    // GL_INCR_WRAP takes it to 0.
    case MTLStencilOperationIncrementClamp:
        return GL_INCR;
    case MTLStencilOperationDecrementClamp:
        return GL_DECR;
    case MTLStencilOperationInvert:
        return GL_INVERT;
    case MTLStencilOperationIncrementWrap:
        return GL_INCR_WRAP;
    case MTLStencilOperationDecrementWrap:
        return GL_DECR_WRAP;
    default:
        return GL_KEEP;
    }
}

METAL_DEFINE_CLASS(MTLStencilDescriptor, NSObject, true, nullptr)
METAL_DEFINE_CLASS(MTLDepthStencilDescriptor, NSObject, true, nullptr)
METAL_DEFINE_CLASS(MTLDepthStencilState, NSObject, false, nullptr)

StrongRef<MTLStencilDescriptor> MTLDepthStencilDescriptor::CopyOf(const MTLStencilDescriptor* descriptor)
{
    // Setting a null face descriptor clears that face, and a state made afterwards has no test on
    // it.
    if (descriptor == nullptr)
        return nullptr;
    StrongRef<MTLStencilDescriptor> copy =
        StrongRef<MTLStencilDescriptor>::Adopt(detail::NewObject<MTLStencilDescriptor>());
    // Copied property by property: a property added to MTLStencilDescriptor must be added here and
    // in FaceOf, or it is lost on the way.
    copy->setStencilCompareFunction(descriptor->stencilCompareFunction());
    copy->setStencilFailureOperation(descriptor->stencilFailureOperation());
    copy->setDepthFailureOperation(descriptor->depthFailureOperation());
    copy->setDepthStencilPassOperation(descriptor->depthStencilPassOperation());
    copy->setReadMask(descriptor->readMask());
    copy->setWriteMask(descriptor->writeMask());
    return copy;
}

MTLDepthStencilState::MTLDepthStencilState(MTLDevice* device, const MTLDepthStencilDescriptor& descriptor)
    : m_Device(StrongRef<MTLDevice>::Retain(device)), m_Label(StrongRef<NSString>::Retain(descriptor.label())),
      m_DepthCompare(descriptor.depthCompareFunction()), m_DepthWrite(descriptor.isDepthWriteEnabled()),
      m_Front(FaceOf(descriptor.frontFaceStencil())), m_Back(FaceOf(descriptor.backFaceStencil()))
{
}

void MTLDepthStencilState::Apply(uint32_t stencilReference) const
{
    // A test that always passes and writes nothing is no test; GL writes
    // depth only with its test on.
    if (m_DepthCompare == MTLCompareFunctionAlways && !m_DepthWrite)
        glDisable(GL_DEPTH_TEST);
    else
    {
        // With compare Always and writes on, the test stays enabled with GL_ALWAYS, so that depth
        // still gets written.
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GLCompareFunction(m_DepthCompare));
    }
    glDepthMask(m_DepthWrite ? GL_TRUE : GL_FALSE);
    if (!m_Front.enabled && !m_Back.enabled)
    {
        // The per-face values stay as they were in GL. That is harmless to later states, as the
        // path below sets both faces again.
        glDisable(GL_STENCIL_TEST);
        return;
    }
    glEnable(GL_STENCIL_TEST);
    ApplyFace(GL_FRONT, m_Front, stencilReference);
    ApplyFace(GL_BACK, m_Back, stencilReference);
}

StrongRef<MTLDepthStencilState>
MTLDevice::newDepthStencilStateWithDescriptor(const MTLDepthStencilDescriptor* descriptor)
{
    if (descriptor == nullptr)
        return nullptr;
    return StrongRef<MTLDepthStencilState>::Adopt(detail::NewObject<MTLDepthStencilState>(this, *descriptor));
}
} // namespace metal
