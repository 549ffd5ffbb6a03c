/*
 * Runs one generation of a material on its linked render handle, unless the disk cache can serve
 * it whole. Generate asks the cache first, then makes two passes over inputs and outputs: pass 0
 * pushes the values and outputs to compute now, pass 1 pushes hints about what may change next.
 * Both passes share toGenerate, the package UIDs to make, and any, which tells whether there is
 * work. The computed images do not come back through these methods: the system's output callback
 * files them under the texture IDs that SelectOutputs put in the UID map. Errors are posted as
 * results and do not stop the generation.
 */
#include "Platform/Substance/SubstanceKit.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Substance/ProceduralMaterialData.h"
#include "Runtime/Graphics/Substance/SubstanceGenerationSystem.h"

#include <cmath>
#include <vector>

namespace
{
void PostSubstanceError(SubstanceGenerationSystem& system, int32_t materialID, uint32_t code, const char* message)
{
    SubstanceCommand command{kSubstanceReportError};
    command.materialID = materialID;
    command.second = int32_t(code);
    command.message = message;
    system.PostResult(command);
}

// True for the two named inputs of a material with the fixed flag. ApplyInputs does not push their
// values, but a dirty one still marks the textures it alters.
bool IsFixedSubstanceInput(const ProceduralMaterialData& data, const SubstanceInput& input)
{
    return (data.m_Flags & kProceduralFixedSizeAndSeed) != 0 &&
           (input.name == "$outputsize" || input.name == "$randomseed");
}
} // namespace

// Returns true when the request is settled: served from the cache, started, or refused because the
// material has failed, in which case outputs is left empty. On false there was no handle or
// nothing to make, and the caller frees whatever outputs holds from a partial cache hit.
bool ProceduralMaterialData::Generate(SubstanceGenerationSystem& system, SubstanceOutputMap& outputs)
{
    if ((m_Flags & kProceduralFailed) != 0)
        return true;
    std::set<uint32_t> toGenerate, cached;
    if (TryLoadFromCache(system.GetOutputCache(), outputs, cached))
    {
        for (SubstanceInput& input : m_Inputs)
            input.flags &= ~uint32_t(kSubstanceInputDirty);
        m_Flags &= ~uint32_t(kProceduralRegenerateAll);
        return true;
    }
    SubstanceLinkedHandle* handle = m_LinkedHandle;
    if (handle == nullptr || handle->renderHandle == nullptr)
        return false;
    // Has to come before the first push: setting the memory budget starts the handle by itself,
    // and values pushed earlier would go into that start.
    system.SetActiveHandle(handle);
    // The flag is read before it is cleared, so one request to regenerate everything serves one
    // generation. A readable material takes this path each time it gets here.
    const bool all = (m_Flags & (kProceduralRegenerateAll | kProceduralReadable)) != 0;
    m_Flags &= ~uint32_t(kProceduralRegenerateAll);
    bool any = false;
    ApplyInputs(system, any, 0, toGenerate);
    if (all)
        for (const SubstanceOutputInfo& info : m_OutputInfos)
            toGenerate.insert(SubstancePackageUID(info.textureUID));
    // The order matters. Pass 0 of the inputs fills toGenerate with the textures they alter, and
    // this call turns that set into pushed outputs; the dirty flags must last until the second
    // input pass, which clears them.
    SelectOutputs(system, any, 0, toGenerate, cached);
    ApplyInputs(system, any, 1, toGenerate);
    SelectOutputs(system, any, 1, toGenerate, cached);

    SubstanceHandle* renderHandle = static_cast<SubstanceHandle*>(handle->renderHandle);
    if (all || any)
    {
        if (const uint32_t error = substanceHandleStart(renderHandle, kSubstanceStartSynchronous))
            PostSubstanceError(system, m_MaterialInstanceID, error, "Failed to start substance computation");
        substanceHandleFlush(renderHandle);
        // Comes after the flush, with the cached set, so that outputs read from disk are not
        // written again.
        WriteToCache(system.GetOutputCache(), outputs, cached);
        return true;
    }
    substanceHandleFlush(renderHandle);
    return false;
}

