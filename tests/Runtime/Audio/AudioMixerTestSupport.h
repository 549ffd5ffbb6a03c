/*
 * Packs a plain description of a mixer into the memory block that AudioMixerConstant heads, so
 * tests can make one by hand. A test fills a MixerLayout, or takes the one from ThreeGroupMixer,
 * and BuildMixerConstant copies it into one growing byte buffer: the header, then the arrays of
 * fixed-size records, then the variable-length data those records refer to. Groups, effects and
 * parameters refer to each other by index. No index is range-checked here, so a bad one goes into
 * the block as given.
 */
#pragma once

#include "Runtime/Audio/mixer/AudioMixerRuntime.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

// Mixer constants laid out in memory from a plain description.
struct MixerSpecGroup
{
    // -1 means no parent; otherwise the index of the parent in MixerLayout::groups, as 0 is for
    // both children in ThreeGroupMixer.
    int32_t parent = -1;
    // Index of the parameter that holds the volume, which is also its position in a snapshot's
    // values; kAudioMixerNone when there is none.
    uint32_t volume = kAudioMixerNone;
    uint32_t pitch = kAudioMixerNone;
    bool mute = false, solo = false, bypass = false;
    std::string name;
};

struct MixerSpecEffect
{
    int32_t type = 0;
    uint32_t group = 0;
    uint32_t sendTarget = kAudioMixerNone;
    uint32_t wet = kAudioMixerNone;
    uint32_t dryReference = kAudioMixerNone;
    bool bypass = false;
    std::vector<uint32_t> parameters;
};

struct MixerSpecSnapshot
{
    std::vector<float> values;
    int32_t transition = 0;
    std::vector<std::pair<int32_t, uint32_t>> overrides; // transition type, parameter
};

struct MixerLayout
{
    std::vector<MixerSpecGroup> groups;
    std::vector<MixerSpecEffect> effects;
    std::vector<MixerSpecSnapshot> snapshots;
    // Independent of effects: the number of names need not match the number of effects.
    std::vector<std::string> effectNames;
    std::vector<uint32_t> exposed;
    uint32_t sidechainBuffers = 0;
};

inline AudioMixerGroupID MixerSpecGroupID(uint32_t index)
{
    // The index changes the first word alone, so different groups get different ids and a test can
    // work out an id without reading the block.
    return AudioMixerGroupID{{0x6d697800u + index, 1u, 2u, 3u}};
}

