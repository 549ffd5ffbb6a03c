#include "Runtime/Core/Transform/Transform.h"

#include "Runtime/Services/Logging/LogAssert.h"

#include <cmath>
#include <cstring>

namespace
{
// Exponent bits all ones: an infinity or a NaN.
void ClearNonFinite(float& value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    if ((bits & 0x7F800000u) == 0x7F800000u)
        value = 0.0f;
}
} // namespace

void Transform::CheckConsistency()
{
    Super::CheckConsistency();

    for (int i = 0; i < 4; ++i)
        ClearNonFinite(m_LocalRotation[i]);
    for (int i = 0; i < 3; ++i)
    {
        ClearNonFinite(m_LocalPosition[i]);
        ClearNonFinite(m_LocalScale[i]);
    }

    const float length = Magnitude(m_LocalRotation);
    if (length < 1e-5f)
        m_LocalRotation = Quaternionf::identity;
    else
        m_LocalRotation = m_LocalRotation / length;

    if (m_Father != nullptr && m_Father->FindChild(this) == m_Father->m_Children.end())
        m_Father->m_Children.push_back(this);

    for (size_t i = 0; i < m_Children.size();)
    {
        Transform* child = m_Children[i];
        if (child == nullptr)
        {
            LogReport(kLogModeError, "CheckConsistency: Transform child can't be loaded", GetInstanceID());
            m_Children.erase(m_Children.begin() + i);
            continue;
        }
        if (child->m_Father != this)
        {
            LogReport(kLogModeError, "CheckConsistency: Transform child has another parent", child->GetInstanceID());
            m_Children.erase(m_Children.begin() + i);
            continue;
        }
        bool removed = false;
        for (size_t j = i + 1; j < m_Children.size();)
        {
            if (m_Children[j] == child)
            {
                m_Children.erase(m_Children.begin() + j);
                removed = true;
            }
            else
                ++j;
        }
        if (removed)
            LogReport(kLogModeError,
                      "CheckConsistency: Transform child is linked multiple times to parent; removed extraneous links "
                      "from parent",
                      child->GetInstanceID());
        ++i;
    }
}
