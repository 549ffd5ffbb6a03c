#include "Runtime/Core/GameManager.h"
#include "Runtime/Graphics/RendererAnimationBinding.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Services/Modules/ModuleInterfaces.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"
#include "tests/Runtime/Graphics/RendererTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// An animation module that keeps what the classes register with it.
class RecordingAnimation : public IAnimation
{
public:
    struct Registration
    {
        const TypeRecord* type;
        int32_t kind;
        IAnimationBinding* binding;
    };
    void RegisterCustomBinding(const TypeRecord* type, int32_t kind, IAnimationBinding* binding) override
    {
        registrations.push_back(Registration{type, kind, binding});
    }
    AnimationClipBindingConstant* GetClipBindingConstant(AnimationClip*) override { return nullptr; }
    AnimatedPropertyEvaluator* CreateAnimatedPropertyEvaluator(const AnimationFloatCurves*,
                                                               const System::Object*) override
    {
        return nullptr;
    }
    void DestroyAnimatedPropertyEvaluator(AnimatedPropertyEvaluator*&) override {}
    std::vector<Registration> registrations;
};

class AnimationModuleScope
{
public:
    explicit AnimationModuleScope(IAnimation* module) : m_Previous(GetIAnimation()) { SetIAnimation(module); }
    ~AnimationModuleScope() { SetIAnimation(m_Previous); }
    AnimationModuleScope(const AnimationModuleScope&) = delete;
    AnimationModuleScope& operator=(const AnimationModuleScope&) = delete;

private:
    IAnimation* m_Previous;
};

// The IEEE CRC-32, bit by bit: an independent reading of the name hashes.
uint32_t ReferenceCRC32(const char* text)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (const char* c = text; *c != '\0'; ++c)
    {
        crc ^= uint8_t(*c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

class RendererAnimationBindingTest : public RendererObjectsTest
{
protected:
    void SetUp() override
    {
        RendererObjectsTest::SetUp();
        InitializeShaderPropertyNames();
        RegisterSpriteRendererAnimationBinding();
    }

    // The module's binding of the kind, after the classes registered with it.
    IAnimationBinding& Registered(int32_t kind)
    {
        for (const RecordingAnimation::Registration& r : animation.registrations)
            if (r.kind == kind)
                return *r.binding;
        ADD_FAILURE() << "kind " << kind << " was not registered";
        static RendererAnimationBinding none;
        return none;
    }

    BoundCurve Bind(IAnimationBinding& binding, Object& target, const char* path, bool reference)
    {
        GenericBinding generic;
        BoundCurve bound;
        EXPECT_TRUE(binding.GenerateBinding(path, reference, generic)) << path;
        EXPECT_NE(nullptr, binding.BindValue(target, generic, bound)) << path;
        return bound;
    }

    void TearDown() override
    {
        CleanupRendererAnimationBindings();
        CleanupSpriteRendererAnimationBinding();
        RendererObjectsTest::TearDown();
    }

    RecordingAnimation animation;
    AnimationModuleScope scope{&animation};
};

TEST_F(RendererAnimationBindingTest, BindingsRegisterOnlyWithAnAnimationModule)
{
    RegisterRendererAnimationBindings();
    ASSERT_EQ(3u, animation.registrations.size());
    EXPECT_EQ(&TypeRecords::SpriteRenderer, animation.registrations[0].type);
    EXPECT_EQ(23, animation.registrations[0].kind);
    EXPECT_EQ(&TypeRecords::Renderer, animation.registrations[1].type);
    EXPECT_EQ(21, animation.registrations[1].kind);
    EXPECT_EQ(&TypeRecords::Renderer, animation.registrations[2].type);
    EXPECT_EQ(22, animation.registrations[2].kind);

    CleanupRendererAnimationBindings();
    CleanupSpriteRendererAnimationBinding();
    AnimationModuleScope none(nullptr);
    animation.registrations.clear();
    RegisterRendererAnimationBindings();
    RegisterSpriteRendererAnimationBinding();
    EXPECT_TRUE(animation.registrations.empty());
}

TEST_F(RendererAnimationBindingTest, MaterialSlotPaths)
{
    RegisterRendererAnimationBindings();
    IAnimationBinding& binding = Registered(RendererAnimationBinding::kBindingKind);
    struct Case
    {
        const char* path;
        bool reference;
        bool binds;
        uint32_t slot;
    } cases[] = {
        {"m_Materials.Array.data[2]", true, true, 2},
        {"m_Materials.Array.data[0]", true, true, 0},
        // No number between the brackets reads as slot 0.
        {"m_Materials.Array.data[x]", true, true, 0},
        {"m_Materials.Array.data[-1]", true, false, 0},
        {"m_Materials.Array.data[1]", false, false, 0},
        {"m_Materials.Array.data[1", true, false, 0},
        {"m_Materials.Array.size[1]", true, false, 0},
        {"m_Sprite", true, false, 0},
    };
    {
        // Paths that do not bind are passed over silently.
        LogCapture log;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.path);
            GenericBinding generic;
            EXPECT_EQ(c.binds, binding.GenerateBinding(c.path, c.reference, generic));
            if (c.binds)
            {
                EXPECT_EQ(c.slot, generic.attribute);
            }
        }
        EXPECT_TRUE(log.lines.empty()) << log.Text();
    }

    Sprite& sprite = MakeSprite(Rectf(0, 0, 10, 10), Vector2f(0, 0), 100);
    SpriteRenderer& renderer = MakeSpriteRenderer("r", &sprite);
    Material& first = MakeMaterial("first");
    Material& second = MakeMaterial("second");
    Material& third = MakeMaterial("third");
    renderer.SetMaterialCount(2);
    renderer.SetMaterial(first.GetInstanceID(), 0);
    BoundCurve slot1 = Bind(binding, renderer, "m_Materials.Array.data[1]", true);
    EXPECT_TRUE(slot1.isPPtrCurve);
    binding.SetPPtrValue(slot1, second.GetInstanceID());
    EXPECT_EQ(second.GetInstanceID(), renderer.GetMaterialID(1));
    EXPECT_EQ(second.GetInstanceID(), binding.GetPPtrValue(slot1));
    // Slot 2 binds, but the renderer has two materials: nothing changes.
    BoundCurve slot2 = Bind(binding, renderer, "m_Materials.Array.data[2]", true);
    binding.SetPPtrValue(slot2, third.GetInstanceID());
    EXPECT_EQ(2, renderer.GetMaterialCount());
    EXPECT_EQ(0, binding.GetPPtrValue(slot2));
}

