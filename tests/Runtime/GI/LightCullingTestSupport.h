/*
 * Gives light culling tests real lights, a matching camera and one call that runs a whole culling
 * pass. MakeLight fills a light's matrices by hand and enables it, CameraParameters takes planes
 * and eye matrices from one view projection, and Cull hands the lights to CullLightList and waits,
 * so m_Results can be read as soon as it returns. SetUp creates the light manager before a test
 * makes its first light.
 */
#pragma once

#include "Runtime/Camera/CullResults.h"
#include "Runtime/GI/Light.h"
#include "Runtime/GI/LightCulling.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// Lights without transforms, placed by their matrices, and a camera at the
// origin looking down +z with a 90 degree frustum.
class LightCullingTestBase : public ::testing::Test
{
protected:
    void SetUp() override { CreateLightManager(); }
    // The results go first, since their records hold references to light data. The lights go next,
    // while the manager they were enabled under still exists.
    void TearDown() override
    {
        m_Results.Release();
        m_Lights.clear();
        DestroyLightManager();
    }

    // forward: the light's z axis; up its y axis.
    Light& MakeLight(int32_t type, const Vector3f& position, float range = 1.0f,
                     const Vector3f& forward = Vector3f(0, 0, 1), const Vector3f& up = Vector3f(0, 1, 0))
    {
        // The numbers run -2, -4, -6 and stay distinct until m_Lights is cleared. Owning pointers
        // keep returned references valid when the vector grows.
        m_Lights.push_back(std::make_unique<Light>(kMemDefault, -2 * int32_t(m_Lights.size() + 1), nullptr));
        Light& light = *m_Lights.back();
        SharedLightData& data = light.GetWritableLightData();
        data.type = type;
        data.range = range;
        const Vector3f z = Normalize(forward);
        // up must not be parallel to forward, or the cross product is zero. The defaults give x =
        // (1, 0, 0).
        const Vector3f x = Normalize(Cross(up, z));
        const Vector3f y = Cross(z, x);
        data.localToWorld.SetPositionAndAxes(position, x, y, z);
        Matrix4x4f::InvertAffine(data.localToWorld, data.worldToLocal);
        light.Precalc();
        light.SetEnabled(true);
        return light;
    }

    static Matrix4x4f CameraViewProjection(float nearPlane = 0.3f, float farPlane = 100.0f)
    {
        Matrix4x4f projection;
        projection.SetPerspective(90.0f, 1.0f, nearPlane, farPlane);
        // View: looking down +z means the view matrix flips z.
        Matrix4x4f view;
        view.SetScale(Vector3f(1, 1, -1));
        // Multiplies on the right, so points go through the view first and the projection second.
        projection.Multiply(view);
        return projection;
    }

    static LightCullingParameters CameraParameters(float nearPlane = 0.3f, float farPlane = 100.0f)
    {
        LightCullingParameters p;
        const Matrix4x4f vp = CameraViewProjection(nearPlane, farPlane);
        ExtractCullingPlanes(vp, p.planes);
        p.planeCount = 6;
        p.viewDirection = Vector3f(0, 0, 1);
        p.position = Vector3f(0, 0, 0);
        p.nearDistance = nearPlane;
        p.projectionNear = nearPlane;
        p.farDistance = farPlane;
        p.shadowDistance = 50.0f;
        p.eyeViewProjection[0] = vp;
        p.eyeViewProjection[1] = vp;
        return p;
    }

    void Cull(const LightCullingParameters& parameters)
    {
        std::vector<Light*> list;
        for (auto& l : m_Lights)
            list.push_back(l.get());
        CullLightList(parameters, list.data(), list.size(), m_Results);
        m_Results.WaitForCulling();
    }

    std::vector<std::unique_ptr<Light>> m_Lights;
    ActiveLights m_Results;
};
