/*
 * Makes shared mesh data, empty or as a deep copy, with the arrays in the label the caller passes.
 */
#include "Runtime/Graphics/Mesh/SharedMeshData.h"

SharedMeshData::SharedMeshData(MemLabel label)
    : ThreadSharedObject<SharedMeshData>(label), m_IndexBuffer(label), m_SubMeshes(label), m_BindPose(label),
      m_Skin(label), m_DerivedVectors(label), m_DerivedBytes(label)
{
}

// The full channel mask keeps the vertex layout. The vertex block is allocated under
// kMemVertexData, not under label, and if that fails the vertex data comes out empty while the
// arrays below are still copied.
SharedMeshData::SharedMeshData(MemLabel label, const SharedMeshData& source)
    : ThreadSharedObject<SharedMeshData>(label),
      m_VertexData(source.m_VertexData, source.m_VertexData.GetChannelMask()), m_IndexBuffer(label), m_SubMeshes(label),
      m_BindPose(label), m_Skin(label), m_DerivedVectors(label), m_DerivedBytes(label)
{
    m_IndexBuffer.assign(source.m_IndexBuffer.begin(), source.m_IndexBuffer.end());
    m_SubMeshes.assign(source.m_SubMeshes.begin(), source.m_SubMeshes.end());
    m_BindPose.assign(source.m_BindPose.begin(), source.m_BindPose.end());
    m_Skin.assign(source.m_Skin.begin(), source.m_Skin.end());
    m_DerivedVectors.assign(source.m_DerivedVectors.begin(), source.m_DerivedVectors.end());
    m_DerivedBytes.assign(source.m_DerivedBytes.begin(), source.m_DerivedBytes.end());
}

SharedMeshData* SharedMeshData::Create(MemLabel label)
{
    return CORVA_NEW(SharedMeshData, label)(label);
}

SharedMeshData* SharedMeshData::CreateCopy(MemLabel label) const
{
    return CORVA_NEW(SharedMeshData, label)(label, *this);
}
