/*
 * Builds the shaders and textures that material tests run on, and reads a material's stored values
 * past its public getters. LitShader assembles a parsed shader in memory, and LitShaderObject
 * loads it into a Shader that a test can hand to Material::CreateMaterial. The fixture wraps the
 * base shader fixture: the material class starts after it and stops before it. Tests change the
 * colour space through the shared settings pointer, which SetUp fills anew for each test.
 */
#pragma once

#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/SharedMaterialData.h"
#include "tests/Runtime/Shaders/ShaderObjectTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace materialtest
{
inline FastPropertyName Name(const char* text)
{
    FastPropertyName name;
    name.Init(text);
    return name;
}

// Spreads the vector over the four default slots. A float property uses just x, so 0.5 is passed
// as (0.5, 0, 0, 0), and leaving the value out gives a default of zero.
inline SerializedProperty Property(const char* name, int32_t type, Vector4f value = Vector4f(0, 0, 0, 0),
                                   uint32_t flags = 0)
{
    SerializedProperty property;
    property.m_Name = name;
    property.m_Type = type;
    property.m_Flags = flags;
    property.m_DefValue[0] = value.x;
    property.m_DefValue[1] = value.y;
    property.m_DefValue[2] = value.z;
    property.m_DefValue[3] = value.w;
    return property;
}

// A shader with a colour, a plain vector, two floats (one the depth write
// reads), a texture, a forward pass and a shadow caster whose stencil
// reference is a property; queue "Transparent".
inline SerializedShader LitShader(const char* name)
{
    SerializedShader parsed;
    parsed.m_Name = name;
    parsed.m_PropInfo.m_Props.push_back(
        Property("_Color", SerializedProperty::kColor, Vector4f(1.0f, 0.5f, 0.25f, 1.0f)));
    parsed.m_PropInfo.m_Props.push_back(
        Property("_Tint", SerializedProperty::kVector, Vector4f(1.0f, 2.0f, 3.0f, 4.0f)));
    parsed.m_PropInfo.m_Props.push_back(Property("_Glossiness", SerializedProperty::kFloat, Vector4f(0.5f, 0, 0, 0)));
    parsed.m_PropInfo.m_Props.push_back(Property("_ZWrite", SerializedProperty::kFloat, Vector4f(1.0f, 0, 0, 0)));
    parsed.m_PropInfo.m_Props.push_back(Property("_StencilRef", SerializedProperty::kFloat));
    SerializedProperty texture = Property("_MainTex", SerializedProperty::kTexture);
    texture.m_DefTexture.m_TexDim = 2;
    parsed.m_PropInfo.m_Props.push_back(texture);

    SerializedPass forward = shaderobjecttest::NormalPass("FORWARD", {{"LIGHTMODE", "ForwardBase"}});
    // The depth write follows the _ZWrite property instead of a constant, so setting that float on
    // a material changes the state of this pass. The caster's stencil reference is tied to
    // _StencilRef in the same way.
    forward.m_State.zWrite = shaderobjecttest::Bound("_ZWrite", 1.0f);
    SerializedPass caster = shaderobjecttest::NormalPass("CASTER", {{"LIGHTMODE", "ShadowCaster"}});
    caster.m_State.stencilRef = shaderobjecttest::Bound("_StencilRef", 0.0f);
    SerializedSubShader subShader = shaderobjecttest::SubShaderOf({forward, caster}, {{"Queue", "Transparent"}});
    parsed.m_SubShaders.push_back(subShader);
    return parsed;
}

// The shader fixture with the material class started, a player-settings
// manager for the colour space, and every material destroyed afterwards.
class MaterialTest : public shaderobjecttest::ShaderObjectTest
{
protected:
    void SetUp() override
    {
        shaderobjecttest::ShaderObjectTest::SetUp();
        Material::InitializeClass();
        settings = &Make<PlayerSettings>();
        SetGameManager(kManagerPlayerSettings, settings);
        // Tests start in colour space 0, where colours reach the sheet unconverted. A test that
        // wants linear values switches to 1 before it creates its material.
        settings->SetActiveColorSpace(0);
    }
    void TearDown() override
    {
        // Materials go first, while the material class, the settings manager and the base
        // fixture's shaders are still there. The playing flag is set back because a test may have
        // turned it off.
        DestroyAllMaterials();
        Material::CleanupClass();
        SetGamePlaying(true);
        SetGameManager(kManagerPlayerSettings, nullptr);
        shaderobjecttest::ShaderObjectTest::TearDown();
    }

    static void DestroyAllMaterials()
    {
        // The ids are collected before anything is destroyed, and each is looked up again at its
        // turn, so an object that has gone in the meantime is skipped.
        dynamic_array<int32_t> ids(kMemTempAlloc);
        FindInstanceIDsOfType(&TypeRecords::Material, ids, false);
        for (int32_t id : ids)
            if (Object* object = GetObjectTable()->Find(id))
                DestroySingleObject(object);
    }

    Shader& LitShaderObject(const char* name = "Test/Lit") { return Load(LitShader(name)); }

    static const ShaderPropertySheet& Sheet(const Material& material)
    {
        return material.GetSharedMaterialData()->properties;
    }
    // The value as stored in the sheet, without the colour conversion of the getters.
    static Vector4f RawVector(const Material& material, const char* name)
    {
        const ShaderPropertySheet& sheet = Sheet(material);
        const int index = sheet.FindProperty(Name(name), kShaderParamVector);
        // The result stays at -9 in each component when the sheet has no such vector, which tells
        // a missing property from one that holds zero.
        Vector4f value(-9, -9, -9, -9);
        if (index >= 0)
            std::memcpy(&value,
                        sheet.GetValueData() + ShaderPropertySheet::GetDescriptorOffset(sheet.GetDescriptor(index)),
                        sizeof(value));
        return value;
    }

    // A 4×4 two-dimensional texture.
    Texture2D& MakeTexture()
    {
        Texture2D& texture = Make<Texture2D>();
        EXPECT_TRUE(texture.InitTexture(4, 4, kTexFormatRGBA32, 0, 1, -1, 0));
        return texture;
    }

    PlayerSettings* settings = nullptr;
};
} // namespace materialtest
