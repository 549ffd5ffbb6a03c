#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The data builder's small synthesiser: a sound recipe (layers of noise,
// clicks, tones, sweeps and notes, each with an envelope and filters, mixed
// and normalised) rendered to mono float samples. Everything is
// deterministic: noise comes from a fixed-seed generator.
//
// A looping recipe renders a seamless loop: what rings past the end wraps
// round onto the start, and tones and tremolos are tuned to whole cycles of
// the loop, so the last sample joins the first like any two neighbours.
namespace soundsynth
{
enum class LayerKind
{
    Noise,
    Click,
    Tone,
    Sweep,
    Notes
};

enum class Wave
{
    Sine,
    Triangle,
    Square,
    Saw
};

struct Note
{
    float beat = 0.0f;
    float beats = 1.0f;
    // MIDI note number (69 = A 440 Hz).
    float pitch = 69.0f;
    float gain = 1.0f;
};

struct Layer
{
    LayerKind kind = LayerKind::Noise;
    Wave wave = Wave::Sine;
    // Seconds from the start of the sound; length 0: to the end of it.
    float start = 0.0f;
    float length = 0.0f;
    float gain = 1.0f;
    // Tone frequency, or a sweep's start and end (exponential glide).
    float frequency = 440.0f;
    float frequencyTo = 440.0f;
    uint32_t seed = 1;
    // Envelope, in seconds: a linear rise, then an exponential fall with the
    // decay time constant (0: none), with a linear fade over the release at
    // the end. Notes apply it to every note.
    float attack = 0.0f;
    float decay = 0.0f;
    float release = 0.0f;
    // Amplitude modulation: rate in Hz, depth 0..1.
    float tremoloRate = 0.0f;
    float tremoloDepth = 0.0f;
    // Filters, 0 when unused: second-order low-pass and high-pass cut-offs,
    // and a band-pass centre with its quality.
    float lowpass = 0.0f;
    float highpass = 0.0f;
    float bandpass = 0.0f;
    float q = 1.0f;
    // Notes: beats per minute and the notes.
    float tempo = 120.0f;
    std::vector<Note> notes;
};

struct Recipe
{
    int rate = 22050;
    float length = 0.0f;
    bool loop = false;
    // Played from the stream file rather than decoded whole (music).
    bool streamed = false;
    // The loudest sample after mixing, 0..1.
    float peak = 0.8f;
    std::vector<Layer> layers;
};

// Reads a recipe from its JSON text. On failure, false with each reason in
// errors as "<file>: <where>: <reason>", where is "line N" for text that is
// not JSON and "layer N" (from 0) for a layer's fault.
bool ParseRecipe(const std::string& text, const std::string& file, Recipe& recipe, std::vector<std::string>& errors);

// The recipe's samples, length × rate of them, peak-normalised.
std::vector<float> Render(const Recipe& recipe);
} // namespace soundsynth