TEST_F(RendererAnimationBindingTest, MaterialPropertyPathsAndTheirAttributes)
{
    RegisterRendererAnimationBindings();
    IAnimationBinding& binding = Registered(RendererMaterialAnimationBinding::kBindingKind);
    const uint32_t color = ReferenceCRC32("_Color") & 0x0FFFFFFFu;
    const uint32_t gloss = ReferenceCRC32("_Glossiness") & 0x0FFFFFFFu;
    struct Case
    {
        const char* path;
        bool reference;
        bool binds;
        uint32_t attribute;
    } cases[] = {
        {"material._Color.r", false, true, color | (1u << 30)},
        {"material._Color.x", false, true, color},
        {"material._Color.g", false, true, color | (1u << 28) | (1u << 30)},
        {"material._Color.w", false, true, color | (3u << 28)},
        {"material._Glossiness", false, true, gloss | (1u << 31)},
        {"material._Color.rgb", false, false, 0},
        {"material._Color.q", false, false, 0},
        {"material._Color.", false, false, 0},
        {"material._Color.r", true, false, 0},
        {"materials._Color.r", false, false, 0},
    };
    {
        LogCapture log;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.path);
            GenericBinding generic;
            EXPECT_EQ(c.binds, binding.GenerateBinding(c.path, c.reference, generic));
            if (c.binds)
            {
                EXPECT_EQ(c.attribute, generic.attribute);
            }
        }
        EXPECT_TRUE(log.lines.empty()) << log.Text();
    }
    // Binding puts the property's runtime ID in place of the hash.
    Sprite& sprite = MakeSprite(Rectf(0, 0, 10, 10), Vector2f(0, 0), 100);
    SpriteRenderer& renderer = MakeSpriteRenderer("r", &sprite);
    const BoundCurve bound = Bind(binding, renderer, "material._Color.g", false);
    EXPECT_EQ(uint32_t(GetShaderPropertyId("_Color")) | (1u << 28) | (1u << 30), bound.attribute);
}

