#pragma once

#include "Runtime/Core/Math/Matrix3x3f.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/Math/Vector4f.h"

#include <cstddef>

// Sixteen floats, column-major: element (row r, column c) is m_Data[4 * c + r]; the translation is
// elements 12-14. Points are column vectors, transformed as M * (x, y, z, 1).
struct Matrix4x4f
{
    float m_Data[16] = {};

    Matrix4x4f() = default;
    explicit Matrix4x4f(const Matrix3x3f& m); // the 3x3 upper left, element 15 = 1
    explicit Matrix4x4f(const float data[16]);

    float& Get(int row, int column) { return m_Data[row + column * 4]; }
    const float& Get(int row, int column) const { return m_Data[row + column * 4]; }
    float& operator[](int i) { return m_Data[i]; }
    const float& operator[](int i) const { return m_Data[i]; }
    float* GetPtr() { return m_Data; }
    const float* GetPtr() const { return m_Data; }

    Vector3f GetAxisX() const { return Vector3f(m_Data + 0); }
    Vector3f GetAxisY() const { return Vector3f(m_Data + 4); }
    Vector3f GetAxisZ() const { return Vector3f(m_Data + 8); }
    Vector3f GetPosition() const { return Vector3f(m_Data + 12); }
    Vector4f GetRow(int r) const { return Vector4f(Get(r, 0), Get(r, 1), Get(r, 2), Get(r, 3)); }
    Vector4f GetColumn(int c) const
    {
        return Vector4f(m_Data[4 * c], m_Data[4 * c + 1], m_Data[4 * c + 2], m_Data[4 * c + 3]);
    }

    Matrix4x4f& SetIdentity();
    Matrix4x4f& SetZero();
    Matrix4x4f& SetScale(const Vector3f& s);
    Matrix4x4f& SetTranslate(const Vector3f& t);
    Matrix4x4f& SetTR(const Vector3f& t, const Quaternionf& q);
    Matrix4x4f& SetTRS(const Vector3f& t, const Quaternionf& q, const Vector3f& s);
    Matrix4x4f& SetAxes(const Vector3f& x, const Vector3f& y, const Vector3f& z);
    Matrix4x4f& SetAxesTransposed(const Vector3f& a, const Vector3f& b, const Vector3f& c);
    Matrix4x4f& SetPositionAndAxes(const Vector3f& p, const Vector3f& x, const Vector3f& y, const Vector3f& z);

    // this = this * b; b may be this matrix.
    Matrix4x4f& Multiply(const Matrix4x4f& b);
    // this = this * diag(s, 1)
    Matrix4x4f& Scale(const Vector3f& s);
    // this = this * T(t)
    Matrix4x4f& Translate(const Vector3f& t);
    Matrix4x4f& Transpose();

    float GetDeterminant() const;

    // General inverse; in and out may be the same matrix. On failure out is all zeros.
    static bool Invert(const Matrix4x4f& in, Matrix4x4f& out);
    // Inverse of a matrix whose bottom row is (0, 0, 0, 1); that row is not read. On failure out is all zeros.
    static bool InvertAffine(const Matrix4x4f& in, Matrix4x4f& out);

    // OpenGL-style projections: view space looks down -z, clip depth runs from -1 to +1.
    Matrix4x4f& SetPerspective(float fovYDegrees, float aspect, float zNear, float zFar);
    Matrix4x4f& SetPerspectiveCotan(float cotan, float zNear, float zFar);
    Matrix4x4f& SetOrtho(float left, float right, float bottom, float top, float zNear, float zFar);
    // Note the argument order: top before bottom.
    Matrix4x4f& SetFrustum(float left, float right, float top, float bottom, float zNear, float zFar);
    // Re-targets this projection to a new depth range.
    Matrix4x4f& AdjustDepthRange(float oldNear, float newNear, float newFar);

    Vector3f MultiplyPoint3(const Vector3f& p) const;
    Vector3f MultiplyVector3(const Vector3f& v) const;
    Vector4f MultiplyVector4(const Vector4f& v) const;
};

bool MatricesApproximatelyEqual(const Matrix4x4f& a, const Matrix4x4f& b, float epsilon);

enum AxisScaleClass
{
    kNoScale = 0,
    kUniformScale = 1,
    kNonUniformScale = 2
};

// Classifies the scale of the first three columns (x, y, z parts).
int ClassifyAxisScale(const Matrix4x4f& m, float epsilon);

// count vectors read every inStride bytes, written every outStride bytes; nothing for count <= 0.
void TransformDirectionArray(const Matrix4x4f& m, const void* in, size_t inStride, void* out, size_t outStride,
                             int count);
void TransformPointArray(const Matrix4x4f& m, const void* in, size_t inStride, void* out, size_t outStride, int count);
