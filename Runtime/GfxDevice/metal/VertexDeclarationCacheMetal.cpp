/*
 * Allocates and frees the Metal vertex declarations for the base cache, both under kMemGfxDevice,
 * so that the two stay paired.
 */
#include "Runtime/GfxDevice/metal/VertexDeclarationCacheMetal.h"

#include "Runtime/Core/Memory/MemoryManager.h"

VertexDeclaration* VertexDeclarationCacheMetal::CreateVertexDeclaration(const ChannelInfoArray& channels)
{
    return CORVA_NEW(VertexDeclarationMetal, kMemGfxDevice)(channels);
}

void VertexDeclarationCacheMetal::DestroyVertexDeclaration(VertexDeclaration* declaration)
{
    CORVA_DELETE(declaration, kMemGfxDevice);
}