TEST_F(RendererAnimationBindingTest, ColourChannelsAreWrittenLinearAlphaAsItIs)
{
    PlayerSettings* settings = NewTestObject<PlayerSettings>();
    SetGameManager(kManagerPlayerSettings, settings);
    settings->SetActiveColorSpace(1);
    RegisterRendererAnimationBindings();
    IAnimationBinding& binding = Registered(RendererMaterialAnimationBinding::kBindingKind);
    Sprite& sprite = MakeSprite(Rectf(0, 0, 10, 10), Vector2f(0, 0), 100);
    SpriteRenderer& renderer = MakeSpriteRenderer("r", &sprite);
    binding.SetFloatValue(Bind(binding, renderer, "material._Tint.r", false), 0.5f);
    binding.SetFloatValue(Bind(binding, renderer, "material._Tint.a", false), 0.5f);
    binding.SetFloatValue(Bind(binding, renderer, "material._Offset.y", false), 0.5f);
    binding.SetFloatValue(Bind(binding, renderer, "material._Cutoff", false), 0.25f);
    const ShaderPropertySheet& sheet = *renderer.GetCustomProperties();
    const auto raw = [&sheet](const char* name)
    {
        FastPropertyName property;
        property.Init(name);
        const int index = sheet.FindProperty(property, kShaderParamVector);
        Vector4f value(-9, -9, -9, -9);
        if (index >= 0)
            std::memcpy(&value,
                        sheet.GetValueData() + ShaderPropertySheet::GetDescriptorOffset(sheet.GetDescriptor(index)),
                        sizeof(value));
        return value;
    };
    const float linear = std::pow((0.5f + 0.055f) / 1.055f, 2.4f);
    EXPECT_NEAR(linear, raw("_Tint").x, 1e-4f);
    EXPECT_FLOAT_EQ(0.5f, raw("_Tint").w);
    EXPECT_FLOAT_EQ(0.5f, raw("_Offset").y) << "vectors are no colours";
    // Reading back answers what was written.
    EXPECT_NEAR(0.5f, binding.GetFloatValue(Bind(binding, renderer, "material._Tint.r", false)), 1e-4f);
    EXPECT_FLOAT_EQ(0.25f, binding.GetFloatValue(Bind(binding, renderer, "material._Cutoff", false)));
    SetGameManager(kManagerPlayerSettings, nullptr);
    DestroySingleObject(settings);
}

TEST_F(RendererAnimationBindingTest, ReadingFallsBackThroughTheMaterials)
{
    RegisterRendererAnimationBindings();
    IAnimationBinding& binding = Registered(RendererMaterialAnimationBinding::kBindingKind);
    Sprite& sprite = MakeSprite(Rectf(0, 0, 10, 10), Vector2f(0, 0), 100);
    SpriteRenderer& renderer = MakeSpriteRenderer("r", &sprite);
    Material& plain = MakeMaterial("plain");
    Material& tinted = MakeMaterial("tinted");
    FastPropertyName glow, tint;
    glow.Init("_Glow");
    tint.Init("_Tint");
    tinted.SetFloat(glow, 0.75f);
    tinted.SetColor(tint, ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f));
    renderer.SetMaterialCount(2);
    renderer.SetMaterial(plain.GetInstanceID(), 0);
    renderer.SetMaterial(tinted.GetInstanceID(), 1);
    ASSERT_FALSE(plain.HasProperty(glow));
    ASSERT_TRUE(tinted.HasProperty(glow));
    EXPECT_FLOAT_EQ(0.75f, binding.GetFloatValue(Bind(binding, renderer, "material._Glow", false)));
    EXPECT_FLOAT_EQ(0.3f, binding.GetFloatValue(Bind(binding, renderer, "material._Tint.b", false)));
    EXPECT_FLOAT_EQ(0.0f, binding.GetFloatValue(Bind(binding, renderer, "material._Nothing", false)));
    // The renderer's own value comes first.
    binding.SetFloatValue(Bind(binding, renderer, "material._Glow", false), 2.0f);
    EXPECT_FLOAT_EQ(2.0f, binding.GetFloatValue(Bind(binding, renderer, "material._Glow", false)));
}

TEST_F(RendererAnimationBindingTest, TheSpriteOfASpriteRenderer)
{
    IAnimationBinding& binding = Registered(SpriteRendererAnimationBinding::kBindingKind);
    GenericBinding generic;
    EXPECT_FALSE(binding.GenerateBinding("m_Sprite", false, generic));
    EXPECT_FALSE(binding.GenerateBinding("m_Color.r", true, generic));
    Sprite& first = MakeSprite(Rectf(0, 0, 200, 100), Vector2f(0, 0), 100);
    Sprite& second = MakeSprite(Rectf(0, 0, 50, 50), Vector2f(0, 0), 100);
    SpriteRenderer& renderer = MakeSpriteRenderer("r", nullptr);
    GenericBinding sprite;
    ASSERT_TRUE(binding.GenerateBinding("m_Sprite", true, sprite));
    EXPECT_EQ(0u, sprite.attribute);
    BoundCurve bound;
    EXPECT_EQ(&TypeRecords::Sprite, binding.BindValue(renderer, sprite, bound));
    binding.SetPPtrValue(bound, first.GetInstanceID());
    EXPECT_EQ(&first, renderer.GetSprite());
    EXPECT_EQ(Vector2f(2, 1), renderer.GetSize()) << "as a script setting the sprite";
    binding.SetPPtrValue(bound, second.GetInstanceID());
    EXPECT_EQ(second.GetInstanceID(), binding.GetPPtrValue(bound));
    EXPECT_EQ(Vector2f(2, 1), renderer.GetSize());
}
} // namespace
