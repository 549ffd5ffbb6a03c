#pragma once

// The Metal device's render targets and render passes. The engine binds
// targets and clears them as an immediate-mode API does; Metal fixes a
// pass's attachments, load and store actions and clear values when it
// begins. So binding only records the targets: the pass opens at the first
// draw, clear, shader binding or parameter upload after that (a clear that
// opens it becomes its load actions), and closes at the next target change,
// at blit or compute work and at present. The active targets and the
// back-buffer records belong to the process (one Metal device at a time).

#include "Platform/Metal/MTLRenderPassDescriptor.h"
#include "Runtime/Core/Math/RectInt.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/metal/RenderSurfaceMetal.h"

class GfxDeviceMetal;

// The setup applied last, with colour surface 0 and the depth surface
// turned back to the back buffer when a pass ends.
const GfxRenderTargetSetup& GetActiveRenderTargetsMetal();
bool IsRenderPassOpenMetal();
// The render encoder ended for blit work or readback: the pass counts as
// closed and the next draw opens one on the same targets.
void CloseRenderPassForBlitMetal(GfxDeviceMetal& device);
// What is read back must survive into the next pass: colour surface 0 and
// the depth surface of the active targets, and the active setup's actions
// for them, become load.
void ResetLoadActionsForReadbackMetal();
// The viewport and scissor as the encoder is given them (Metal's rows, from
// the top).
RectInt GetAppliedViewportMetal();
RectInt GetAppliedScissorMetal();
RenderSurfaceMetalColor& GetBackBufferColorMetal();
RenderSurfaceMetalDepth& GetBackBufferDepthMetal();

// The back-buffer records emptied (their textures released): sample count
// 1, 2D, back buffer, the colour record a colour surface; then installed as
// the one colour target and the depth target, no pass open.
void ResetBackBufferRecordsMetal();

// The level, slice and depth plane of an attachment from the setup's mip
// level, cube face and depth slice: the level kept below the texture's
// level count, the slice or plane by the surface's dimension (3D: the depth
// slice as plane; 2D array: as slice; cube: the face, 0 to 5; negative
// values give 0).
struct AttachmentSliceMetal
{
    metal::NSUInteger level = 0;
    metal::NSUInteger slice = 0;
    metal::NSUInteger depthPlane = 0;
};
AttachmentSliceMetal GetAttachmentSliceMetal(const RenderSurface& surface, const metal::MTLTexture* texture,
                                             const GfxRenderTargetSetup& setup);

// Load actions of the setup (0 load, 1 clear, 2 don't care), a clear flag
// overriding them.
metal::MTLLoadAction LoadActionMetal(uint8_t setupAction, bool clear);
// A colour attachment's store action: the setup's 1 is don't care, any
// other value store. A resolve target is always resolved: with the setup's
// don't care only the multisampled contents are dropped (MultisampleResolve),
// otherwise they are kept too where the device stores and resolves at once.
metal::MTLStoreAction ColorStoreActionMetal(uint8_t setupAction, bool hasResolveTarget, bool storeAndResolve);

// What a texture copy takes from where: both textures, the source's slice
// and level counts, whether it can be a bitwise blit copy, and the
// source's block size (what the copy plan of the render-surface code
// gives).
struct MetalTextureCopyPlan
{
    metal::MTLTexture* source = nullptr;
    metal::MTLTexture* destination = nullptr;
    // The view of the destination in the source's format that replaces it,
    // held while the copy is encoded.
    metal::StrongRef<metal::MTLTexture> destinationView{};
    metal::NSUInteger sliceCount = 1;
    metal::NSUInteger levelCount = 1;
    bool bitwiseCopy = true;
    metal::NSUInteger blockSize = 1;
    bool valid = false;
};

// The three forms of copy: every slice and level; one element (slice and
// level) at its mip size; one region of an element into a place of the
// destination's element.
struct MetalTextureCopyRange
{
    enum Kind
    {
        kWhole,
        kElement,
        kRegion,
    };
    Kind kind = kWhole;
    metal::NSUInteger sourceSlice = 0;
    metal::NSUInteger sourceLevel = 0;
    metal::NSUInteger destinationSlice = 0;
    metal::NSUInteger destinationLevel = 0;
    metal::MTLOrigin sourceOrigin;
    metal::MTLSize size;
    metal::MTLOrigin destinationOrigin;
};

// The copy on a blit encoder, after the render encoder is ended (the pass
// counts as closed): every slice s and level l of the range, the origins
// and the size shifted right by l (the size at least one block wide and
// high, at least 1 deep). Nothing without both textures.
void CopyTextureMetal(GfxDeviceMetal& device, const MetalTextureCopyPlan& plan, const MetalTextureCopyRange& range);
