#pragma once

#include "Runtime/Core/Math/Vector3f.h"

struct Matrix4x4f;

// Nine floats, column-major: element (row r, column c) is m_Data[3 * c + r].
struct Matrix3x3f
{
    float m_Data[9] = {};

    Matrix3x3f() = default;
    explicit Matrix3x3f(const Matrix4x4f& m); // the upper-left 3x3

    float& Get(int row, int column) { return m_Data[row + column * 3]; }
    const float& Get(int row, int column) const { return m_Data[row + column * 3]; }
    float& operator[](int i) { return m_Data[i]; }
    const float& operator[](int i) const { return m_Data[i]; }
    float* GetPtr() { return m_Data; }
    const float* GetPtr() const { return m_Data; }

    Vector3f GetColumn(int c) const { return Vector3f(m_Data + 3 * c); }
    void SetColumn(int c, const Vector3f& v);

    Matrix3x3f& SetIdentity();
    Matrix3x3f& SetZero();
    Matrix3x3f& Transpose();

    // On failure the matrix becomes all zeros.
    bool Invert();
    // Invert followed by a transpose (the transpose happens either way): model matrix to normal matrix.
    bool InvertTranspose();

    // Rotation about a unit axis.
    Matrix3x3f& SetAxisAngle(const Vector3f& axis, float angle);
    // The rotation taking the unit vector from to the unit vector to.
    Matrix3x3f& SetRotationBetween(const Vector3f& from, const Vector3f& to);

    Vector3f MultiplyVector3(const Vector3f& v) const;
    Vector3f MultiplyVector3Transpose(const Vector3f& v) const;
};

// The shortest-arc rotation between two unit vectors: the identity when they
// agree, a half turn about a perpendicular axis when they are opposite.
inline void FromToRotationMatrix(const Vector3f& from, const Vector3f& to, Matrix3x3f& m)
{
    m.SetRotationBetween(from, to);
}

// this * b
Matrix3x3f operator*(const Matrix3x3f& a, const Matrix3x3f& b);

// Columns x, y, z of an orthonormal basis looking along view. False with the identity for a zero
// view or a view parallel to up; false with m untouched when the basis is not orthonormal.
bool LookRotationMatrix(const Vector3f& view, const Vector3f& up, Matrix3x3f& m);
