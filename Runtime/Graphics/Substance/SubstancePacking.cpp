/*
 * Links the assemblies of a batch of procedural materials into one block of data and opens one
 * render handle on it for the batch to share. PackSubstances drives this: it pushes packages, has
 * ShuffleOutputs request formatted outputs, selects outputs, links, and looks up the inputs in the
 * new handle. The upper half of a 64-bit UID stays the package's while the lower half follows the
 * linker. OnUIDCollision patches lower halves during a push and finds its material through
 * s_SubstancePackData, which must be set first. A material that fails alone is flagged and
 * dropped; a failing shared step flags the materials still in the batch.
 */
#include "Platform/Substance/SubstanceKit.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Graphics/Substance/SubstanceArchive.h"
#include "Runtime/Graphics/Substance/SubstanceGenerationSystem.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <cmath>
#include <cstring>

namespace
{
// The data whose assembly is being pushed: the collision callback has no
// other way to it. Generation side, one batch at a time.
ProceduralMaterialData* s_SubstancePackData = nullptr;

constexpr size_t kSubstanceLinkedAlignment = 32;

// Replaces the lower half and keeps the package UID above it: 0x0000000500000005 with linked 9
// gives 0x0000000500000009.
uint64_t SubstanceRelinked(uint64_t uid, uint32_t linked)
{
    return (uid & 0xFFFFFFFF00000000ull) | linked;
}

// Undoes an earlier link by copying the upper half down: 0x0000000500000009 becomes
// 0x0000000500000005 again.
uint64_t SubstanceLinkedToPackage(uint64_t uid)
{
    return SubstanceRelinked(uid, SubstancePackageUID(uid));
}

int32_t SubstancePixelFormatCode(int32_t targetFormat)
{
    // 32 and 33 share a code, and a format that is not listed falls to 0, so a new target format
    // needs its own case unless 0 suits it.
    switch (targetFormat)
    {
    case 10:
        return 1;
    case 12:
        return 17;
    case 32:
    case 33:
        return 7;
    case 34:
        return 11;
    default:
        return 0;
    }
}

// Gives null when memory runs out, so callers must test the result before handing it to the kit.
void* CopySubstanceLinkedData(const uint8_t* bytes, size_t size)
{
    void* copy = AllocateWithLabel(size, kSubstanceLinkedAlignment, kMemSubstance,
                                   kAllocateOptionReturnNullIfOutOfMemory, "", 0);
    if (copy != nullptr)
        std::memcpy(copy, bytes, size);
    return copy;
}

// A package keeps linked data per prototype for later copies of it.
void* SaveSubstanceLinkedData(SubstancePackageData& package, const core::string& prototype, const uint8_t* bytes,
                              size_t size)
{
    // Replacing an entry would lose the only record of the older block, which linked handles may
    // still be using. The first copy therefore stays and the caller gets null.
    if (package.savedLinkedData.count(prototype) != 0)
    {
        LogReport(kLogModeWarning, "Trying to save linked substance data to a package that already has it");
        return nullptr;
    }
    void* copy = CopySubstanceLinkedData(bytes, size);
    if (copy == nullptr)
    {
        LogReport(kLogModeWarning, "Could not allocate memory for a Substance package linked data");
        return nullptr;
    }
    package.savedLinkedData[prototype] = copy;
    // The package's map now holds the block; a handle that uses it must be marked ownedByPackage.
    return copy;
}

// For failures of a step the whole list shares. PackSubstances skips materials with this flag when
// it meets them again.
void FailSubstanceData(std::vector<ProceduralMaterialData*>& list)
{
    for (ProceduralMaterialData* data : list)
        data->m_Flags |= kProceduralFailed;
}

// Releases whatever was created on every way out of a function. Both pointers start null, so a
// session whose setup stopped halfway is released correctly too.
struct SubstanceLinkerSession
{
    SubstanceLinkerContext* context = nullptr;
    SubstanceLinkerHandle* linker = nullptr;
    ~SubstanceLinkerSession()
    {
        // The linker was created from the context, so it goes first.
        if (linker != nullptr)
            substanceLinkerHandleRelease(linker);
        if (context != nullptr)
            substanceLinkerContextRelease(context);
    }
};
} // namespace