void ProceduralMaterialData::ApplyInputs(SubstanceGenerationSystem& system, bool& any, int pass,
                                         std::set<uint32_t>& toGenerate)
{
    SubstanceHandle* renderHandle = static_cast<SubstanceHandle*>(m_LinkedHandle->renderHandle);
    size_t imageCount = 0;
    for (SubstanceInput& input : m_Inputs)
    {
        const bool isImage = input.internalType == kSubstanceInternalImage;
        // The n-th image input owns the n-th entry of m_InputImages, so the count must advance
        // before the checks below can skip an input. With inputs float, image, float, image, the
        // images get indices 0 and 1.
        const size_t imageIndex = isImage ? imageCount++ : 0;
        const bool fixed = IsFixedSubstanceInput(*this, input);
        const bool dirty = (input.flags & kSubstanceInputDirty) != 0;
        if (dirty)
            any = true;
        if (fixed && !dirty)
            continue;
        if (pass == 0)
        {
            // Image inputs pass even when unchanged, so the outputs they alter are selected in
            // each generation that gets this far.
            if (!(dirty || (input.flags & kSubstanceInputChanged) != 0 || isImage))
                continue;
            if (!fixed)
            {
                uint32_t error = 0;
                bool pushed = true;
                switch (input.internalType)
                {
                case kSubstanceInternalFloat:
                case kSubstanceInternalFloat2:
                case kSubstanceInternalFloat3:
                case kSubstanceInternalFloat4:
                    error = substanceHandlePushSetInput(renderHandle, kSubstancePushValue, input.internalIndex,
                                                        uint32_t(input.internalType), input.value.scalar);
                    break;
                case kSubstanceInternalInteger:
                case kSubstanceInternalInteger2:
                case kSubstanceInternalInteger3:
                case kSubstanceInternalInteger4:
                {
                    int32_t integers[4];
                    // Values are kept as floats and cut toward zero: 2.9 becomes 2 and -2.9
                    // becomes -2.
                    for (int i = 0; i < 4; ++i)
                        integers[i] = int32_t(std::trunc(input.value.scalar[i]));
                    error = substanceHandlePushSetInput(renderHandle, kSubstancePushValue, input.internalIndex,
                                                        uint32_t(input.internalType), integers);
                    break;
                }
                case kSubstanceInternalImage:
                {
                    if (imageIndex >= m_InputImages.size())
                    {
                        PostSubstanceError(system, m_MaterialInstanceID, 0, "Failed to apply substance input image");
                        pushed = false;
                        break;
                    }
                    SubstanceInputImage& image = m_InputImages[imageIndex];
                    if (image.decodedImage == nullptr)
                    {
                        image.decodedImage = CORVA_NEW(Image, kMemSubstance)();
                        // Blocks this thread until the main thread has filled the image, so the
                        // pixels are ready for the push below. An image decoded before is used
                        // again without a request.
                        system.RequestTextureInput(m_MaterialInstanceID, image.textureInstanceID, image.decodedImage);
                    }
                    error = substanceHandlePushSetInput(renderHandle, kSubstancePushValue, input.internalIndex,
                                                        kSubstanceKitImage, image.decodedImage);
                    break;
                }
                default:
                    PostSubstanceError(system, m_MaterialInstanceID, 0, "Unsupported substance input type");
                    pushed = false;
                    break;
                }
                if (pushed && error != 0)
                    PostSubstanceError(system, m_MaterialInstanceID, 0, "Failed to apply substance input");
            }
            // Also reached after a failed push: the textures are still selected and are made with
            // whatever value the handle has.
            for (uint32_t uid : input.alteredTexturesUID)
                toGenerate.insert(uid);
            continue;
        }
        if ((input.flags & (kSubstanceInputChanged | kSubstanceInputHint)) != 0 &&
            (input.flags & kSubstanceInputNeverHint) == 0)
        {
            if (const uint32_t error = substanceHandlePushSetInput(
                    renderHandle, kSubstancePushHint, input.internalIndex, uint32_t(input.internalType), nullptr))
                PostSubstanceError(system, m_MaterialInstanceID, error, "Failed to apply substance input as hint");
            any = true;
        }
        // Changed is consumed by this generation whether or not it is hinted.
        input.flags &= ~uint32_t(kSubstanceInputChanged);
        if (dirty)
            input.flags &= ~uint32_t(kSubstanceInputDirty);
    }
}

// Pushes the outputs that are wanted, have a texture and were not read from the cache. Pass 0
// first adds outputs with a texture that is not present yet. The UID map is rebuilt in both
// passes, because the output callback looks up textures in it while the handle runs.
void ProceduralMaterialData::SelectOutputs(SubstanceGenerationSystem& system, bool& any, int pass,
                                           std::set<uint32_t>& toGenerate, const std::set<uint32_t>& cached)
{
    if (pass == 0)
        for (const SubstanceOutputInfo& info : m_OutputInfos)
            if (info.textureInstanceID != 0 && !info.present)
            {
                toGenerate.insert(SubstancePackageUID(info.textureUID));
                any = true;
            }
    std::map<uint32_t, SubstanceOutputInfo>& uidMap = system.GetUIDMap();
    uidMap.clear();
    std::vector<uint32_t> uids;
    for (const SubstanceOutputInfo& info : m_OutputInfos)
    {
        const uint32_t package = SubstancePackageUID(info.textureUID);
        if (info.textureInstanceID == 0 || toGenerate.count(package) == 0 || cached.count(package) != 0)
            continue;
        // The kit knows an output by the low 32 bits of textureUID, while toGenerate and cached
        // hold package UIDs; the two must not be mixed.
        const uint32_t linked = uint32_t(info.textureUID);
        uidMap[linked] = info;
        uids.push_back(linked);
    }
    if (uids.empty())
    {
        // Clearing the set makes pass 1 come out empty as well, and resetting any withdraws the
        // work that dirty inputs announced. If the cache served every selected output, there is
        // nothing left to start.
        toGenerate.clear();
        any = false;
        return;
    }
    SubstanceHandle* renderHandle = static_cast<SubstanceHandle*>(m_LinkedHandle->renderHandle);
    if (const uint32_t error =
            substanceHandlePushOutputs(renderHandle, pass == 0 ? kSubstancePushOutputsByUID : kSubstancePushOutputsHint,
                                       uids.data(), uint32_t(uids.size())))
        PostSubstanceError(system, m_MaterialInstanceID, error, "Failed to apply substance texture outputs");
}
