/*
 * Puts a 400 x 200 screen, a resources file and a hand-made font in place, so that a test can work
 * out a GUI text's layout by hand. SetUp depends on its order: capabilities and screen, then the
 * resources file, then the font, whose material needs the shader from that file. MakeText hands
 * out texts that use this font, and m_GameObjects records their objects until TearDown destroys
 * them. The mesh generator's cache and the screen state live outside the fixture, so TearDown
 * clears them too.
 */
#pragma once

#include "Platform/UIKit/ScreenState.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Player/BuiltinResourceManager.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/GUIText.h"
#include "Runtime/Text/TextMeshGenerator.h"
#include "tests/Runtime/Shaders/MaterialTestSupport.h"
#include "tools/DataBuilder/FontWriter.h"
#include "tools/DataBuilder/SerializedFileWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

// GUI texts on game objects, the built-in resources file with the repository's
// shaders and the built-in font as the data builder writes them, and a
// static font whose glyphs are exact: size 10, line spacing 12, every
// printable character advances 5.
class GUITextTest : public materialtest::MaterialTest
{
protected:
    static void SetUpTestSuite()
    {
        // The function-local static runs the hook once per process, although gtest calls
        // SetUpTestSuite for each suite built on this fixture.
        static const bool started = []
        {
            ClassImplementation::Find(&TypeRecords::TextRendering_Font)->initializeHook();
            return true;
        }();
        (void)started;
    }

    void SetUp() override
    {
        materialtest::MaterialTest::SetUp();
        GetGraphicsCaps().maxTextureSize = 4096;
        for (bool& supported : GetGraphicsCaps().supportsTextureFormat)
            supported = true;
        // Drops whatever geometry an earlier test reported before the new one is set.
        ResetScreenState();
        ReportScreenGeometry(400, 200, kLandscapeLeft);
        // Has to come before MakeTextMaterial below, which looks up Font.shader among the
        // resources registered here.
        WriteBuiltinResourcesWithFont();

        m_Font = &Make<TextRendering::Font>();
        m_Font->Reset();
        m_Font->SetName("Grid");
        m_Font->SetFontSize(10);
        m_Font->SetLineSpacing(12.0f);
        TextRendering::FontImpl& impl = m_Font->GetImpl();
        impl.m_Ascent = 8.0f;
        impl.m_Descent = -2.0f;
        for (uint32_t code = 32; code < 127; ++code)
        {
            TextRendering::CharacterInfo info;
            info.index = code;
            // The space is narrower, 3 instead of 5, and has an empty rectangle.
            info.advance = code == ' ' ? 3.0f : 5.0f;
            // The negative height makes the glyph run from y = 8 down to y = -2, which matches the
            // ascent and descent set above: a line of text is 10 high.
            info.vert = code == ' ' ? Rectf() : Rectf(0.0f, 8.0f, 4.0f, -10.0f);
            // Every code has its own column of the texture: 'A' is 65, so its column starts at
            // 65/128 and is 1/128 wide.
            info.uv = Rectf(float(code) / 128.0f, 0.5f, 1.0f / 128.0f, -0.25f);
            impl.m_CharacterRects.push_back(info);
        }
        // Called after the loop, once the rectangles are complete.
        m_Font->BuildCharacterCache();
        m_FontMaterial = &MakeTextMaterial();
        m_Font->SetDefaultMaterial(PPtr<Material>(m_FontMaterial));
    }

    void TearDown() override
    {
        for (GameObject* gameObject : m_GameObjects)
            DestroyGameObjectHierarchy(*gameObject);
        m_GameObjects.clear();
        TextRendering::TextMeshGenerator::ClearCache();
        ResetScreenState();
        materialtest::MaterialTest::TearDown();
    }

    // The shaders and the font, sorted by identifier as the data builder does.
    void WriteBuiltinResourcesWithFont()
    {
        SerializedFileWriter writer;
        for (const WrittenShader& shader : builtins)
            writer.AddRawObject(shader.identifier, kShaderClassID, shader.output.data, shader.output.tree);
        BuiltinFontWriter font;
        std::string error;
        ASSERT_TRUE(font.Add(writer, FindLiberationSansRegular(), error)) << error;
        std::vector<SerializedFileWriter::ObjectEntry>& objects = writer.GetObjects();
        // Stable, so objects with equal identifiers would keep the order in which they were added.
        std::stable_sort(objects.begin(), objects.end(),
                         [](const auto& a, const auto& b) { return a.localIdentifier < b.localIdentifier; });
        GetBuiltinResourceManager()->DestroyAllResources();
        // Closes the stream on the previous file, so that the next read opens the one mapped
        // below.
        Manager().CloseStream(BuiltinResourceManager::kResourcePath, true);
        // A remap stays until it is removed.
        Manager().SetPathRemap("library/corva default resources", "");
        Manager().SetPathRemap("library/corva default resources",
                               Write(writer, "corva default resources with font").c_str());
        GetBuiltinResourceManager()->RegisterBuiltinResources();
        LoadErrorShader();
    }

    Shader& TextShader()
    {
        Object* shader = GetBuiltinResourceManager()->GetResource(&TypeRecords::Shader, "Font.shader");
        EXPECT_NE(nullptr, shader);
        return *static_cast<Shader*>(shader);
    }

    Material& MakeTextMaterial()
    {
        Material& material = Make<Material>();
        material.SetShader(&TextShader());
        return material;
    }

    // The position is a fraction of the viewport: the default (0.5, 0.5) lands on pixel (200, 100)
    // of the 400 x 200 screen. The text gets no material of its own, so it draws with the one of
    // m_Font.
    TextRenderingPrivate::GUIText& MakeText(const char* text, Vector3f position = Vector3f(0.5f, 0.5f, 0.0f))
    {
        GameObject* gameObject = CreateGameObject("text", "Transform", nullptr);
        m_GameObjects.push_back(gameObject);
        gameObject->GetTransformPtr()->SetPosition(position);
        auto* guiText = static_cast<TextRenderingPrivate::GUIText*>(
            AddComponent(*gameObject, &TypeRecords::TextRenderingPrivate_GUIText));
        guiText->SetText(text);
        guiText->SetFont(PPtr<TextRendering::Font>(m_Font));
        return *guiText;
    }

    TextRendering::Font* m_Font = nullptr;
    Material* m_FontMaterial = nullptr;
    std::vector<GameObject*> m_GameObjects;
};