// The block as words; group i gets MixerSpecGroupID(i).
inline std::vector<uint32_t> BuildMixerConstant(const MixerLayout& layout)
{
    // Starting from zeroes matters: an offset that is never linked stays 0, which is how an empty
    // list ends up in the block.
    std::vector<uint8_t> bytes(sizeof(AudioMixerConstant), 0);
    auto align = [&bytes] { bytes.resize((bytes.size() + 3) & ~size_t(3), 0); };
    auto reserve = [&](size_t size)
    {
        // Rounds up to four bytes: after 21 bytes of names the next piece starts 24 bytes in, not
        // 21.
        align();
        // Callers get a position and not a pointer, because a later resize may move the buffer.
        const size_t at = bytes.size();
        bytes.resize(at + size, 0);
        return at;
    };
    // Offsets count from the field's own first byte.
    auto link = [&bytes](size_t fieldAt, size_t targetAt)
    {
        // A field at byte 8 with its data at byte 80 stores 72. The value is unsigned, so the data
        // must come after the field, which holds because payloads are reserved last.
        const uint32_t offset = static_cast<uint32_t>(targetAt - fieldAt);
        std::memcpy(bytes.data() + fieldAt, &offset, 4);
    };
    auto put = [&bytes](size_t at, const void* data, size_t size) { std::memcpy(bytes.data() + at, data, size); };

    // All record arrays are reserved before any payload, which keeps the records of one kind next
    // to each other and lets them be indexed.
    const size_t groupsAt = reserve(layout.groups.size() * sizeof(AudioMixerGroupConstant));
    const size_t idsAt = reserve(layout.groups.size() * sizeof(AudioMixerGroupID));
    const size_t effectsAt = reserve(layout.effects.size() * sizeof(AudioMixerEffectConstant));
    const size_t snapshotsAt = reserve(layout.snapshots.size() * sizeof(AudioMixerSnapshotConstant));
    for (size_t i = 0; i < layout.groups.size(); ++i)
    {
        const MixerSpecGroup& g = layout.groups[i];
        AudioMixerGroupConstant c{g.parent, g.volume, g.pitch, g.mute, g.solo, g.bypass, 0};
        put(groupsAt + i * sizeof(c), &c, sizeof(c));
        const AudioMixerGroupID id = MixerSpecGroupID(static_cast<uint32_t>(i));
        put(idsAt + i * sizeof(id), &id, sizeof(id));
    }
    for (size_t i = 0; i < layout.effects.size(); ++i)
    {
        const MixerSpecEffect& e = layout.effects[i];
        AudioMixerEffectConstant c{};
        c.type = e.type;
        c.group = e.group;
        c.sendTarget = e.sendTarget;
        c.wetParameter = e.wet;
        c.dryReference = e.dryReference;
        c.bypass = e.bypass;
        c.parameterCount = static_cast<uint32_t>(e.parameters.size());
        const size_t recordAt = effectsAt + i * sizeof(c);
        put(recordAt, &c, sizeof(c));
        if (!e.parameters.empty())
        {
            // The record is already in the buffer with a zero offset, and link patches it there.
            // Writing the record again after this would wipe the offset.
            const size_t at = reserve(e.parameters.size() * 4);
            put(at, e.parameters.data(), e.parameters.size() * 4);
            link(recordAt + offsetof(AudioMixerEffectConstant, parameters), at);
        }
    }
    for (size_t i = 0; i < layout.snapshots.size(); ++i)
    {
        const MixerSpecSnapshot& s = layout.snapshots[i];
        AudioMixerSnapshotConstant c{};
        c.valueCount = static_cast<uint32_t>(s.values.size());
        c.transition = s.transition;
        c.overrideCount = static_cast<uint32_t>(s.overrides.size());
        const size_t recordAt = snapshotsAt + i * sizeof(c);
        put(recordAt, &c, sizeof(c));
        if (!s.values.empty())
        {
            const size_t at = reserve(s.values.size() * 4);
            put(at, s.values.data(), s.values.size() * 4);
            link(recordAt + offsetof(AudioMixerSnapshotConstant, values), at);
        }
        if (!s.overrides.empty())
        {
            // The pairs are split into two parallel arrays: entry o of the types belongs to entry
            // o of the parameter indices.
            const size_t typesAt = reserve(s.overrides.size() * 4);
            const size_t indicesAt = reserve(s.overrides.size() * 4);
            for (size_t o = 0; o < s.overrides.size(); ++o)
            {
                put(typesAt + o * 4, &s.overrides[o].first, 4);
                put(indicesAt + o * 4, &s.overrides[o].second, 4);
            }
            link(recordAt + offsetof(AudioMixerSnapshotConstant, overrideTransitions), typesAt);
            link(recordAt + offsetof(AudioMixerSnapshotConstant, overrideParameters), indicesAt);
        }
    }
    auto names = [&](const std::vector<std::string>& list, size_t countField, size_t offsetField)
    {
        std::string joined;
        // Each name keeps its terminator, so Master, Music and Effects take 7 + 6 + 8 = 21 bytes.
        for (const std::string& name : list)
            joined += name + '\0';
        const uint32_t size = static_cast<uint32_t>(joined.size());
        put(countField, &size, 4);
        if (size != 0)
        {
            const size_t at = reserve(size);
            put(at, joined.data(), size);
            link(offsetField, at);
        }
    };
    // A group without a name still adds its zero byte, so the nth string belongs to the nth group.
    std::vector<std::string> groupNames;
    for (const MixerSpecGroup& g : layout.groups)
        groupNames.push_back(g.name);
    names(groupNames, offsetof(AudioMixerConstant, groupNameBytes), offsetof(AudioMixerConstant, groupNames));
    names(layout.effectNames, offsetof(AudioMixerConstant, effectNameBytes), offsetof(AudioMixerConstant, effectNames));
    if (!layout.exposed.empty())
    {
        const size_t at = reserve(layout.exposed.size() * 4);
        put(at, layout.exposed.data(), layout.exposed.size() * 4);
        link(offsetof(AudioMixerConstant, exposed), at);
    }
    // The length must be a multiple of four here, or the division below would round down and the
    // copy would run past the words.
    align();
    AudioMixerConstant header{};
    // The header is read back first because the names and the exposed list have already stored
    // sizes and offsets in it; a fresh one would erase them.
    std::memcpy(&header, bytes.data(), sizeof(header));
    header.groupCount = static_cast<uint32_t>(layout.groups.size());
    header.effectCount = static_cast<uint32_t>(layout.effects.size());
    header.snapshotCount = static_cast<uint32_t>(layout.snapshots.size());
    header.exposedCount = static_cast<uint32_t>(layout.exposed.size());
    header.sidechainBufferCount = layout.sidechainBuffers;
    std::memcpy(bytes.data(), &header, sizeof(header));
    // An empty array still has a position, the place where the next one starts, so its link is
    // skipped to leave the offset 0. These links follow the header's write-back, which would
    // otherwise overwrite them.
    if (header.groupCount != 0)
        link(offsetof(AudioMixerConstant, groups), groupsAt), link(offsetof(AudioMixerConstant, groupGUIDs), idsAt);
    if (header.effectCount != 0)
        link(offsetof(AudioMixerConstant, effects), effectsAt);
    if (header.snapshotCount != 0)
        link(offsetof(AudioMixerConstant, snapshots), snapshotsAt);
    std::vector<uint32_t> words(bytes.size() / 4);
    std::memcpy(words.data(), bytes.data(), bytes.size());
    return words;
}

// A master and two children with one volume parameter each (0, 1, 2) and
// two snapshots: 0 dB everywhere, then -20, -6 and -12 dB.
inline MixerLayout ThreeGroupMixer()
{
    MixerLayout layout;
    layout.groups = {{-1, 0, kAudioMixerNone, false, false, false, "Master"},
                   {0, 1, kAudioMixerNone, false, false, false, "Music"},
                   {0, 2, kAudioMixerNone, false, false, false, "Effects"}};
    // Values are indexed by parameter: Music uses parameter 1, so the second snapshot puts it at
    // -6 dB.
    layout.snapshots = {{{0.0f, 0.0f, 0.0f}, 0, {}}, {{-20.0f, -6.0f, -12.0f}, 0, {}}};
    return layout;
}
