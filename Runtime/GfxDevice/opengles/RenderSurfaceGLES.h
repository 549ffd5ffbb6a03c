#pragma once

// The GL storage behind render surfaces of the OpenGL ES device (a texture,
// or renderbuffers), framebuffer attachments of surfaces, and what happens
// to framebuffer objects when a surface goes.

#include "Runtime/GfxDevice/opengles/FramebufferGLES.h"

struct DeviceStateGLES;
struct TextureRecordGLES;

// Flags of a render surface read by the storage code.
constexpr uint32_t kSurfaceFlagSRGB = 1u << 2;
constexpr uint32_t kSurfaceFlagShadowMap = 1u << 3;
// Storage the VR module provides; its array textures render all views at once.
constexpr uint32_t kSurfaceFlagVREyeTexture = 1u << 10;

// The id's GL texture record, under the texture-id map's read lock; null for
// id 0 or an id without one.
TextureRecordGLES* FindTextureRecordGLES(TextureID id);
// The format has a row of the GL format table with an internal format.
bool HasGLFormGLES(const ApiLayerGLES& api, int format);

// Graphics formats of render-texture formats (the sRGB variant when asked
// and one exists) and of depth formats; 0 when the format has none.
int GraphicsFormatForRenderTextureGLES(int renderTextureFormat, bool sRGB);
int GraphicsFormatForDepthGLES(int depthFormat);
constexpr int kStencilGraphicsFormatGLES = 88;

// The surface's GL texture record, made (with a name and the dimension's
// target) for a texture surface that has none; null for renderbuffer
// surfaces and surfaces without a texture id that have no record.
TextureRecordGLES* GetSurfaceTextureRecordGLES(ApiLayerGLES& api, const RenderSurfaceGLES& surface);

// Storage for a surface made by the base: false (nothing made) for a format
// without a GL form.
bool CreateRenderSurfaceStorageGLES(DeviceStateGLES& state, RenderSurfaceGLES& surface, int format, bool color);
// Drops one reference; the last deletes the GL texture and renderbuffers.
void ReleaseRenderSurfaceGLES(ApiLayerGLES& api, RenderSurfaceGLES& surface);
// The alias shares the source's GL objects.
void AliasRenderSurfaceGLES(RenderSurfaceGLES& alias, TextureID sourceTexture);

// Attaches the surface's texture at the setup's level, face or slice; the
// array textures of VR eye targets with every view.
void AttachTextureGLES(ApiLayerGLES& api, GLenum attachment, const RenderSurfaceGLES& surface,
                       const TextureRecordGLES& record, const GfxRenderTargetSetup& setup);
// All views of the array texture (view count: the surface's volume depth).
void AttachMultiviewTextureGLES(ApiLayerGLES& api, GLenum attachment, const RenderSurfaceGLES& surface,
                                const TextureRecordGLES& record, int level);

// A framebuffer of just the surface (colour or depth).
ContextNameGLES GetColorOnlyFramebufferGLES(FramebufferStateGLES& state, RenderSurface* surface);
ContextNameGLES GetDepthOnlyFramebufferGLES(FramebufferStateGLES& state, RenderSurface* surface);
// Blits the multisampled source (bound as a colour target) into the
// destination's texture, where the GPU does not resolve by itself.
void ResolveColorSurfaceGLES(FramebufferStateGLES& state, const RenderSurfaceGLES& destination,
                             const RenderSurfaceGLES& source);

// Reading the source (bound for drawing) into something of the destination
// format needs a single-sample copy first: a multisampled source or back
// buffer, or, with framebuffer blits, a float format on one side only.
bool NeedsResolveCopyGLES(const ApiLayerGLES& api, const RenderSurfaceGLES& source, int destinationFormat);
// When one is needed, a temporary colour surface of the source's size and
// format with the source resolved into it, its framebuffer bound for
// reading; otherwise null.
RenderSurfaceGLES* CreateResolveSurfaceGLES(FramebufferStateGLES& state, const RenderSurfaceGLES& source,
                                            int destinationFormat);
// The remembered draw framebuffer bound again and the temporary (if any) destroyed.
void ReleaseResolveSurfaceGLES(FramebufferStateGLES& state, RenderSurfaceGLES* resolve, ContextNameGLES drawBinding);

// Every cached framebuffer of the state that uses the surface's texture id
// or renderbuffers is detached and deleted.
void DeleteFramebuffersUsingGLES(FramebufferStateGLES& state, uint32_t textureID, GLuint renderbuffer,
                                 GLuint stencilRenderbuffer);
// Framebuffers of surfaces destroyed while another context was current.
void ProcessDeferredReleasesGLES(FramebufferStateGLES& state);

// What the app shell passes with its own GL objects.
struct SurfaceSizeDesc
{
    int32_t width;
    int32_t height;
    int32_t depth;
    int32_t samples;
    // Non-zero for a back-buffer surface.
    int32_t backBuffer;
};

// The shell's surfaces over GL objects it owns (of the running device).
void InitEmptySurfaceGLES(RenderSurfaceGLES& surface, bool color, const SurfaceSizeDesc& size);
RenderSurfaceGLES* CreateEmptySurfaceGLES(bool color, const SurfaceSizeDesc& size);
// The surface's texture id, or a new one for a GL name; 0 when there is
// none. The id's record names the GL texture.
TextureID RegisterNativeSurfaceTextureGLES(const RenderSurfaceGLES* surface, GLuint name);
RenderSurfaceGLES* InitSurfaceFromNativeGLES(RenderSurfaceGLES* surface, bool color, int dimension, TextureID texture,
                                             GLuint renderbuffer, int format, uint32_t flags,
                                             const SurfaceSizeDesc& size);
RenderSurfaceGLES* InitSurfaceFromNativeFormatGLES(RenderSurfaceGLES* surface, bool color, int dimension,
                                                   TextureID texture, GLuint renderbuffer, GLenum internalFormat,
                                                   uint32_t flags, const SurfaceSizeDesc& size);