// Called by the linker when a pushed assembly has a UID that is already taken. Matching uses the
// package UID, which relinking never changes. If package UID 5 is renamed 9, an output with 5 in
// its upper half gets 9 in its lower half.
void SubstanceGenerationSystem::OnUIDCollision(SubstanceLinkerHandle*, uint32_t kind, uint32_t previousUID,
                                               uint32_t newUID)
{
    ProceduralMaterialData* data = s_SubstancePackData;
    if (data == nullptr)
        return;
    if (kind == kSubstanceLinkerCollisionOutput)
    {
        // No early exit here: one output can be the texture of one info and the alpha source of
        // several others.
        for (SubstanceOutputInfo& info : data->m_OutputInfos)
        {
            if (SubstancePackageUID(info.textureUID) == previousUID)
                info.textureUID = SubstanceRelinked(info.textureUID, newUID);
            if (SubstancePackageUID(info.alphaSourceUID) == previousUID)
                info.alphaSourceUID = SubstanceRelinked(info.alphaSourceUID, newUID);
        }
    }
    else if (kind == kSubstanceLinkerCollisionInput)
    {
        for (SubstanceInput& input : data->m_Inputs)
            if (input.internalIdentifier == previousUID)
            {
                // internalIdentifier keeps the package's UID for later links; only the linked one
                // changes.
                input.linkedUID = newUID;
                break;
            }
    }
}

// Recovers the package UIDs of inputs that have none stored. It links the package by itself, in a
// session without the collision callback, so the UIDs read back are not renamed by other
// materials. The inputs are looked up by their stored internalIndex, so this must run before
// PackSubstances overwrites those indices.
bool SubstanceGenerationSystem::FillUIDsFromPackage(ProceduralMaterialData& data)
{
    SubstancePackageData* package = data.GetPackage();
    SubstanceLinkerSession session;
    const uint8_t* linked = nullptr;
    size_t size = 0;
    // The order matters, as each call uses what the one before it produced, and the null test must
    // precede the reads of the assembly.
    if (package == nullptr || substanceLinkerContextInit(&session.context, 65537, 27) != 0 ||
        substanceLinkerHandleInit(&session.linker, session.context) != 0 ||
        substanceLinkerHandlePushAssemblyMemory(session.linker, package->assembly.data(), package->assembly.size()) !=
            0 ||
        substanceLinkerHandleLink(session.linker, &linked, &size) != 0)
        return false;
    SubstanceHandle* handle = nullptr;
    if (substanceHandleInit(&handle, m_Context, linked, size, this) != 0)
        return true;
    for (SubstanceInput& input : data.m_Inputs)
    {
        SubstanceInputDesc desc{};
        // An index the handle does not know leaves the identifier as it was.
        if (substanceHandleGetInputDesc(handle, input.internalIndex, &desc) == 0)
            input.internalIdentifier = desc.inputId;
    }
    substanceHandleRelease(handle);
    return true;
}

