/*
 * Allocates and frees the OpenGL ES vertex declarations under one memory label, so creation and
 * destruction have to stay matched.
 */
#include "Runtime/GfxDevice/opengles/VertexDeclarationCacheGLES.h"

#include "Runtime/Core/Memory/MemoryManager.h"

VertexDeclaration* VertexDeclarationCacheGLES::CreateVertexDeclaration(const ChannelInfoArray& channels)
{
    return CORVA_NEW(VertexDeclarationGLES, kMemGfxDevice)(channels);
}

void VertexDeclarationCacheGLES::DestroyVertexDeclaration(VertexDeclaration* declaration)
{
    CORVA_DELETE(declaration, kMemGfxDevice);
}
