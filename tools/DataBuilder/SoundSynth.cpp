/*
 * Turns a JSON recipe into mono samples in two stages. Parsing checks the whole-sound settings
 * first, then each layer against them, and collects messages instead of stopping at the first
 * mistake. Rendering makes each layer on its own, as a source shaped by an envelope, then tremolo,
 * filters and gain, and adds it to a mix that wraps round for loops or is cut and faded for
 * one-shots. The mix is finally scaled to the recipe's peak. Rendering repeats few of the checks,
 * so it relies on a recipe that parsed successfully.
 */
#include "tools/DataBuilder/SoundSynth.h"

#include "Runtime/Serialization/JsonTransfer.h"

#include <rapidjson/error/en.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace soundsynth
{
namespace
{
constexpr int kMinRate = 8000;
constexpr int kMaxRate = 48000;
constexpr float kMaxLength = 30.0f;
constexpr rapidjson::SizeType kMaxLayers = 64;
// One-shots fade over their last few milliseconds, so that whatever still
// sounds at the cut does not end in a click.
constexpr float kEndFadeSeconds = 0.004f;

// Collects the messages of one parse. The flag is kept apart from the list because the caller's
// list may already hold messages from other files.
struct Where
{
    const std::string& file;
    std::vector<std::string>& errors;
    bool failed = false;

    void Fail(const std::string& at, const std::string& reason)
    {
        errors.push_back(file + ": " + at + ": " + reason);
        failed = true;
    }
};

int LineOf(const std::string& text, size_t offset)
{
    offset = std::min(offset, text.size());
    return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

// False means either absent or not a number, and only the second is reported. In both cases the
// output keeps its value, which is how optional keys keep their defaults.
bool ReadFloat(const JsonValue& object, const char* name, float& out, Where& where, const std::string& at)
{
    auto found = object.FindMember(name);
    if (found == object.MemberEnd())
        return false;
    if (!found->value.IsNumber() || !std::isfinite(found->value.GetDouble()))
    {
        where.Fail(at, std::string("\"") + name + "\" is not a number");
        return false;
    }
    out = static_cast<float>(found->value.GetDouble());
    return true;
}

// Reports without clamping. The condition is written as a negated "inside" test so that a NaN,
// which fails every comparison, is reported too.
void CheckRange(float value, float low, float high, const char* name, Where& where, const std::string& at)
{
    if (!(value >= low && value <= high))
        where.Fail(at, std::string("\"") + name + "\" " + std::to_string(value) + " is outside " + std::to_string(low) +
                           ".." + std::to_string(high));
}

bool ParseKind(const std::string& name, LayerKind& kind)
{
    static const std::pair<const char*, LayerKind> kKinds[] = {{"noise", LayerKind::Noise},
                                                               {"click", LayerKind::Click},
                                                               {"tone", LayerKind::Tone},
                                                               {"sweep", LayerKind::Sweep},
                                                               {"notes", LayerKind::Notes}};
    for (const auto& [text, value] : kKinds)
        if (name == text)
        {
            kind = value;
            return true;
        }
    return false;
}

bool ParseWave(const std::string& name, Wave& wave)
{
    static const std::pair<const char*, Wave> kWaves[] = {
        {"sine", Wave::Sine}, {"triangle", Wave::Triangle}, {"square", Wave::Square}, {"saw", Wave::Saw}};
    for (const auto& [text, value] : kWaves)
        if (name == text)
        {
            wave = value;
            return true;
        }
    return false;
}

// Needs the layer's final tempo and the recipe's length, as both limits on a note's time depend on
// them. A malformed note is skipped and the rest are still checked, so one run reports them all.
void ParseNotes(const JsonValue& list, const Recipe& recipe, Layer& layer, Where& where, const std::string& at)
{
    if (!list.IsArray() || list.Empty())
    {
        where.Fail(at, "\"notes\" is not a list of notes");
        return;
    }
    for (rapidjson::SizeType index = 0; index < list.Size(); ++index)
    {
        const JsonValue& item = list[index];
        const std::string noteAt = at + " note " + std::to_string(index);
        // The flag also guards the loop below: an item that is no array, or has the wrong size, is
        // not indexed.
        bool numbers = item.IsArray() && (item.Size() == 3 || item.Size() == 4);
        for (rapidjson::SizeType k = 0; numbers && k < item.Size(); ++k)
            numbers = item[k].IsNumber() && std::isfinite(item[k].GetDouble());
        if (!numbers)
        {
            where.Fail(noteAt, "a note is [beat, beats, pitch] or [beat, beats, pitch, gain]");
            continue;
        }
        Note note;
        note.beat = static_cast<float>(item[0].GetDouble());
        note.beats = static_cast<float>(item[1].GetDouble());
        note.pitch = static_cast<float>(item[2].GetDouble());
        if (item.Size() == 4)
            note.gain = static_cast<float>(item[3].GetDouble());
        CheckRange(note.beat, 0.0f, 1000.0f, "beat", where, noteAt);
        if (!(note.beats > 0.0f))
            where.Fail(noteAt, "a note lasts no beats");
        CheckRange(note.pitch, 0.0f, 127.0f, "pitch", where, noteAt);
        CheckRange(note.gain, 0.0f, 4.0f, "gain", where, noteAt);
        // At tempo 120 a beat lasts 0.5 seconds, so a note on beat 4 starts at 2 seconds and is
        // refused in a sound 2 seconds long, since the start must lie before the end.
        const float secondsPerBeat = 60.0f / layer.tempo;
        if (!(note.beat * secondsPerBeat < recipe.length))
            where.Fail(noteAt, "the note starts after the sound ends");
        // Together with the start check this bounds the buffer that RenderLayer sizes by the
        // latest note end.
        if (!(note.beats * secondsPerBeat <= kMaxLength))
            where.Fail(noteAt, "the note lasts over 30 seconds");
        layer.notes.push_back(note);
    }
}

// Goes on after most mistakes to report as many as it can, but stops when the item is no object or
// its kind is unknown, because the kind decides which further keys are required.
void ParseLayer(const JsonValue& item, const Recipe& recipe, Layer& layer, Where& where, const std::string& at)
{
    if (!item.IsObject())
    {
        where.Fail(at, "a layer is not an object");
        return;
    }
    static const char* const kKeys[] = {"kind",     "wave",     "start",  "length", "gain",    "frequency", "from",
                                        "to",       "seed",     "attack", "decay",  "release", "tremolo",   "lowpass",
                                        "highpass", "bandpass", "q",      "tempo",  "notes"};
    for (auto member = item.MemberBegin(); member != item.MemberEnd(); ++member)
    {
        // A misspelled optional key would otherwise leave its default in force without a word.
        const char* key = member->name.GetString();
        if (std::none_of(std::begin(kKeys), std::end(kKeys), [&](const char* k) { return std::strcmp(k, key) == 0; }))
            where.Fail(at, std::string("unknown key \"") + key + "\"");
    }
    auto kind = item.FindMember("kind");
    if (kind == item.MemberEnd() || !kind->value.IsString() || !ParseKind(kind->value.GetString(), layer.kind))
    {
        where.Fail(at, "\"kind\" is none of noise, click, tone, sweep, notes");
        return;
    }
    auto wave = item.FindMember("wave");
    if (wave != item.MemberEnd() && (!wave->value.IsString() || !ParseWave(wave->value.GetString(), layer.wave)))
        where.Fail(at, "\"wave\" is none of sine, triangle, square, saw");

    // Pitches above half the sample rate cannot be represented and would fold back as other tones;
    // at 48000 samples per second the limit is 24000 Hz.
    const float nyquist = static_cast<float>(recipe.rate) * 0.5f;
    ReadFloat(item, "start", layer.start, where, at);
    ReadFloat(item, "length", layer.length, where, at);
    ReadFloat(item, "gain", layer.gain, where, at);
    ReadFloat(item, "attack", layer.attack, where, at);
    ReadFloat(item, "decay", layer.decay, where, at);
    ReadFloat(item, "release", layer.release, where, at);
    // Zero is allowed here: Render takes it as "until the sound ends".
    CheckRange(layer.length, 0.0f, kMaxLength, "length", where, at);
    CheckRange(layer.gain, 0.0f, 4.0f, "gain", where, at);
    CheckRange(layer.attack, 0.0f, kMaxLength, "attack", where, at);
    CheckRange(layer.decay, 0.0f, kMaxLength, "decay", where, at);
    CheckRange(layer.release, 0.0f, kMaxLength, "release", where, at);
    if (!(layer.start >= 0.0f && layer.start < recipe.length))
        where.Fail(at, "\"start\" is not within the sound");

    // Zero is excluded because the noise generator in RenderLayer maps zero to zero and would give
    // a constant -1 instead of noise.
    float seed = 1.0f;
    if (ReadFloat(item, "seed", seed, where, at))
    {
        if (!(seed >= 1.0f && seed <= 4294967295.0f) || seed != std::floor(seed))
            where.Fail(at, "\"seed\" is not a whole number from 1");
        else
            layer.seed = static_cast<uint32_t>(seed);
    }

    // True means the key held a number, even one out of range, so the callers' "needs" message is
    // not added to a range message. The lower limit of 1 Hz also keeps the sweep's division by its
    // starting frequency away from zero.
    auto frequency = [&](const char* name, float& out)
    {
        if (!ReadFloat(item, name, out, where, at))
            return false;
        CheckRange(out, 1.0f, nyquist, name, where, at);
        return true;
    };
    switch (layer.kind)
    {
    case LayerKind::Tone:
        if (!frequency("frequency", layer.frequency))
            where.Fail(at, "a tone needs a \"frequency\"");
        break;
    case LayerKind::Sweep:
        if (!frequency("from", layer.frequency) || !frequency("to", layer.frequencyTo))
            where.Fail(at, "a sweep needs \"from\" and \"to\"");
        break;
    case LayerKind::Notes:
    {
        // A bad tempo is reported and the notes are left unread, since their times would be judged
        // by it. Without the key the layer's default tempo applies.
        if (ReadFloat(item, "tempo", layer.tempo, where, at) && !(layer.tempo >= 20.0f && layer.tempo <= 400.0f))
        {
            CheckRange(layer.tempo, 20.0f, 400.0f, "tempo", where, at);
            break;
        }
        auto notes = item.FindMember("notes");
        if (notes == item.MemberEnd())
            where.Fail(at, "a notes layer needs \"notes\"");
        else
            ParseNotes(notes->value, recipe, layer, where, at);
        // A note cut off at full level clicks.
        if (!(layer.release > 0.0f))
            where.Fail(at, "notes need a \"release\"");
        break;
    }
    case LayerKind::Noise:
    case LayerKind::Click:
        break;
    }

    auto tremolo = item.FindMember("tremolo");
    if (tremolo != item.MemberEnd())
    {
        // Both members are required once the key is present; the depth is not read when the rate
        // fails.
        if (!tremolo->value.IsObject() || !ReadFloat(tremolo->value, "rate", layer.tremoloRate, where, at) ||
            !ReadFloat(tremolo->value, "depth", layer.tremoloDepth, where, at))
            where.Fail(at, "\"tremolo\" is not {\"rate\": Hz, \"depth\": 0..1}");
        CheckRange(layer.tremoloRate, 0.0f, 100.0f, "tremolo rate", where, at);
        CheckRange(layer.tremoloDepth, 0.0f, 1.0f, "tremolo depth", where, at);
    }
    // Cut-offs near half the rate would leave a filter barely stable.
    for (auto [name, value] : {std::pair{"lowpass", &layer.lowpass}, std::pair{"highpass", &layer.highpass},
                               std::pair{"bandpass", &layer.bandpass}})
        if (ReadFloat(item, name, *value, where, at))
            CheckRange(*value, 1.0f, nyquist * 0.9f, name, where, at);
    // Shapes the band-pass alone, as the other two filters run at a fixed q. The lower limit keeps
    // the division by q in Biquad away from zero.
    if (ReadFloat(item, "q", layer.q, where, at))
        CheckRange(layer.q, 0.1f, 100.0f, "q", where, at);
}

// Second-order section (the usual bilinear-transform designs).
struct Biquad
{
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;

    enum class Type
    {
        LowPass,
        HighPass,
        BandPass
    };

    // Works out the coefficients for one cut-off. At a quarter of the rate the cosine is 0; with q
    // at 0.7071 alpha is 0.7071 and a0 is 1.7071, so a low-pass gets b0 = b2 = 0.2929, b1 =
    // 0.5858, a1 = 0 and a2 = 0.1716. Their sums, 1.1716 above and below, give a constant input a
    // gain of 1.
    Biquad(Type type, double frequency, double q, double rate)
    {
        const double w = 2.0 * std::numbers::pi * frequency / rate;
        const double alpha = std::sin(w) / (2.0 * q);
        const double c = std::cos(w);
        const double a0 = 1.0 + alpha;
        switch (type)
        {
        case Type::LowPass:
            b0 = (1.0 - c) * 0.5, b1 = 1.0 - c, b2 = (1.0 - c) * 0.5;
            break;
        case Type::HighPass:
            b0 = (1.0 + c) * 0.5, b1 = -(1.0 + c), b2 = (1.0 + c) * 0.5;
            break;
        case Type::BandPass:
            b0 = alpha, b1 = 0.0, b2 = -alpha;
            break;
        }
        // Dividing by a0 here spares Run that division for each sample.
        b0 /= a0, b1 /= a0, b2 /= a0;
        a1 = -2.0 * c / a0;
        a2 = (1.0 - alpha) / a0;
    }

    // Filters in place, starting from silence on each call, so a signal has to be passed whole and
    // not in pieces.
    void Run(std::vector<double>& samples) const
    {
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (double& sample : samples)
        {
            const double x = sample;
            const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            // The older values must move first; assigning x1 before x2 would lose the previous
            // sample.
            x2 = x1, x1 = x, y2 = y1, y1 = y;
            sample = y;
        }
    }
};

// The phase counts cycles, not radians, and whole cycles are dropped, so 2.25 reads as 0.25. Sine
// and triangle start at 0 and peak at 0.25, while square starts at 1 and saw at -1.
double WaveAt(Wave wave, double phase)
{
    const double p = phase - std::floor(phase);
    switch (wave)
    {
    case Wave::Sine:
        return std::sin(2.0 * std::numbers::pi * p);
    case Wave::Triangle:
        return p < 0.25 ? 4.0 * p : p < 0.75 ? 2.0 - 4.0 * p : 4.0 * p - 4.0;
    case Wave::Square:
        return p < 0.5 ? 1.0 : -1.0;
    case Wave::Saw:
        return 2.0 * p - 1.0;
    }
    return 0.0;
}

// Sample i of a span of `span` samples.
double Envelope(const Layer& layer, int64_t i, int64_t span, double rate)
{
    if (i < 0 || i >= span)
        return 0.0;
    double level = 1.0;
    // The ramp starts at exactly 0. At 8000 samples per second an attack of 0.01 seconds takes 80
    // samples, and sample 40 is at half level.
    const double attack = layer.attack * rate;
    if (attack > 0.0 && static_cast<double>(i) < attack)
        level *= static_cast<double>(i) / attack;
    // The decay is a time constant, not a duration: after that many seconds the level is down to
    // about 0.37, and it does not reach zero by itself.
    if (layer.decay > 0.0f)
        level *= std::exp(-static_cast<double>(i) / (layer.decay * rate));
    const double release = layer.release * rate;
    // Counts the sample itself, so the last one has 1 left: with a release of 80 samples it ends
    // at 1/80. Attack, decay and release multiply, so they may overlap in a short span.
    const double left = static_cast<double>(span - i);
    if (release > 0.0 && left < release)
        level *= left / release;
    return level;
}

// Whole cycles over the loop, so that the wave meets its own start.
double LoopTuned(double frequency, double loopSeconds)
{
    // Zero has to stay zero, or the minimum of one cycle below would switch on a tremolo that was
    // not asked for.
    if (frequency <= 0.0)
        return frequency;
    // 440.3 Hz over 0.5 seconds is 220.15 cycles, rounded to 220 and so 440 Hz. A frequency that
    // rounds to no cycle at all is raised to one per loop.
    return std::max(1.0, std::round(frequency * loopSeconds)) / loopSeconds;
}

// How long the layer's filters ring on after their input stops: seven time
// constants of the slowest (a band-pass rings for about q / (pi f)), so that
// what is cut off there is inaudible.
double FilterTailSeconds(const Layer& layer)
{
    // Stays 0 without filters, which adds no tail. A low-pass at 100 Hz has a constant of about
    // 3.2 ms and so a tail of 22 ms; a band-pass there with q 10 needs ten times that.
    double constant = 0.0;
    for (float cutoff : {layer.lowpass, layer.highpass})
        if (cutoff > 0.0f)
            constant = std::max(constant, 1.0 / (std::numbers::pi * cutoff));
    if (layer.bandpass > 0.0f)
        constant = std::max(constant, layer.q / (std::numbers::pi * layer.bandpass));
    // The cap matters for extreme settings: a band-pass at 1 Hz with q 100 would ask for about 223
    // seconds.
    return std::min<double>(kMaxLength, 7.0 * constant);
}

// The result may be longer than the span, as it includes late notes and the filter tail; Render
// wraps or cuts the excess. For a notes layer the span is just a minimum size, because each note
// has its own envelope and is not cut at the layer's length.
std::vector<double> RenderLayer(const Layer& layer, const Recipe& recipe, int64_t span)
{
    const double rate = recipe.rate;
    const double loopSeconds = recipe.length;
    int64_t size = span;
    if (layer.kind == LayerKind::Notes)
        for (const Note& note : layer.notes)
            size = std::max(size,
                            static_cast<int64_t>(std::llround((note.beat + note.beats) * 60.0 / layer.tempo * rate)));
    size += static_cast<int64_t>(std::ceil(FilterTailSeconds(layer) * rate));
    std::vector<double> out(static_cast<size_t>(size), 0.0);

    double tremolo = layer.tremoloRate;
    if (recipe.loop)
        tremolo = LoopTuned(tremolo, loopSeconds);
    uint32_t noise = layer.seed;
    double phase = 0.0;
    double frequency = layer.frequency;
    // Only a steady tone is tuned to the loop; sweeps and notes keep the frequencies they were
    // given.
    if (recipe.loop && layer.kind == LayerKind::Tone)
        frequency = LoopTuned(frequency, loopSeconds);
    const double spanSeconds = static_cast<double>(span) / rate;

    if (layer.kind == LayerKind::Notes)
    {
        for (const Note& note : layer.notes)
        {
            const int64_t from = std::llround(note.beat * 60.0 / layer.tempo * rate);
            const int64_t length = std::max<int64_t>(1, std::llround(note.beats * 60.0 / layer.tempo * rate));
            // Pitch 69 is 440 Hz and twelve steps make an octave, so 81 is 880 Hz and 60 about
            // 261.6 Hz.
            const double hz = 440.0 * std::pow(2.0, (note.pitch - 69.0) / 12.0);
            // Start and length are rounded separately and may together pass the rounded end by a
            // sample, hence the check against the size. Each note starts at phase 0, and
            // overlapping notes add up.
            for (int64_t i = 0; i < length && from + i < size; ++i)
                out[static_cast<size_t>(from + i)] += note.gain * Envelope(layer, i, length, rate) *
                                                      WaveAt(layer.wave, hz * static_cast<double>(i) / rate);
        }
    }
    else
    {
        for (int64_t i = 0; i < span; ++i)
        {
            double value = 0.0;
            switch (layer.kind)
            {
            case LayerKind::Noise:
                // xorshift32: fixed sequence per seed.
                noise ^= noise << 13;
                noise ^= noise >> 17;
                noise ^= noise << 5;
                // Maps the generator's range of 1 to 4294967295 onto just above -1 up to 1.
                value = static_cast<double>(noise) / 2147483647.5 - 1.0;
                break;
            case LayerKind::Click:
                // A single full sample, meant to be drawn out by the filters. Any attack silences
                // it, since the envelope is then 0 at sample 0.
                value = i == 0 ? 1.0 : 0.0;
                break;
            case LayerKind::Tone:
                value = WaveAt(layer.wave, frequency * static_cast<double>(i) / rate);
                break;
            case LayerKind::Sweep:
            {
                const double t = static_cast<double>(i) / rate;
                // The frequency moves by equal ratios in equal times: from 200 to 800 Hz it passes
                // 400 Hz halfway through, not 500.
                const double hz = layer.frequency * std::pow(layer.frequencyTo / layer.frequency, t / spanSeconds);
                value = WaveAt(layer.wave, phase);
                // With a changing frequency the phase has to be summed step by step; multiplying
                // the current frequency by the time would give the wrong pitch. Dropping whole
                // cycles keeps the sum small and precise.
                phase += hz / rate;
                phase -= std::floor(phase);
                break;
            }
            case LayerKind::Notes:
                break;
            }
            out[static_cast<size_t>(i)] = value * Envelope(layer, i, span, rate);
        }
    }
    // The factor starts at 1 and dips to 1 minus the depth half a cycle later, so a depth of 0.5
    // swings between 1 and 0.5. Its time runs from the layer's start, not the sound's.
    if (tremolo > 0.0 && layer.tremoloDepth > 0.0f)
        for (int64_t i = 0; i < size; ++i)
            out[static_cast<size_t>(i)] *=
                1.0 - layer.tremoloDepth * (0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * tremolo * i / rate));
    // The filters come after the envelope, so they ring on into the silent samples reserved behind
    // it. A q of 0.7071 gives the flat Butterworth response, without a peak at the cut-off.
    if (layer.highpass > 0.0f)
        Biquad(Biquad::Type::HighPass, layer.highpass, std::numbers::sqrt2 / 2.0, rate).Run(out);
    if (layer.lowpass > 0.0f)
        Biquad(Biquad::Type::LowPass, layer.lowpass, std::numbers::sqrt2 / 2.0, rate).Run(out);
    if (layer.bandpass > 0.0f)
        Biquad(Biquad::Type::BandPass, layer.bandpass, layer.q, rate).Run(out);
    for (double& sample : out)
        sample *= layer.gain;
    return out;
}
} // namespace

// On false at least one message was added and the recipe may be partly filled, so it should not be
// rendered.
bool ParseRecipe(const std::string& text, const std::string& file, Recipe& recipe, std::vector<std::string>& errors)
{
    Where where{file, errors};
    JsonDocument document;
    document.Parse(text.c_str(), text.size());
    if (document.HasParseError())
    {
        where.Fail("line " + std::to_string(LineOf(text, document.GetErrorOffset())),
                   rapidjson::GetParseError_En(document.GetParseError()));
        return false;
    }
    if (!document.IsObject())
    {
        where.Fail("line 1", "a recipe is an object");
        return false;
    }
    static const char* const kKeys[] = {"rate", "length", "loop", "peak", "streamed", "layers"};
    for (auto member = document.MemberBegin(); member != document.MemberEnd(); ++member)
    {
        const char* key = member->name.GetString();
        if (std::none_of(std::begin(kKeys), std::end(kKeys), [&](const char* k) { return std::strcmp(k, key) == 0; }))
            where.Fail("recipe", std::string("unknown key \"") + key + "\"");
    }
    const std::string at = "recipe";
    // Starts from the recipe's own rate, which remains when the key is absent.
    float rate = static_cast<float>(recipe.rate);
    if (ReadFloat(document, "rate", rate, where, at))
    {
        if (!(rate >= kMinRate && rate <= kMaxRate) || rate != std::floor(rate))
            where.Fail(at, "\"rate\" is not a whole number of samples per second from 8000 to 48000");
        else
            recipe.rate = static_cast<int>(rate);
    }
    if (document.FindMember("length") == document.MemberEnd())
        where.Fail(at, "\"length\" is missing");
    else if (ReadFloat(document, "length", recipe.length, where, at) &&
             !(recipe.length > 0.0f && recipe.length <= kMaxLength))
        where.Fail(at, "\"length\" is not above 0 and at most 30 seconds");
    if (ReadFloat(document, "peak", recipe.peak, where, at) && !(recipe.peak > 0.0f && recipe.peak <= 1.0f))
        where.Fail(at, "\"peak\" is not above 0 and at most 1");
    for (const char* flag : {"loop", "streamed"})
    {
        auto found = document.FindMember(flag);
        if (found == document.MemberEnd())
            continue;
        if (!found->value.IsBool())
            where.Fail(at, std::string("\"") + flag + "\" is not true or false");
        else if (std::strcmp(flag, "loop") == 0)
            recipe.loop = found->value.GetBool();
        else
            recipe.streamed = found->value.GetBool();
    }
    // Layers are checked against the rate and the length, so they are not looked at until both are
    // known to be good.
    if (where.failed)
        return false;
    auto layers = document.FindMember("layers");
    if (layers == document.MemberEnd() || !layers->value.IsArray() || layers->value.Empty())
    {
        where.Fail(at, "\"layers\" is not a list of layers");
        return false;
    }
    if (layers->value.Size() > kMaxLayers)
    {
        where.Fail(at, "\"layers\" holds more than " + std::to_string(kMaxLayers) + " layers");
        return false;
    }
    for (rapidjson::SizeType index = 0; index < layers->value.Size(); ++index)
    {
        Layer layer;
        ParseLayer(layers->value[index], recipe, layer, where, "layer " + std::to_string(index));
        // Added even when it had mistakes; the result below tells whether the list can be used.
        recipe.layers.push_back(std::move(layer));
    }
    return !where.failed;
}

std::vector<float> Render(const Recipe& recipe)
{
    // Rounding could give 0 for a very short sound, and the clamps and the wrap below need at
    // least one sample.
    const int64_t total = std::max<int64_t>(1, std::llround(static_cast<double>(recipe.length) * recipe.rate));
    std::vector<double> mix(static_cast<size_t>(total), 0.0);
    for (const Layer& layer : recipe.layers)
    {
        // A start just before the end can round up to the end itself: 0.99999 seconds of a
        // 1-second sound at 8000 becomes 8000 and is pulled back to 7999.
        const int64_t start =
            std::min<int64_t>(total - 1, std::llround(static_cast<double>(layer.start) * recipe.rate));
        const int64_t span = layer.length > 0.0f
                                 ? std::max<int64_t>(1, std::llround(static_cast<double>(layer.length) * recipe.rate))
                                 : total - start;
        const std::vector<double> samples = RenderLayer(layer, recipe, span);
        for (size_t i = 0; i < samples.size(); ++i)
        {
            int64_t at = start + static_cast<int64_t>(i);
            // What runs past the end returns at the start, as it would on the next pass. With 8000
            // samples and a start of 7000, sample 1500 lands on 500; a long tail may go round
            // several times.
            if (recipe.loop)
                at %= total;
            else if (at >= total)
                break;
            mix[static_cast<size_t>(at)] += samples[i];
        }
    }
    if (!recipe.loop)
    {
        // At 8000 samples per second the fade covers 32 samples, counted back from the end: the
        // last becomes 0 and the 32nd from the end keeps 31/32. Loops skip it, as it would be
        // heard as a dip on each pass.
        const int64_t fade = std::min<int64_t>(total, std::llround(kEndFadeSeconds * recipe.rate));
        for (int64_t i = 0; i < fade; ++i)
            mix[static_cast<size_t>(total - 1 - i)] *= static_cast<double>(i) / static_cast<double>(fade);
    }
    // Layer gains count only relative to each other, because the loudest sample ends at the peak.
    // With a loudest of 2.5 and a peak of 0.8, a sample of 1.25 becomes 0.4.
    double loudest = 0.0;
    for (double sample : mix)
        loudest = std::max(loudest, std::fabs(sample));
    std::vector<float> out(mix.size(), 0.0f);
    // A silent mix stays at zero instead of being divided by zero.
    if (loudest > 0.0)
        for (size_t i = 0; i < mix.size(); ++i)
            out[i] = static_cast<float>(mix[i] * recipe.peak / loudest);
    return out;
}
} // namespace soundsynth