// Asks the linker for a formatted version of each output, with its channels rearranged, and puts
// the new UID in the lower half of textureUID. It must follow the push, when the lower halves
// already reflect collisions. Returns the kit's first error, or 0; outputs handled before an error
// keep their new UIDs until the next pack resets them.
uint32_t SubstanceGenerationSystem::ShuffleOutputs(SubstanceLinkerHandle* linker, ProceduralMaterialData& data)
{
    for (SubstanceOutputInfo& o : data.m_OutputInfos)
    {
        const uint32_t u = uint32_t(o.textureUID);
        // Saved now because textureUID is about to take the formatted UID, while selection later
        // needs this one.
        o.sourceUID = u;
        SubstanceLinkerShuffle shuffle{};
        if (o.usageMode == 4)
        {
            for (uint32_t c = 0; c < 4; ++c)
                shuffle.channels[c] = {u, c, 0.0f, 1.0f};
            // The same channel order as the source, with channel 1 reversed by running its levels
            // from 1 to 0.
            shuffle.channels[1] = {u, 1, 1.0f, 0.0f};
            shuffle.applyLevels = 1;
        }
        else if (o.usageMode == 3)
        {
            // Channel 1, reversed, fills the first three channels and channel 0 moves to the
            // fourth.
            for (uint32_t c = 0; c < 3; ++c)
                shuffle.channels[c] = {u, 1, 1.0f, 0.0f};
            shuffle.channels[3] = {u, 0, 0.0f, 1.0f};
            shuffle.applyLevels = 1;
        }
        else
        {
            // alphaSourceUID is not touched by formatting, so this names the source's unformatted
            // output whether or not the loop has already reached it.
            const uint32_t linkedAlpha = uint32_t(o.alphaSourceUID);
            // Without a usable alpha source the output supplies its own alpha: alphaSource 2 with
            // a linked UID of 0 still picks u.
            const uint32_t a = o.alphaSource != 0 && linkedAlpha != 0 ? linkedAlpha : u;
            for (uint32_t c = 0; c < 3; ++c)
                shuffle.channels[c] = {u, c, 0.0f, 1.0f};
            // A grayscale source is read from channel 0, others from their channel 3. The reversed
            // levels count only when applyLevels is set, so an alpha that is not inverted passes
            // unchanged.
            shuffle.channels[3] = {a, o.alphaSourceIsGrayscale ? 0u : 3u, 1.0f, 0.0f};
            shuffle.applyLevels = o.alphaSourceIsInverted ? 1 : 0;
        }
        if (o.targetFormat == 5)
        {
            // Alpha first.
            const SubstanceLinkerShuffleChannel alpha = shuffle.channels[3];
            // Shifting from the top down keeps each channel from being overwritten before it is
            // copied: 0 1 2 3 becomes 3 0 1 2.
            shuffle.channels[3] = shuffle.channels[2];
            shuffle.channels[2] = shuffle.channels[1];
            shuffle.channels[1] = shuffle.channels[0];
            shuffle.channels[0] = alpha;
        }
        uint32_t formatted = 0;
        if (const uint32_t error = substanceLinkerHandleCreateFormattedOutput(
                linker, &formatted, uint32_t(SubstancePixelFormatCode(o.targetFormat)), uint32_t(o.mipmaps), 2,
                &shuffle))
            return error;
        o.textureUID = SubstanceRelinked(o.textureUID, formatted);
        // An input that changes the alpha source now changes this output as well. If an input
        // alters 7 and output 5 takes its alpha from 7, then 5 joins the set. Package UIDs are
        // used, so the entries stay valid across links, and the set absorbs repeats.
        if (o.alphaSource != 0)
            for (SubstanceInput& input : data.m_Inputs)
                if (input.alteredTexturesUID.count(SubstancePackageUID(o.alphaSourceUID)) != 0)
                    input.alteredTexturesUID.insert(SubstancePackageUID(o.textureUID));
    }
    return 0;
}

