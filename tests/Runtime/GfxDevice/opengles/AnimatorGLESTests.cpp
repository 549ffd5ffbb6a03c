// An animator on a two-level hierarchy whose controller plays a clip moving
// the child; the child's sprite quad drawn headless on the OpenGL ES device
// on Mesa after each animator frame lands where the animation put it.

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorUpdate.h"
#include "Runtime/Animation/Kinova/NameHash.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Director/DirectorRuntime.h"
#include "Runtime/Director/GraphEvaluation.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/GI/RendererScene.h"
#include "Runtime/Graphics/SpriteDrawing.h"
#include "Runtime/Graphics/SpriteRenderer.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "tests/Runtime/Animation/AnimatorTestSupport.h"
#include "tests/Runtime/GfxDevice/opengles/DeviceTestSupport.h"
#include "tests/Runtime/GfxDevice/opengles/MesaSceneObjects.h"
#include "tests/Runtime/Graphics/RendererTestSupport.h"
#include "tests/Runtime/Graphics/TestSprites.h"
#include "tools/DataBuilder/MuscleClipBuilder.h"

#include <vector>

namespace glestest
{
namespace
{
// The tint of 0.5 doubled by the shader gives full red, so the comparison can be exact.
const Pixel kAnimatedQuadColor{255, 0, 0, 255};
// The same black that Draw clears the surface to.
const Pixel kAnimatedBackground{0, 0, 0, 255};

// Brings up the animation, renderer, shader and director runtimes on top of the Mesa device. The
// test builds a root with an animator and a child quad, then alternates AnimatorFrame, which moves
// the child's transform, with Draw, which renders the child through a one-node queue and reads the
// pixels back.
class MesaAnimatorTest : public MesaDeviceTest
{
protected:
    void SetUp() override
    {
        MesaDeviceTest::SetUp();
        // A skip or fatal failure in the base class only returns from the base SetUp, so it has to
        // be checked again before anything here uses the device.
        if (IsSkipped() || HasFatalFailure())
            return;
        AnimatorTests::EnsureAnimatorTestEngine();
        StartRendererClassHooks();
        StartShaderRuntimeForScene();
        CreateSpriteMaskStencilStates();
        CreateDirectorRuntime();
        // Play mode is global state; the old value is kept so that TearDown can put it back.
        m_WasPlaying = IsGamePlaying();
        SetGamePlaying(true);
        Shader* shader = LoadBuiltinShader(m_Objects, "Hidden/Internal-GUITexture");
        ASSERT_NE(nullptr, shader);
        // Draw uses this material for its pass. It is kept in m_Objects, which TearDown empties.
        m_Material = Material::CreateMaterial(*shader, 0);
        m_Objects.Keep(m_Material);
    }

    void TearDown() override
    {
        // TearDown also runs after a SetUp that stopped early. Without a device none of the
        // runtimes below were started, so only the base teardown is left to do.
        if (m_Device != nullptr)
        {
            // The queue's node was filled from the renderer, so the queue is emptied before the
            // renderer is destroyed.
            m_Queue.Reset(0);
            if (m_Root != nullptr)
                DestroyObjectChecked(m_Root);
            // Runs after the root with its animator is destroyed and before the clip and
            // controller that the animator played.
            GetDirectorRuntime()->ProcessGraphCommands();
            // Assets are looked up by instance id instead of being held as pointers, so one that
            // is already gone is simply skipped.
            for (int32_t id : m_Assets)
                if (Object* object = GetObjectTable()->Find(id))
                    DestroySingleObject(object);
            m_Sprites.DestroyAll();
            m_Objects.DestroyAll();
            StopShaderRuntimeForScene();
            SetGamePlaying(m_WasPlaying);
        }
        MesaDeviceTest::TearDown();
    }

