/*
 * Each input is read four times, into a new camera and a new settings object for each byte order,
 * so no read sees fields left by another. The camera is checked for finite, ordered values and
 * then put through its matrices and conversions, whose results are dropped because only their
 * completing matters. The settings are checked for list lengths before their shader defines are
 * applied.
 */
#pragma once

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/Serialization/BinaryStreamReader.h"
#include "Runtime/Serialization/MemoryCacheReader.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

// Outside bytes as a stored camera and as stored graphics settings, read in
// both byte orders. After the camera's consistency check its clip planes,
// field of view and size are finite and ordered, and every matrix and
// conversion runs on them; the settings' lists stay inside the input.
namespace camerafuzz
{
inline void Check(bool holds)
{
    if (!holds)
        std::abort();
}

// The transfer alone fills the object. For the camera, the correcting step is the separate
// CheckConsistency call in ReadCamera.
template <class Reader> void Read(Object& object, const dynamic_array<uint8_t>& bytes)
{
    MemoryCacheReader cacher(const_cast<dynamic_array<uint8_t>&>(bytes));
    Reader reader(kNoTransferOptions, object.GetInstanceID(), object.GetMemoryLabel());
    reader.GetCacheReader().Begin(cacher, 0, bytes.size());
    object.VirtualTransfer(reader);
    reader.GetCacheReader().End();
}

template <class Reader> void ReadCamera(const dynamic_array<uint8_t>& bytes)
{
    Camera* camera =
        static_cast<Camera*>(CreateObjectFromType(&TypeRecords::Camera, 0, kMemBaseObject, kCreateObjectDefault));
    Read<Reader>(*camera, bytes);
    // This has to come before the checks: the bytes can hold a NaN or a far plane in front of the
    // near one, and the ranges below hold only after correction.
    camera->CheckConsistency();
    Check(std::isfinite(camera->GetNear()) && std::isfinite(camera->GetFar()));
    Check(std::isfinite(camera->GetFov()) && std::isfinite(camera->GetOrthographicSize()));
    // With a near plane of 0.3 the far plane must be at least 0.31, so the depth range is not
    // empty and a projection does not divide by zero.
    Check(camera->GetFar() >= camera->GetNear() + 0.01f);
    Check(camera->GetRenderingPath() >= -1 && camera->GetRenderingPath() <= 3);
    Check(camera->GetTargetEye() >= 0 && camera->GetTargetEye() <= 3);
    Check(camera->GetClearFlags() >= 1 && camera->GetClearFlags() <= 4);
    camera->ResetAspect();
    camera->GetWorldToClipMatrix();
    Matrix4x4f scratch;
    camera->GetNonObliqueProjectionMatrix(scratch, camera->GetNear());
    camera->GetProjectionNear();
    camera->IsValidToRender();
    camera->GetScreenViewportRectInt();
    camera->WorldToScreenPoint(Vector3f(1.0f, 2.0f, 3.0f));
    camera->ScreenToWorldPoint(Vector3f(10.0f, 10.0f, 5.0f));
    camera->ViewportToWorldPoint(Vector3f(0.5f, 0.5f, 5.0f));
    camera->ViewportToCameraPoint(Vector3f(0.5f, 0.5f, 5.0f));
    camera->ScreenPointToRay(Vector2f(3.0f, 4.0f));
    DestroySingleObject(camera);
}

template <class Reader> void ReadSettings(const dynamic_array<uint8_t>& bytes)
{
    GraphicsSettings* settings = static_cast<GraphicsSettings*>(
        CreateObjectFromType(&TypeRecords::GraphicsSettings, 0, kMemBaseObject, kCreateObjectDefault));
    Read<Reader>(*settings, bytes);
    // Each entry is counted as 12 bytes of input, so 100 bytes allow 8 references (96) and a ninth
    // (108) aborts.
    Check(settings->m_AlwaysIncludedShaders.size() * 12 <= bytes.size());
    Check(settings->m_PreloadedShaderReferences.size() * 12 <= bytes.size());
    // Here an entry counts as 16 bytes, so a 40-byte input allows two.
    Check(settings->m_ShaderDefinesPerShaderCompiler.size() * 16 <= bytes.size());
    settings->ApplyShaderDefines();
    DestroySingleObject(settings);
}

inline void ExerciseCameraSettings(const uint8_t* input, size_t size)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(input, input + size);
    ReadCamera<BinaryStreamReader>(bytes);
    ReadCamera<BinaryStreamReaderSwapped>(bytes);
    ReadSettings<BinaryStreamReader>(bytes);
    ReadSettings<BinaryStreamReaderSwapped>(bytes);
}
} // namespace camerafuzz