// Materials that get through end with a linked handle, the generating flag and a posted
// registration; those that fail end with kProceduralFailed.
void SubstanceGenerationSystem::PackSubstances(std::vector<ProceduralMaterialData*>& list)
{
    if (list.empty())
        return;
    SubstanceLinkerSession session;
    if (substanceLinkerContextInit(&session.context, 65537, 27) != 0 ||
        substanceLinkerContextSetCallback(session.context, kSubstanceLinkerCallbackUIDCollision,
                                          reinterpret_cast<void*>(&OnUIDCollision)) != 0 ||
        substanceLinkerHandleInit(&session.linker, session.context) != 0)
    {
        LogReport(kLogModeError, "Failed to initialize substance linker");
        FailSubstanceData(list);
        return;
    }
    // The pushed state of the packages lasts this batch, whichever way out.
    struct PushedReset
    {
        // Without this reset, the next batch would take a package for pushed although its new
        // linker has never seen it.
        std::vector<ProceduralMaterialData*>& list;
        ~PushedReset()
        {
            for (ProceduralMaterialData* data : list)
                if (SubstancePackageData* package = data->GetPackage())
                {
                    package->pushed = false;
                    package->pushedPrototypes.clear();
                }
            s_SubstancePackData = nullptr;
        }
    } pushedReset{list};

    // Only materials that passed every step so far; later failures of shared steps flag these
    // alone.
    std::vector<ProceduralMaterialData*> packed;
    for (ProceduralMaterialData* d : list)
    {
        if ((d->m_Flags & kProceduralFailed) != 0 || d->m_LoadingBehavior == kProceduralBakeAndDiscard)
            continue;
        SubstancePackageData* p = d->GetPackage();
        s_SubstancePackData = d;
        // Drops the formatted UID of an earlier link, so an output that meets no collision goes on
        // with its package UID.
        for (SubstanceOutputInfo& info : d->m_OutputInfos)
            info.textureUID = SubstanceLinkedToPackage(info.textureUID);
        // The first input stands for all of them: an identifier of 0 means none have been read
        // from the package yet.
        if (!d->m_Inputs.empty() && d->m_Inputs[0].internalIdentifier == 0 && !FillUIDsFromPackage(*d))
        {
            LogReport(kLogModeError, "Failed to initialize substance linker", d->m_MaterialInstanceID);
            d->m_Flags |= kProceduralFailed;
            continue;
        }
        // Comes after the identifiers are filled in and before the push, whose collisions
        // overwrite linkedUID.
        for (SubstanceInput& input : d->m_Inputs)
            input.linkedUID = input.internalIdentifier;
        for (SubstanceOutputInfo& info : d->m_OutputInfos)
            info.alphaSourceUID = SubstanceLinkedToPackage(info.alphaSourceUID);

        if (p == nullptr)
        {
            LogReport(kLogModeError, "Failed to pack substance (substanceLinkerHandlePushAssemblyMemory)",
                      d->m_MaterialInstanceID);
            d->m_Flags |= kProceduralFailed;
            continue;
        }
        // One push serves materials of different prototypes. A second material of the same
        // prototype pushes the assembly again, and the collision callback then gives it UIDs of
        // its own.
        if (!p->pushed || p->pushedPrototypes.count(d->m_PrototypeName) != 0)
        {
            if (substanceLinkerHandlePushAssemblyMemory(session.linker, p->assembly.data(), p->assembly.size()) != 0)
            {
                LogReport(kLogModeError, "Failed to pack substance (substanceLinkerHandlePushAssemblyMemory)",
                          d->m_MaterialInstanceID);
                d->m_Flags |= kProceduralFailed;
                continue;
            }
            p->pushed = true;
        }
        p->pushedPrototypes.insert(d->m_PrototypeName);

        if (const uint32_t error = ShuffleOutputs(session.linker, *d))
        {
            LogReportFormat(kLogModeError, d->m_MaterialInstanceID, "Failed to pack substance (ShuffleOutputs, %d)",
                            int(error));
            d->m_Flags |= kProceduralFailed;
            continue;
        }
        // Size and seed become constants of the linked data, with fractions cut off: 9.7 is set as
        // 9. The linked UID is used because a collision may have renamed the input.
        if ((d->m_Flags & kProceduralFixedSizeAndSeed) != 0)
            for (const SubstanceInput& input : d->m_Inputs)
            {
                if (input.name != "$outputsize" && input.name != "$randomseed")
                    continue;
                int32_t value[4];
                for (int i = 0; i < 4; ++i)
                    value[i] = int32_t(std::trunc(input.value.scalar[i]));
                if (substanceLinkerHandleSetConstantInput(session.linker, input.linkedUID, value) != 0)
                    break;
            }
        packed.push_back(d);
    }

    if (!packed.empty())
    {
        // Clearing the selection first leaves out the outputs of materials that were pushed but
        // then failed.
        if (substanceLinkerHandleSelectOutputs(session.linker, Substance_Linker_Select_UnselectAll, 0) != 0)
        {
            LogReport(kLogModeError, "Failed to pack substances (substanceLinkerHandleSelectOutputs)");
            FailSubstanceData(packed);
            return;
        }
        // Going backwards, erasing an entry moves only those already handled. The break is needed
        // because packed[i] is no longer the same material afterwards.
        for (size_t i = packed.size(); i-- > 0;)
            for (const SubstanceOutputInfo& info : packed[i]->m_OutputInfos)
                if (const uint32_t error = substanceLinkerHandleSelectOutputs(
                        session.linker, Substance_Linker_Select_Select, info.sourceUID))
                {
                    LogReportFormat(kLogModeError, packed[i]->m_MaterialInstanceID,
                                    "Failed to pack substance (Substance_Linker_Select_Select, %d)", int(error));
                    packed[i]->m_Flags |= kProceduralFailed;
                    packed.erase(packed.begin() + std::ptrdiff_t(i));
                    break;
                }
    }
    if (packed.empty())
        return;

    // Each exit from here on must release this function's reference.
    SubstanceLinkedHandle* handle = CORVA_NEW(SubstanceLinkedHandle, kMemSubstance)();
    ProceduralMaterialData& first = *packed[0];
    SubstancePackageData* firstPackage = first.GetPackage();
    // Linked data can be reused only when it holds a single material; a shared link also contains
    // the others' outputs and renamed UIDs.
    const bool single = packed.size() == 1 && (first.m_Flags & kProceduralKeepLinkedData) != 0;
    void* saved = nullptr;
    if (single)
    {
        const auto found = firstPackage->savedLinkedData.find(first.m_PrototypeName);
        if (found != firstPackage->savedLinkedData.end())
            saved = found->second;
    }
    const uint8_t* linked = nullptr;
    size_t size = 0;
    // With a saved block the link is skipped, and linked stays null.
    if (saved == nullptr && substanceLinkerHandleLink(session.linker, &linked, &size) != 0)
    {
        LogReport(kLogModeError, "Failed to pack substances (substanceLinkerHandleLink)", first.m_MaterialInstanceID);
        FailSubstanceData(packed);
        handle->Release();
        return;
    }
    if (single && saved == nullptr)
    {
        // Failing to save is not fatal: the handle falls back to a copy of its own below.
        saved = SaveSubstanceLinkedData(*firstPackage, first.m_PrototypeName, linked, size);
        if (saved == nullptr)
            LogReportFormat(kLogModeWarning, 0, "Failed to save SBSBIN data for material %s",
                            first.m_PrototypeName.c_str());
    }
    if (saved != nullptr)
        handle->linkedData = saved;
    else
    {
        handle->linkedData = CopySubstanceLinkedData(linked, size);
        if (handle->linkedData == nullptr)
        {
            LogReport(kLogModeError, "Could not allocate memory for Substance linked data");
            FailSubstanceData(packed);
            handle->Release();
            return;
        }
    }
    // The saved copy is the package's: the handle must not free it. (A copy
    // made because saving failed is the handle's own.)
    const bool packageOwned = saved != nullptr;
    // Set before the render handle is opened, so that a release after a failure there already
    // leaves the package's block alone.
    if (packageOwned)
        handle->ownedByPackage = true;
    // Reused data carries its size in its header.
    const size_t initSize = linked != nullptr ? size : 0;
    SubstanceHandle* renderHandle = nullptr;
    if (substanceHandleInit(&renderHandle, m_Context, handle->linkedData, initSize, this) != 0)
    {
        LogReport(kLogModeError, "Failed to pack substances (substanceHandleInit)", first.m_MaterialInstanceID);
        FailSubstanceData(packed);
        handle->Release();
        return;
    }
    handle->renderHandle = renderHandle;

    for (ProceduralMaterialData* d : packed)
    {
        bool matched = true;
        for (SubstanceInput& input : d->m_Inputs)
        {
            // 0xFFFFFFFF marks an input as not found. The scan ends when the kit has no
            // description for n.
            input.internalIndex = 0xFFFFFFFFu;
            SubstanceInputDesc desc{};
            for (uint32_t n = 0; substanceHandleGetInputDesc(renderHandle, n, &desc) == 0; ++n)
                if (desc.inputId == input.linkedUID)
                {
                    input.internalIndex = n;
                    break;
                }
            // Inputs turned into constants may be missing from the linked data, so their absence
            // is no failure.
            const bool fixed = (d->m_Flags & kProceduralFixedSizeAndSeed) != 0 &&
                               (input.name == "$outputsize" || input.name == "$randomseed");
            if (input.internalIndex == 0xFFFFFFFFu && !fixed)
                matched = false;
        }
        if (!matched)
        {
            LogReport(kLogModeError, "Failed to pack substances (SubstanceInputDesc)", d->m_MaterialInstanceID);
            d->m_Flags |= kProceduralFailed;
            continue;
        }
        // The count, the flag and the handle are in place before the registration is posted, so
        // whoever receives it finds them set.
        handle->generating.fetch_add(1, std::memory_order_acq_rel);
        d->m_Flags |= kProceduralGenerating;
        d->SetLinkedHandle(handle);
        SubstanceCommand registered{kSubstanceRegisterMaterial};
        registered.renderHandle = renderHandle;
        registered.materialID = d->m_MaterialInstanceID;
        PostResult(registered);
    }
    // The materials registered above keep the handle alive; if none matched, it goes here.
    handle->Release();
}