    // A one-second clip moving "Quad" along x from 0 to 1, and a controller
    // whose one state plays it.
    RuntimeAnimatorController& MoveQuadController()
    {
        // Both objects are created without an owner, so their ids go into m_Assets for TearDown.
        // The checks in here are EXPECT because ASSERT cannot be used in a function that returns a
        // value.
        AnimationClip* clip = static_cast<AnimationClip*>(
            CreateObjectFromType(&TypeRecords::AnimationClip, 0, kMemBaseObject, kCreateObjectDefault));
        m_Assets.push_back(clip->GetInstanceID());
        clip->SetName("Slide");
        // The muscle constant is constructed in memory from the clip's own allocator, the same one
        // BuildMuscleClip is given for the data it adds.
        void* memory = clip->GetClipAllocator().Allocate(sizeof(ClipMuscleConstant), 16);
        ClipMuscleConstant& muscle = *new (memory) ClipMuscleConstant();
        clip->SetMuscleClip(&muscle, sizeof(ClipMuscleConstant));
        MuscleClipDescription description;
        // Three curves stand for the x, y and z of one position. At one sample per second the six
        // values are two frames, (0, 0, 0) at 0 s and (1, 0, 0) at 1 s, so x equals the time in
        // seconds.
        description.denseCurveCount = 3;
        description.sampleRate = 1.0f;
        description.denseSamples = {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
        // One pair per curve, matching its first and last sample: x goes from 0 to 1, y and z stay
        // at 0.
        description.deltas = {{0.0f, 1.0f}, {0.0f, 0.0f}, {0.0f, 0.0f}};
        EXPECT_TRUE(BuildMuscleClip(muscle, description, clip->GetClipAllocator()));
        // The binding finds its target by the hash of the path below the animator, so the child
        // object must be named exactly "Quad". One position binding covers all three curves.
        clip->GetBindingConstant().genericBindings.push_back(
            AnimationPlayableTests::TransformBinding(ComputeCrc32("Quad"), kinova::kBindPosition));

        RuntimeAnimatorController* controller = static_cast<RuntimeAnimatorController*>(
            CreateObjectFromType(RuntimeAnimatorController::GetTypeStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Assets.push_back(controller->GetInstanceID());
        controller->Reset();
        controller->SetName("Slider");
        dynamic_array<AnimatorLayerRecord> layers(kMemTempAlloc);
        layers.push_back(AnimatorLayerRecord());
        layers[0].m_Name = "Base";
        AnimatorStateMachineRecord machine;
        machine.m_Name = "Base";
        AnimatorStateRecord slide;
        slide.m_Name = "Slide";
        // Index into the clip list below, whose only entry is the sliding clip.
        slide.m_Motion = 0;
        machine.m_States.push_back(slide);
        dynamic_array<AnimatorStateMachineRecord> machines(kMemTempAlloc);
        machines.push_back(machine);
        dynamic_array<PPtr<AnimationClip>> clips(kMemTempAlloc);
        clips.push_back(PPtr<AnimationClip>(clip));
        // The empty first list means the controller has no parameters; its one state plays without
        // any input.
        controller->SetDescription(dynamic_array<AnimatorParameterRecord>(kMemTempAlloc), layers, machines, clips);
        EXPECT_TRUE(controller->IsValid());
        return *controller;
    }

    // A red 16 x 16 sprite at 16 texels per unit: one unit square about its
    // centre.
    SpriteRenderer& MakeQuad(GameObject& gameObject)
    {
        std::vector<ColorRGBA32> pixels(16 * 16, ColorRGBA32(255, 0, 0, 255));
        Sprite& sprite = m_Sprites.Make(Rectf(0, 0, 16, 16), Vector2f(0.5f, 0.5f), 16.0f);
        Texture2D& texture = m_Sprites.MakeTexture(pixels.data(), 16, 16);
        // Nearest filtering and clamping keep the edge texels pure red, which the exact colour
        // checks on the quad's outermost pixels need.
        texture.SetFilterMode(kTexFilterNearest);
        texture.SetWrapMode(kTexWrapClamp);
        texture.UpdateImageDataDontTouchMipmap();
        SpriteRenderData& rd = sprite.GetRenderData();
        rd.texture = PPtr<Texture2D>(&texture);
        rd.textureRect = Rectf(0, 0, 16, 16);
        // Read as scale and offset per axis, position -0.5 gives 16 * -0.5 + 8 = texel 0 and
        // position 0.5 gives texel 16, the full width of the texture.
        rd.uvTransform = Vector4f(16, 8, 16, 8);
        rd.downscaleMultiplier = 1.0f;
        SpriteRenderer& renderer =
            *static_cast<SpriteRenderer*>(AddComponent(gameObject, &TypeRecords::SpriteRenderer));
        renderer.SetSprite(&sprite);
        // The textured shader doubles the vertex colour.
        renderer.SetColor(ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f));
        // Its mesh generated: a quad of one unit.
        renderer.SetDrawMode(kSpriteDrawModeSliced);
        renderer.SetSize(Vector2f(1.0f, 1.0f));
        return renderer;
    }

    // One animator frame on its own graph: both passes and the write-back.
    static void AnimatorFrame(Animator& animator, double deltaTime)
    {
        // The graph is stepped by hand, so the time that passes is exactly deltaTime. The function
        // returns void because ASSERT_NE needs that.
        PlayableGraph* own = animator.GetGraph().Get();
        ASSERT_NE(own, nullptr);
        // Stepped before the evaluation, so every call counts as a new frame of the graph.
        own->StepFrameId();
        EvaluateGraphPass(*own, kEvaluatePass, 0, 0, deltaTime);
        dynamic_array<PlayableOutput*> outputs(kMemTempAlloc);
        outputs.push_back(animator.GetGraphOutput().Get());
        // Both calls take the same one-animator list and their order matters: the test reads the
        // child's transform as soon as the second one returns.
        UpdateAnimators(outputs, true, false, false);
        UpdateAnimators(outputs, false, true, false);
    }

    // The renderer's node drawn alone over the surface, which spans -2..2
    // on both axes (16 pixels per unit).
    Image Draw(SpriteRenderer& renderer)
    {
        // The frame's renderer update takes the animated transform.
        UpdateAllRenderers();
        EXPECT_TRUE(renderer.PrepareRenderData());
        // Emptied for every drawing, which is why the node filled next is expected at index 0.
        m_Queue.Reset(1);
        RenderNodeRequest request{&renderer, 0.0f, 0, &m_Queue.GetMainThreadPages()};
        const int32_t index = renderer.FillRenderNode(m_Queue, request);
        EXPECT_EQ(0, index);
        StartFrame(ColorRGBAf(0, 0, 0, 1));
        Matrix4x4f projection;
        // Four units across 64 pixels put world x at pixel 32 + 16 * x, and the same holds for y.
        projection.SetOrtho(-2.0f, 2.0f, -2.0f, 2.0f, -1.0f, 100.0f);
        m_Device->SetProjectionMatrix(projection);
        Matrix4x4f identity;
        identity.SetIdentity();
        m_Device->SetViewMatrix(identity);
        m_Device->SetWorldMatrix(identity);
        if (index >= 0)
        {
            Shader* shader = m_Material->GetShader();
            // The pass has to be set before the node draws, and the vertex channels it returns are
            // handed on to the node's render function.
            const int32_t channels = m_Material->SetPass(0, GetGlobalShaderPassContext(),
                                                         shader != nullptr ? shader->GetActiveSubShaderIndex() : 0);
            RenderNodeDrawArgs args{0, uint32_t(channels)};
            RenderNode* nodes = m_Queue.GetNodes();
            // Where the renderer's transform puts it, as the render loops set it.
            m_Device->SetWorldMatrix(nodes[index].localToWorld);
            // A failed EXPECT above does not stop the function, hence the index test around this
            // block; with no node the image shows just the clear colour.
            nodes[index].render(nodes, index, &args);
        }
        return ReadFrame();
    }

    TestSprites m_Sprites;
    SceneObjects m_Objects;
    // Instance ids of the clip and the controller, destroyed in TearDown after the animator.
    std::vector<int32_t> m_Assets;
    // Set by the test and null until then; TearDown destroys it.
    GameObject* m_Root = nullptr;
    Material* m_Material = nullptr;
    RenderNodeQueue m_Queue{kMemTempAlloc};
    bool m_WasPlaying = false;
};
} // namespace

TEST_F(MesaAnimatorTest, TheQuadUnderAnAnimatorIsDrawnWhereTheAnimationMovesIt)
{
    // Root (the animator, one unit left of the centre) > Quad.
    m_Root = CreateGameObject("Root", "Transform", nullptr);
    m_Root->GetTransformPtr()->SetLocalPosition(Vector3f(-1.0f, 0.0f, 0.0f));
    GameObject* quad = CreateGameObject("Quad", "Transform", nullptr);
    quad->GetTransformPtr()->SetParent(m_Root->GetTransformPtr(), false);
    // The height of 0.5 is there to be overwritten: if the clip wrote x alone, the y check and the
    // row checks below would fail.
    quad->GetTransformPtr()->SetLocalPosition(Vector3f(0.0f, 0.5f, 0.0f));
    SpriteRenderer& renderer = MakeQuad(*quad);
    Animator* animator = static_cast<Animator*>(AddComponent(*m_Root, &TypeRecords::Animator));
    ASSERT_NE(nullptr, animator);
    RuntimeAnimatorController& controller = MoveQuadController();
    animator->SetControllerReference(controller.GetInstanceID());
    MessageData data;
    // Sent by hand after the reference is set, so that the animator takes up the new controller
    // before it is initialised.
    animator->SendMessageToSelf(kOnDidModifyAnimatorController, data);
    ASSERT_TRUE(animator->EnsureInitialised());

    // The quad's world x is -1 + the clip's x at the state's time; the
    // drawing follows it frame by frame (16 pixels per unit, the surface's
    // centre at 32).
    AnimatorFrame(*animator, 0.0);
    const struct
    {
        // For clip x 0.25 the centre is at world -0.75 and the quad spans -1.25 to -0.25, which is
        // pixel 32 - 20 = 12 up to, but not including, 32 - 4 = 28. Each further quarter moves it
        // by 4 pixels.
        float clipX;
        int left, right;
    } frames[] = {{0.25f, 12, 27}, {0.5f, 16, 31}, {0.75f, 20, 35}};
    for (const auto& frame : frames)
    {
        SCOPED_TRACE(frame.clipX);
        AnimatorFrame(*animator, 0.25);
        EXPECT_NEAR(frame.clipX, quad->GetTransformPtr()->GetLocalPosition().x, 1e-5f);
        EXPECT_NEAR(0.0f, quad->GetTransformPtr()->GetLocalPosition().y, 1e-5f) << "the clip sets y to 0";
        const Image image = Draw(renderer);
        // With y at 0 the quad covers rows 24 to 39, so these are its first row, one in the middle
        // and its last.
        for (int y : {24, 32, 39})
        {
            EXPECT_EQ(kAnimatedBackground, At(image, frame.left - 1, y)) << y;
            EXPECT_EQ(kAnimatedQuadColor, At(image, frame.left, y)) << y;
            EXPECT_EQ(kAnimatedQuadColor, At(image, frame.right, y)) << y;
            EXPECT_EQ(kAnimatedBackground, At(image, frame.right + 1, y)) << y;
        }
        // Eight pixels in from the left edge is the middle of the quad, so only the row can put
        // this pixel outside.
        EXPECT_EQ(kAnimatedBackground, At(image, frame.left + 8, 40)) << "above the quad";
        EXPECT_EQ(kAnimatedBackground, At(image, frame.left + 8, 23)) << "below the quad";
    }
}
} // namespace glestest
