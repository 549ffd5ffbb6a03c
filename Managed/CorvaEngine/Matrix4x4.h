#pragma once

#include "Managed/CorvaEngine/Quaternion.h"
#include "Managed/CorvaEngine/Vector3.h"
#include "Managed/CorvaEngine/Vector4.h"
#include "Platform/ManagedRuntime/Object.h"

#include <cstdint>

namespace CorvaEngine
{
// Sixteen floats stored column by column, laid out as the engine's
// Matrix4x4f: mRC is row R, column C, at flat index R + 4 * C.
struct Matrix4x4
{
    float m00 = 0.0f, m10 = 0.0f, m20 = 0.0f, m30 = 0.0f;
    float m01 = 0.0f, m11 = 0.0f, m21 = 0.0f, m31 = 0.0f;
    float m02 = 0.0f, m12 = 0.0f, m22 = 0.0f, m32 = 0.0f;
    float m03 = 0.0f, m13 = 0.0f, m23 = 0.0f, m33 = 0.0f;

    constexpr Matrix4x4() = default;
    constexpr Matrix4x4(const Vector4& column0, const Vector4& column1, const Vector4& column2, const Vector4& column3)
        : m00(column0.x), m10(column0.y), m20(column0.z), m30(column0.w), m01(column1.x), m11(column1.y),
          m21(column1.z), m31(column1.w), m02(column2.x), m12(column2.y), m22(column2.z), m32(column2.w),
          m03(column3.x), m13(column3.y), m23(column3.z), m33(column3.w)
    {
    }

    static const Matrix4x4 zeroMatrix;
    static const Matrix4x4 identityMatrix;
    static Matrix4x4 get_identity();

    // Index 0 to 15; any other raises IndexOutOfRangeException.
    void set_Item(int32_t index, float value);
    // The element at flat index row + 4 * column: a pair outside the sixteen
    // floats raises like the flat indexer instead of writing past them.
    void set_Item(int32_t row, int32_t column, float value)
    {
        const int64_t index = int64_t(row) + int64_t(column) * 4;
        set_Item(index >= 0 && index < 16 ? int32_t(index) : -1, value);
    }
    // Column 0 to 3; any other raises IndexOutOfRangeException.
    Vector4 GetColumn(int32_t index) const;

    Matrix4x4 operator*(const Matrix4x4& rhs) const;
    // Rows of columns compared with Vector4's tolerance.
    bool operator==(const Matrix4x4& rhs) const;
    bool operator!=(const Matrix4x4& rhs) const { return !(*this == rhs); }

    // With the perspective division, done as a multiplication by 1 / w.
    Vector3 MultiplyPoint(const Vector3& v) const;
    // The upper 3x3 part only: no translation, no division.
    Vector3 MultiplyVector(const Vector3& v) const;

    // True only for a box of exactly Matrix4x4 whose columns are Equals.
    bool Equals(const System::Object* other) const;
    int32_t GetHashCode() const;
    System::String* ToString() const;

    // Scale, then rotation, then translation.
    static Matrix4x4 TRS(Vector3 position, Quaternion rotation, Vector3 scale);
    void SetTRS(Vector3 position, Quaternion rotation, Vector3 scale) { *this = TRS(position, rotation, scale); }
    static void INTERNAL_CALL_TRS(Vector3* position, Quaternion* rotation, Vector3* scale, Matrix4x4* value);

    static void Register(Nakri::ImageBuilder& image);

private:
    float Element(int32_t index) const { return this->*kElements[index]; }

    static constexpr float Matrix4x4::*kElements[16] = {
        &Matrix4x4::m00, &Matrix4x4::m10, &Matrix4x4::m20, &Matrix4x4::m30, &Matrix4x4::m01, &Matrix4x4::m11,
        &Matrix4x4::m21, &Matrix4x4::m31, &Matrix4x4::m02, &Matrix4x4::m12, &Matrix4x4::m22, &Matrix4x4::m32,
        &Matrix4x4::m03, &Matrix4x4::m13, &Matrix4x4::m23, &Matrix4x4::m33};
};

inline constexpr Matrix4x4 Matrix4x4::zeroMatrix{};
inline constexpr Matrix4x4 Matrix4x4::identityMatrix{Vector4(1.0f, 0.0f, 0.0f, 0.0f), Vector4(0.0f, 1.0f, 0.0f, 0.0f),
                                                     Vector4(0.0f, 0.0f, 1.0f, 0.0f), Vector4(0.0f, 0.0f, 0.0f, 1.0f)};

inline Matrix4x4 Matrix4x4::get_identity()
{
    return identityMatrix;
}
} // namespace CorvaEngine

NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::Matrix4x4);
