/*
 * Implements the managed 4x4 float matrix: element access, products, transforms, comparison,
 * hashing, text output and registration with the managed runtime. Products and column reads go
 * through kElements, a table of member pointers in storage order, so flat index row + 4 * column
 * names the same float in the arithmetic, the field registration and the engine's matrix.
 * Comparison and hashing work on whole columns and leave the details to Vector4. TRS alone is
 * computed by the engine, which fills a local matrix passed by address.
 */
#include "Managed/CorvaEngine/Matrix4x4.h"

#include "Managed/CorvaEngine/InternalCall.h"
#include "Managed/CorvaEngine/ValueFormatting.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"
#include "Runtime/Core/Math/Matrix4x4f.h"

#include <cstddef>

// The matrix holds only floats, so it is described as free of references; adding a field that
// refers to a managed object would make that flag false.
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::Matrix4x4>::s_Class{
    Nakri::DescribeValueType<CorvaEngine::Matrix4x4>("CorvaEngine", "Matrix4x4", Nakri::kClassReferenceFree)};

namespace CorvaEngine
{
// Matrices cross to the engine by address: the same sixteen floats in the
// same column-major order.
static_assert(sizeof(Matrix4x4) == sizeof(Matrix4x4f));
// Equal size would also fit a row-major layout, so the offsets pin the order: m10 follows m00 at
// byte 4, and m01 starts the next column at 4 * 4 = 16.
static_assert(offsetof(Matrix4x4, m00) == 0 && offsetof(Matrix4x4, m10) == 4 && offsetof(Matrix4x4, m01) == 16 &&
              offsetof(Matrix4x4, m03) == 48 && offsetof(Matrix4x4, m33) == 60);

namespace
{
const char kInvalidIndex[] = "Invalid matrix index!";
const char kInvalidColumn[] = "Invalid column index!";
} // namespace

// The row and column overload ends here too, after folding its pair into one index; row 1, column
// 2 arrives as 9 and writes m12.
void Matrix4x4::set_Item(int32_t index, float value)
{
    if (index < 0 || index >= 16)
        Nakri::Raise(System::IndexOutOfRangeException::New(kInvalidIndex));
    this->*kElements[index] = value;
}

Vector4 Matrix4x4::GetColumn(int32_t index) const
{
    if (index < 0 || index >= 4)
        Nakri::Raise(System::IndexOutOfRangeException::New(kInvalidColumn));
    // Column 2 starts at 8 and so reads m02, m12, m22 and m32.
    const int32_t first = index * 4;
    return Vector4(Element(first), Element(first + 1), Element(first + 2), Element(first + 3));
}

Matrix4x4 Matrix4x4::operator*(const Matrix4x4& rhs) const
{
    Matrix4x4 product;
    for (int32_t column = 0; column < 4; ++column)
        for (int32_t row = 0; row < 4; ++row)
        {
            // Starts from the k = 0 product, so the loop adds three more. Row 1, column 2 begins
            // with m10 * rhs.m02, then adds m11 * rhs.m12 and so on.
            float sum = Element(row) * rhs.Element(column * 4);
            for (int32_t k = 1; k < 4; ++k)
                sum += Element(row + k * 4) * rhs.Element(k + column * 4);
            product.*kElements[row + column * 4] = sum;
        }
    return product;
}

bool Matrix4x4::operator==(const Matrix4x4& rhs) const
{
    // The tolerance applies to each column separately, so small differences in several columns do
    // not add up.
    for (int32_t column = 0; column < 4; ++column)
        if (GetColumn(column) != rhs.GetColumn(column))
            return false;
    return true;
}

Vector3 Matrix4x4::MultiplyPoint(const Vector3& v) const
{
    const float px = m00 * v.x + m01 * v.y + m02 * v.z + m03;
    const float py = m10 * v.x + m11 * v.y + m12 * v.z + m13;
    const float pz = m20 * v.x + m21 * v.y + m22 * v.z + m23;
    // With a bottom row of 0, 0, 0, 1 the divisor is 1 and nothing changes; with m33 = 2 the
    // result is halved. A zero divisor raises nothing and yields infinite or NaN components.
    const float w = 1.0f / (m30 * v.x + m31 * v.y + m32 * v.z + m33);
    return Vector3(px * w, py * w, pz * w);
}

Vector3 Matrix4x4::MultiplyVector(const Vector3& v) const
{
    return Vector3(m00 * v.x + m01 * v.y + m02 * v.z, m10 * v.x + m11 * v.y + m12 * v.z,
                   m20 * v.x + m21 * v.y + m22 * v.z);
}

bool Matrix4x4::Equals(const System::Object* other) const
{
    const Matrix4x4* m = ValueRules::BoxedValue<Matrix4x4>(other);
    if (m == nullptr)
        return false;
    // Uses ComponentsEqual, not the tolerant comparison of operator==. GetHashCode reads the same
    // four columns, and the two must stay in agreement because hashed collections rely on equal
    // values having equal hashes.
    for (int32_t column = 0; column < 4; ++column)
        if (!GetColumn(column).ComponentsEqual(m->GetColumn(column)))
            return false;
    return true;
}

int32_t Matrix4x4::GetHashCode() const
{
    return ValueRules::CombineHashes(GetColumn(0).GetHashCode(), GetColumn(1).GetHashCode(), GetColumn(2).GetHashCode(),
                                     GetColumn(3).GetHashCode());
}

System::String* Matrix4x4::ToString() const
{
    // Listed row by row for reading, unlike the storage order; passing the floats as stored would
    // print the transpose.
    const float values[] = {m00, m01, m02, m03, m10, m11, m12, m13, m20, m21, m22, m23, m30, m31, m32, m33};
    return FormatValues(u"{0:F5}\t{1:F5}\t{2:F5}\t{3:F5}\n"
                        u"{4:F5}\t{5:F5}\t{6:F5}\t{7:F5}\n"
                        u"{8:F5}\t{9:F5}\t{10:F5}\t{11:F5}\n"
                        u"{12:F5}\t{13:F5}\t{14:F5}\t{15:F5}\n",
                        values);
}

Matrix4x4 Matrix4x4::TRS(Vector3 position, Quaternion rotation, Vector3 scale)
{
    // The parameters are copies, so the engine receives addresses of locals that live until the
    // call returns.
    Matrix4x4 value = zeroMatrix;
    INTERNAL_CALL_TRS(&position, &rotation, &scale, &value);
    return value;
}

void Matrix4x4::INTERNAL_CALL_TRS(Vector3* position, Quaternion* rotation, Vector3* scale, Matrix4x4* value)
{
    static constinit InternalCall<void(Vector3*, Quaternion*, Vector3*, Matrix4x4*)> call(
        "CorvaEngine.Matrix4x4::INTERNAL_CALL_TRS");
    call(position, rotation, scale, value);
}

void Matrix4x4::Register(Nakri::ImageBuilder& image)
{
    Nakri::ClassBuilder<Matrix4x4> c = image.Class<Matrix4x4>();
    c.TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSerializable);
    // Must run in the same order as kElements: the loop pairs them by position, and a swapped
    // entry would compile yet expose one element under another's name.
    const char* const names[16] = {"m00", "m10", "m20", "m30", "m01", "m11", "m21", "m31",
                                   "m02", "m12", "m22", "m32", "m03", "m13", "m23", "m33"};
    for (int32_t i = 0; i < 16; ++i)
        c.Field(names[i], kElements[i]);
    c.Method<&Matrix4x4::Equals>("Equals", Nakri::kMethodPublic | Nakri::kMethodVirtual)
        .Method<&Matrix4x4::GetHashCode>("GetHashCode", Nakri::kMethodPublic | Nakri::kMethodVirtual)
        .Method<&Matrix4x4::ToString>("ToString", Nakri::kMethodPublic | Nakri::kMethodVirtual)
        .Method<&Matrix4x4::TRS>("TRS")
        .Method<&Matrix4x4::SetTRS>("SetTRS")
        .Method<&Matrix4x4::INTERNAL_CALL_TRS>("INTERNAL_CALL_TRS", Nakri::kMethodPrivate);
}
} // namespace CorvaEngine
