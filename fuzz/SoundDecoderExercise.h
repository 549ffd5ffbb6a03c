/*
 * Plays an in-memory input through FMOD by standing in for its file system. ExerciseSoundDecoders
 * points g_Input at the bytes, then PlayBriefly opens, mixes and releases one sound per mode on a
 * system that is made once and kept. The callbacks share g_Input and its single position, so
 * sounds must be opened one after another, never side by side.
 */
#pragma once

#include "Platform/SoundKit/SoundKit.h"

#include <cstdint>
#include <cstring>
#include <vector>

// The input as a sound file behind the kit's file callbacks, opened as a
// sample, a compressed sample and a stream, then as headerless PCM (the
// first byte picks the layout, the rest are frames), each played for a
// bounded number of frames on a loopback system.
namespace sounddecoderexercise
{
// Borrows the caller's bytes for one run. The position must never exceed the size, or the
// subtraction in Read would wrap.
struct Input
{
    const uint8_t* data;
    size_t size;
    size_t position;
};
inline Input g_Input;

inline FMOD_RESULT F_CALLBACK Open(const char*, int, unsigned int* size, void** handle, void**)
{
    // Each mode opens the same input again, so every open starts from the beginning.
    g_Input.position = 0;
    *size = static_cast<unsigned int>(g_Input.size);
    *handle = &g_Input;
    return FMOD_OK;
}
inline FMOD_RESULT F_CALLBACK Close(void*, void*)
{
    return FMOD_OK;
}
inline FMOD_RESULT F_CALLBACK Read(void*, void* buffer, unsigned int size, unsigned int* read, void*)
{
    size_t left = g_Input.size - g_Input.position;
    size_t count = size < left ? size : left;
    if (count != 0)
        std::memcpy(buffer, g_Input.data + g_Input.position, count);
    g_Input.position += count;
    *read = static_cast<unsigned int>(count);
    // A short read still delivers its bytes: with 10 left and 16 asked for, 10 are copied and the
    // end of file is reported.
    return count < size ? FMOD_ERR_FILE_EOF : FMOD_OK;
}
inline FMOD_RESULT F_CALLBACK Seek(void*, unsigned int position, void*)
{
    // A position equal to the size is accepted; the next read then gives 0 bytes.
    if (position > g_Input.size)
        return FMOD_ERR_FILE_COULDNOTSEEK;
    g_Input.position = position;
    return FMOD_OK;
}

inline FMOD::System* System()
{
    static FMOD::System* system = []
    {
        FMOD::System* made = nullptr;
        FMOD::System_Create(&made);
        made->setOutput(FMOD_OUTPUTTYPE_LOOPBACK);
        // The buffer size has to be set before init, which fixes it.
        made->setDSPBufferSize(512, 2);
        made->setFileSystem(Open, Close, Read, Seek);
        made->init(4, FMOD_INIT_NORMAL, nullptr);
        return made;
    }();
    return system;
}

inline void PlayBriefly(FMOD::System* system, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* info)
{
    static std::vector<float> out(2 * 4096);
    FMOD::Sound* sound = nullptr;
    if (system->createSound("input", mode, info, &sound) != FMOD_OK)
        return;
    unsigned int length = 0;
    sound->getLength(&length, FMOD_TIMEUNIT_MS);
    FMOD::Channel* channel = nullptr;
    if (system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel) == FMOD_OK)
    {
        // For a sound stored at a lower rate, this pulls more source frames through the decoder in
        // the same 4096 mixed frames.
        channel->setFrequency(96000.0f);
        system->mixLoopback(out.data(), 4096);
        system->update();
    }
    // Reached even when playing fails, since the sound was already created.
    sound->release();
}
} // namespace sounddecoderexercise

inline void ExerciseSoundDecoders(const uint8_t* data, size_t size)
{
    using namespace sounddecoderexercise;
    g_Input = Input{data, size, 0};
    FMOD::System* system = System();
    for (FMOD_MODE mode : {FMOD_DEFAULT, FMOD_CREATECOMPRESSEDSAMPLE, FMOD_CREATESTREAM | FMOD_LOOP_NORMAL})
        PlayBriefly(system, mode, nullptr);
    // The layout byte is read below, so an empty input stops after the file modes.
    if (size == 0)
        return;
    FMOD_CREATESOUNDEXINFO raw{};
    raw.cbsize = sizeof(raw);
    raw.fileoffset = 1;
    // Byte 100 gives 1 + 100 % 9 = 2 channels, and 100 / 9 % 6 = 5 as the format value.
    raw.numchannels = 1 + data[0] % 9; // 9 channels: refused
    raw.format = static_cast<FMOD_SOUND_FORMAT>(data[0] / 9 % 6);
    raw.defaultfrequency = 22050;
    for (FMOD_MODE mode : {FMOD_OPENRAW, FMOD_OPENRAW | FMOD_CREATESTREAM | FMOD_LOOP_NORMAL})
        PlayBriefly(system, mode, &raw);
}
