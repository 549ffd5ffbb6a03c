/*
 * Declares the result codes, flag words, plain structs, callback types and handle classes through
 * which a caller drives the mixer. A program gets a System from System_Create, chooses output and
 * format, calls init, then calls update each frame. The System makes sounds, and playing one
 * yields a Channel that can sit in a ChannelGroup; DSP units attach to channels and groups and are
 * joined by DSPConnection edges. Class methods answer an FMOD_RESULT and hand values back through
 * pointers, so read an out value only after FMOD_OK. DSP callbacks run on the mixer thread, which
 * is why a few getters are lock-free.
 */
#pragma once

// The sound kit: systems, sounds, channels, channel groups, DSP units and
// reverbs, mixed by our own block mixer and played through OpenAL Soft, a
// paced no-sound output or a loopback output that the caller pumps.
//
// Every object the caller sees is a handle: a dead object answers
// FMOD_ERR_INVALID_HANDLE instead of touching freed memory.

#include <cstdint>

#define F_CALLBACK

// A fixed underlying type: a result from outside the list (a callback's,
// a cast) is a value of the type, never undefined.
enum FMOD_RESULT : int
{
    // Zero is the one success value, so a caller tests against FMOD_OK and not for a sign. The
    // numbers are written out and have gaps; a new name needs its own number and must not shift
    // the others.
    FMOD_OK = 0,
    FMOD_ERR_CHANNEL_ALLOC = 10,
    FMOD_ERR_CHANNEL_STOLEN = 11,
    FMOD_ERR_DSP_CONNECTION = 14,
    FMOD_ERR_DSP_FORMAT = 15,
    FMOD_ERR_DSP_NOTFOUND = 16,
    FMOD_ERR_FILE_BAD = 19,
    FMOD_ERR_FILE_COULDNOTSEEK = 20,
    FMOD_ERR_FILE_EOF = 22,
    FMOD_ERR_FILE_NOTFOUND = 23,
    FMOD_ERR_FORMAT = 25,
    FMOD_ERR_INITIALIZATION = 31,
    FMOD_ERR_INITIALIZED = 32,
    FMOD_ERR_INTERNAL = 33,
    FMOD_ERR_INVALID_FLOAT = 35,
    FMOD_ERR_INVALID_HANDLE = 36,
    FMOD_ERR_INVALID_PARAM = 37,
    FMOD_ERR_INVALID_POSITION = 38,
    FMOD_ERR_INVALID_SPEAKER = 39,
    FMOD_ERR_MEMORY = 43,
    FMOD_ERR_NEEDS3D = 47,
    FMOD_ERR_NOTREADY = 54,
    FMOD_ERR_OUTPUT_ALLOCATED = 55,
    FMOD_ERR_OUTPUT_CREATEBUFFER = 56,
    FMOD_ERR_OUTPUT_DRIVERCALL = 57,
    FMOD_ERR_OUTPUT_ENUMERATION = 58,
    FMOD_ERR_OUTPUT_FORMAT = 59,
    FMOD_ERR_OUTPUT_INIT = 60,
    FMOD_ERR_UNINITIALIZED = 79,
    FMOD_ERR_UNSUPPORTED = 80,
};
// The kit's text for a result; "Unknown error." above 95.
const char* FMOD_ErrorString(FMOD_RESULT result);

// A plain integer and not an enum, so that flags joined with | stay an FMOD_MODE without a cast.
// FMOD_LOOP_NORMAL | FMOD_3D, for example, is 0x12.
typedef uint32_t FMOD_MODE;
// No bit is set here, so this value cannot be found with &; it only means that the caller left
// each choice open.
constexpr FMOD_MODE FMOD_DEFAULT = 0x00000000;
// The three loop modes are separate bits of one choice. Code that changes the loop mode has to
// clear the other two bits, or the word would ask for two modes at once.
constexpr FMOD_MODE FMOD_LOOP_OFF = 0x00000001;
constexpr FMOD_MODE FMOD_LOOP_NORMAL = 0x00000002;
constexpr FMOD_MODE FMOD_LOOP_BIDI = 0x00000004;
constexpr FMOD_MODE FMOD_2D = 0x00000008;
constexpr FMOD_MODE FMOD_3D = 0x00000010;
constexpr FMOD_MODE FMOD_HARDWARE = 0x00000020;
constexpr FMOD_MODE FMOD_SOFTWARE = 0x00000040;
constexpr FMOD_MODE FMOD_CREATESTREAM = 0x00000080;
constexpr FMOD_MODE FMOD_CREATESAMPLE = 0x00000100;
constexpr FMOD_MODE FMOD_CREATECOMPRESSEDSAMPLE = 0x00000200;
constexpr FMOD_MODE FMOD_OPENUSER = 0x00000400;
constexpr FMOD_MODE FMOD_OPENMEMORY = 0x00000800;
constexpr FMOD_MODE FMOD_OPENRAW = 0x00001000;
constexpr FMOD_MODE FMOD_OPENONLY = 0x00002000;
constexpr FMOD_MODE FMOD_ACCURATETIME = 0x00004000;
constexpr FMOD_MODE FMOD_MPEGSEARCH = 0x00008000;
constexpr FMOD_MODE FMOD_NONBLOCKING = 0x00010000;
constexpr FMOD_MODE FMOD_UNIQUE = 0x00020000;
constexpr FMOD_MODE FMOD_3D_HEADRELATIVE = 0x00040000;
constexpr FMOD_MODE FMOD_3D_WORLDRELATIVE = 0x00080000;
// The rolloff curve is again one choice spread over several bits, and the custom curve's bit lies
// apart from these two, at 0x04000000. A mask for the group has to include it.
constexpr FMOD_MODE FMOD_3D_LOGROLLOFF = 0x00100000;
constexpr FMOD_MODE FMOD_3D_LINEARROLLOFF = 0x00200000;
// Tags are never read by our decoders; the bit is accepted.
constexpr FMOD_MODE FMOD_IGNORETAGS = 0x02000000;
constexpr FMOD_MODE FMOD_3D_CUSTOMROLLOFF = 0x04000000;
constexpr FMOD_MODE FMOD_OPENMEMORY_POINT = 0x10000000;

// Names the container or codec that the data came in, not the layout of its samples. The PCM
// decoder reports WAV for a parsed file and RAW for headerless bytes, though both are read the
// same way.
enum FMOD_SOUND_TYPE
{
    FMOD_SOUND_TYPE_UNKNOWN = 0,
    FMOD_SOUND_TYPE_AIFF = 1,
    FMOD_SOUND_TYPE_FLAC = 6,
    FMOD_SOUND_TYPE_FSB = 8, // the sound-bank container: no format of ours
    FMOD_SOUND_TYPE_IT = 10,
    FMOD_SOUND_TYPE_MOD = 12,
    FMOD_SOUND_TYPE_MPEG = 13,
    FMOD_SOUND_TYPE_OGGVORBIS = 14,
    FMOD_SOUND_TYPE_RAW = 16,
    FMOD_SOUND_TYPE_S3M = 17,
    FMOD_SOUND_TYPE_USER = 19,
    FMOD_SOUND_TYPE_WAV = 20,
    FMOD_SOUND_TYPE_XM = 21,
};

// The number is not the sample size: PCM8 to PCM32 happen to match their 1 to 4 bytes, but
// PCMFLOAT is 5 and takes 4. Use BytesPerSample, which answers 0 for NONE.
enum FMOD_SOUND_FORMAT
{
    FMOD_SOUND_FORMAT_NONE = 0,
    FMOD_SOUND_FORMAT_PCM8 = 1,
    FMOD_SOUND_FORMAT_PCM16 = 2,
    // Packed in three bytes with no padding, so a stereo frame takes 6 bytes and samples are not
    // aligned for a 32-bit load.
    FMOD_SOUND_FORMAT_PCM24 = 3,
    FMOD_SOUND_FORMAT_PCM32 = 4,
    FMOD_SOUND_FORMAT_PCMFLOAT = 5,
};

// Consecutive states, not bits: compare them with ==. A sound opened with FMOD_NONBLOCKING is
// polled through Sound::getOpenState until it is READY or ERROR.
enum FMOD_OPENSTATE
{
    FMOD_OPENSTATE_READY = 0,
    FMOD_OPENSTATE_LOADING = 1,
    FMOD_OPENSTATE_ERROR = 2,
    FMOD_OPENSTATE_CONNECTING = 3,
    FMOD_OPENSTATE_BUFFERING = 4,
    FMOD_OPENSTATE_SEEKING = 5,
    FMOD_OPENSTATE_STREAMING = 6,
    FMOD_OPENSTATE_SETPOSITION = 7,
};

// The unit travels beside each position or length, because the bare number says nothing. For 48000
// Hz 16-bit stereo, 100 ms is 4800 PCM frames or 19200 PCM bytes.
typedef uint32_t FMOD_TIMEUNIT;
constexpr FMOD_TIMEUNIT FMOD_TIMEUNIT_MS = 0x1;
constexpr FMOD_TIMEUNIT FMOD_TIMEUNIT_PCM = 0x2;
constexpr FMOD_TIMEUNIT FMOD_TIMEUNIT_PCMBYTES = 0x4;
constexpr FMOD_TIMEUNIT FMOD_TIMEUNIT_RAWBYTES = 0x8;

enum FMOD_OUTPUTTYPE
{
    FMOD_OUTPUTTYPE_AUTODETECT = 0,
    FMOD_OUTPUTTYPE_UNKNOWN = 1,
    FMOD_OUTPUTTYPE_NOSOUND = 2,
    FMOD_OUTPUTTYPE_OPENAL = 3,   // ours: OpenAL Soft on the selected device
    FMOD_OUTPUTTYPE_LOOPBACK = 4, // ours: no thread, the caller pumps frames
};

// The value is a name, not a channel count: QUAD is 3 for four speakers, and 5POINT1 is 5 for six
// channels. Never size a buffer from it.
enum FMOD_SPEAKERMODE
{
    FMOD_SPEAKERMODE_RAW = 0,
    FMOD_SPEAKERMODE_MONO = 1,
    FMOD_SPEAKERMODE_STEREO = 2,
    FMOD_SPEAKERMODE_QUAD = 3,
    FMOD_SPEAKERMODE_SURROUND = 4,
    FMOD_SPEAKERMODE_5POINT1 = 5,
    FMOD_SPEAKERMODE_7POINT1 = 6,
};

// How a value is found between two stored samples. A quarter of the way from 0.0 to 1.0, linear
// gives 0.25, while no interpolation gives one of the stored samples and so a rougher sound.
enum FMOD_DSP_RESAMPLER
{
    FMOD_DSP_RESAMPLER_NOINTERP = 0,
    FMOD_DSP_RESAMPLER_LINEAR = 1,
};

// A bit set for getDriverCaps: a device with both listed abilities reports 0x104.
typedef uint32_t FMOD_CAPS;
constexpr FMOD_CAPS FMOD_CAPS_NONE = 0;
constexpr FMOD_CAPS FMOD_CAPS_OUTPUT_MULTICHANNEL = 0x4;
constexpr FMOD_CAPS FMOD_CAPS_OUTPUT_FORMAT_PCMFLOAT = 0x100;

typedef uint32_t FMOD_INITFLAGS;
constexpr FMOD_INITFLAGS FMOD_INIT_NORMAL = 0;

typedef int FMOD_CHANNELINDEX;
// Both special values are negative, so neither can be mistaken for a channel index counted from 0.
constexpr FMOD_CHANNELINDEX FMOD_CHANNEL_FREE = -1;
constexpr FMOD_CHANNELINDEX FMOD_CHANNEL_REUSE = -2;

// Selects which of a channel's delay slots setDelay and getDelay work on. The DSPCLOCK entries are
// moments on the clock that System::getDSPClock reports, not durations.
enum FMOD_DELAYTYPE
{
    FMOD_DELAYTYPE_END_MS = 0, // stored, not acted on
    FMOD_DELAYTYPE_DSPCLOCK_START = 1,
    FMOD_DELAYTYPE_DSPCLOCK_END = 2,
    FMOD_DELAYTYPE_DSPCLOCK_PAUSE = 3,
    // One past the last real type, so it serves as an array size or an upper bound and is not
    // itself a delay type. A new type goes before it and raises it.
    FMOD_DELAYTYPE_MAX = 4,
};

enum FMOD_CHANNEL_CALLBACKTYPE
{
    FMOD_CHANNEL_CALLBACKTYPE_END = 0,
};

// Event numbers with gaps, not bits. Seven would read as several flags if tested with &, so a
// callback has to switch on the exact value.
enum FMOD_SYSTEM_CALLBACKTYPE
{
    FMOD_SYSTEM_CALLBACKTYPE_DEVICELISTCHANGED = 0,
    FMOD_SYSTEM_CALLBACKTYPE_MEMORYALLOCATIONFAILED = 2,
    FMOD_SYSTEM_CALLBACKTYPE_BADDSPCONNECTION = 4,
    FMOD_SYSTEM_CALLBACKTYPE_THREADCREATED = 7,
};

// A full int: mixer constants name kit unit types this kit has no unit for.
enum FMOD_DSP_TYPE : int32_t
{
    FMOD_DSP_TYPE_UNKNOWN = 0,
    FMOD_DSP_TYPE_MIXER = 1,
};

typedef uint32_t FMOD_MEMORY_TYPE;
// Zero, so it is the absence of the other bits: test type == FMOD_MEMORY_NORMAL, since type &
// FMOD_MEMORY_NORMAL is 0 for any type.
constexpr FMOD_MEMORY_TYPE FMOD_MEMORY_NORMAL = 0x0;
constexpr FMOD_MEMORY_TYPE FMOD_MEMORY_STREAM_FILE = 0x1;
constexpr FMOD_MEMORY_TYPE FMOD_MEMORY_STREAM_DECODE = 0x2;
constexpr FMOD_MEMORY_TYPE FMOD_MEMORY_SAMPLEDATA = 0x4;
constexpr FMOD_MEMORY_TYPE FMOD_MEMORY_DSP_OUTPUTBUFFER = 0x8;
// Sets all 32 bits, so as a filter it also takes in memory types added later.
constexpr FMOD_MEMORY_TYPE FMOD_MEMORY_ALL = 0xFFFFFFFF;

typedef uint32_t FMOD_DEBUGLEVEL;
constexpr FMOD_DEBUGLEVEL FMOD_DEBUG_DISPLAY_TIMESTAMPS = 0x01000000;
constexpr FMOD_DEBUGLEVEL FMOD_DEBUG_DISPLAY_THREAD = 0x08000000;

// Has no default values: a local FMOD_VECTOR holds garbage until its three floats are set.
struct FMOD_VECTOR
{
    float x, y, z;
};

// Laid out as the usual 16-byte GUID, 4 + 2 + 2 + 8, with no padding between the fields.
struct FMOD_GUID
{
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};

// A plain struct without initialisers. Reverb::setProperties takes it whole, so a caller that
// wants to change one field should fill the rest first, for example with Reverb::getProperties.
struct FMOD_REVERB_PROPERTIES
{
    int Instance;
    int Environment;
    float EnvDiffusion;
    int Room;
    int RoomHF;
    int RoomLF;
    float DecayTime;
    float DecayHFRatio;
    float DecayLFRatio;
    int Reflections;
    float ReflectionsDelay;
    int Reverb;
    float ReverbDelay;
    float ModulationTime;
    float ModulationDepth;
    float HFReference;
    float LFReference;
    float Diffusion;
    float Density;
    unsigned int Flags;
};

struct FMOD_REVERB_CHANNELPROPERTIES
{
    int Direct;
    int Room;
    unsigned int Flags;
    // Typed void*, so the compiler will not notice a pointer to some other object stored here.
    void* ConnectionPoint; // a DSP handle
};

namespace FMOD
{
// Declared early because the callback types below take pointers to these classes before their
// definitions appear.
class System;
class Sound;
class Channel;
class ChannelGroup;
class DSP;
class DSPConnection;
class Reverb;
} // namespace FMOD

// Aliases, not new types: a callback that receives an FMOD_CHANNEL* can call Channel methods on it
// without a cast.
typedef FMOD::System FMOD_SYSTEM;
typedef FMOD::Sound FMOD_SOUND;
typedef FMOD::Channel FMOD_CHANNEL;
typedef FMOD::DSP FMOD_DSP;

// The three memory callbacks belong together: a block handed out by the first can come back to the
// second or third, so they have to share one heap.
typedef void*(F_CALLBACK* FMOD_MEMORY_ALLOCCALLBACK)(unsigned int size, FMOD_MEMORY_TYPE type, const char* sourcestr);
typedef void*(F_CALLBACK* FMOD_MEMORY_REALLOCCALLBACK)(void* ptr, unsigned int size, FMOD_MEMORY_TYPE type,
                                                       const char* sourcestr);
typedef void(F_CALLBACK* FMOD_MEMORY_FREECALLBACK)(void* ptr, FMOD_MEMORY_TYPE type, const char* sourcestr);

// Here handle and userdata are outputs. The close, read and seek callbacks take them by value, so
// whatever open stores must stay valid until close. The file size is also reported here, in 32
// bits.
typedef FMOD_RESULT(F_CALLBACK* FMOD_FILE_OPENCALLBACK)(const char* name, int unicode, unsigned int* filesize,
                                                        void** handle, void** userdata);
typedef FMOD_RESULT(F_CALLBACK* FMOD_FILE_CLOSECALLBACK)(void* handle, void* userdata);
// Reports the bytes delivered through bytesread, apart from the result, so a read that meets the
// end of the file can still hand over its last bytes.
typedef FMOD_RESULT(F_CALLBACK* FMOD_FILE_READCALLBACK)(void* handle, void* buffer, unsigned int sizebytes,
                                                        unsigned int* bytesread, void* userdata);
typedef FMOD_RESULT(F_CALLBACK* FMOD_FILE_SEEKCALLBACK)(void* handle, unsigned int pos, void* userdata);
// The asynchronous pair has no signature, only void*. A function pointer does not convert to it
// implicitly, so the compiler cannot check one passed here.
typedef void* FMOD_FILE_ASYNCREADCALLBACK;
typedef void* FMOD_FILE_ASYNCCANCELCALLBACK;

typedef FMOD_RESULT(F_CALLBACK* FMOD_SYSTEM_CALLBACK)(FMOD_SYSTEM* system, FMOD_SYSTEM_CALLBACKTYPE type,
                                                      void* commanddata1, void* commanddata2);
typedef FMOD_RESULT(F_CALLBACK* FMOD_CHANNEL_CALLBACK)(FMOD_CHANNEL* channel, FMOD_CHANNEL_CALLBACKTYPE type,
                                                       void* commanddata1, void* commanddata2);
// Returns the value itself and not an FMOD_RESULT, so it has no way to report a failure.
typedef float(F_CALLBACK* FMOD_3D_ROLLOFFCALLBACK)(FMOD_CHANNEL* channel, float distance);
typedef FMOD_RESULT(F_CALLBACK* FMOD_SOUND_PCMREADCALLBACK)(FMOD_SOUND* sound, void* data, unsigned int datalen);
// The position is counted in postype, so the callback must look at the unit before it moves its
// own cursor.
typedef FMOD_RESULT(F_CALLBACK* FMOD_SOUND_PCMSETPOSCALLBACK)(FMOD_SOUND* sound, int subsound, unsigned int position,
                                                              FMOD_TIMEUNIT postype);
typedef FMOD_RESULT(F_CALLBACK* FMOD_SOUND_NONBLOCKCALLBACK)(FMOD_SOUND* sound, FMOD_RESULT result);

// Has no default values. Clear the whole struct before setting the fields in use, or the rest,
// callbacks included, hold garbage.
struct FMOD_CREATESOUNDEXINFO
{
    // By the library's convention the caller stores sizeof(FMOD_CREATESOUNDEXINFO) here.
    int cbsize;
    unsigned int length;      // bytes of the data (from fileoffset); 0: to the end of the file
    unsigned int fileoffset;  // where the data starts in the file
    int numchannels;          // user-fed sounds
    int defaultfrequency;     // user-fed sounds
    FMOD_SOUND_FORMAT format; // user-fed sounds
    unsigned int decodebuffersize;
    int initialsubsound;
    int numsubsounds;
    // The array does not carry its own length; inclusionlistnum gives the number of entries and
    // has to be set with it.
    int* inclusionlist;
    int inclusionlistnum;
    FMOD_SOUND_PCMREADCALLBACK pcmreadcallback;
    FMOD_SOUND_PCMSETPOSCALLBACK pcmsetposcallback;
    FMOD_SOUND_NONBLOCKCALLBACK nonblockcallback;
    const char* dlsname;
    const char* encryptionkey;
    int maxpolyphony;
    void* userdata;
    FMOD_SOUND_TYPE suggestedsoundtype;
    // These four have the same types as the ones System::setFileSystem takes, but here they arrive
    // with a single sound.
    FMOD_FILE_OPENCALLBACK useropen;
    FMOD_FILE_CLOSECALLBACK userclose;
    FMOD_FILE_READCALLBACK userread;
    FMOD_FILE_SEEKCALLBACK userseek;
    FMOD_FILE_ASYNCREADCALLBACK userasyncread;
    FMOD_FILE_ASYNCCANCELCALLBACK userasynccancel;
    int speakermap;
    void* initialsoundgroup;
    unsigned int initialseekposition;
    // The unit of initialseekposition; change the two together.
    FMOD_TIMEUNIT initialseekpostype;
    int ignoresetfilesystem;
    int cddaforceaspi;
    unsigned int audioqueuepolicy;
    unsigned int minmidigranularity;
    int nonblockthreadid;
};

// What a DSP callback gets in place of an object. Through instance it can reach DSP::getUserData
// and DSP::getSystemObject, which take no lock; plugindata is the unit's own slot and is separate
// from that user data.
struct FMOD_DSP_STATE
{
    FMOD_DSP* instance;
    void* plugindata;
    unsigned short speakermask;
};

typedef FMOD_RESULT(F_CALLBACK* FMOD_DSP_CREATECALLBACK)(FMOD_DSP_STATE* dsp_state);
typedef FMOD_RESULT(F_CALLBACK* FMOD_DSP_RELEASECALLBACK)(FMOD_DSP_STATE* dsp_state);
typedef FMOD_RESULT(F_CALLBACK* FMOD_DSP_RESETCALLBACK)(FMOD_DSP_STATE* dsp_state);
// Runs on the mixer thread, so it should not block. The input and output channel counts come
// separately; step through each buffer with its own count.
typedef FMOD_RESULT(F_CALLBACK* FMOD_DSP_READCALLBACK)(FMOD_DSP_STATE* dsp_state, float* inbuffer, float* outbuffer,
                                                       unsigned int length, int inchannels, int outchannels);
typedef FMOD_RESULT(F_CALLBACK* FMOD_DSP_SETPOSITIONCALLBACK)(FMOD_DSP_STATE* dsp_state, unsigned int pos);
typedef FMOD_RESULT(F_CALLBACK* FMOD_DSP_SETPARAMCALLBACK)(FMOD_DSP_STATE* dsp_state, int index, float value);
typedef FMOD_RESULT(F_CALLBACK* FMOD_DSP_GETPARAMCALLBACK)(FMOD_DSP_STATE* dsp_state, int index, float* value,
                                                           char* valuestr);
typedef FMOD_RESULT(F_CALLBACK* FMOD_DSP_DIALOGCALLBACK)(FMOD_DSP_STATE* dsp_state, void* hwnd, int show);

struct FMOD_DSP_PARAMETERDESC
{
    float min;
    float max;
    float defaultval;
    // Both texts are stored inline and hold 15 characters plus the terminator. The description
    // below is only a pointer, so its text lives elsewhere.
    char name[16];
    char label[16];
    const char* description;
};

// Describes a unit for System::createDSP: its callbacks, its channel count and its parameters. It
// holds raw pointers, so copying the struct copies neither the parameter table nor the user data.
struct FMOD_DSP_DESCRIPTION
{
    // Room for 31 characters and the terminator.
    char name[32];
    unsigned int version;
    int channels; // 0: the output's channel count
    FMOD_DSP_CREATECALLBACK create;
    FMOD_DSP_RELEASECALLBACK release;
    FMOD_DSP_RESETCALLBACK reset;
    FMOD_DSP_READCALLBACK read;
    FMOD_DSP_SETPOSITIONCALLBACK setposition;
    // The number of entries in paramdesc. The index given to DSP::setParameter counts from 0, so
    // with 3 parameters the last one is 2.
    int numparameters;
    FMOD_DSP_PARAMETERDESC* paramdesc;
    FMOD_DSP_SETPARAMCALLBACK setparameter;
    FMOD_DSP_GETPARAMCALLBACK getparameter;
    FMOD_DSP_DIALOGCALLBACK config;
    int configwidth;
    int configheight;
    void* userdata;
};

// Offers two sources of memory, a fixed pool or a set of callbacks. It belongs before
// System_Create, so that no block is taken from one heap and given back to another.
FMOD_RESULT FMOD_Memory_Initialize(void* poolmem, int poollen, FMOD_MEMORY_ALLOCCALLBACK useralloc,
                                   FMOD_MEMORY_REALLOCCALLBACK userrealloc, FMOD_MEMORY_FREECALLBACK userfree,
                                   FMOD_MEMORY_TYPE memtypeflags);
FMOD_RESULT FMOD_Debug_SetLevel(FMOD_DEBUGLEVEL level);
FMOD_RESULT FMOD_Debug_GetLevel(FMOD_DEBUGLEVEL* level);

namespace FMOD
{
// Adds only the default for memtypeflags; the C-style function has none and needs the flags
// spelled out.
inline FMOD_RESULT Memory_Initialize(void* poolmem, int poollen, FMOD_MEMORY_ALLOCCALLBACK useralloc,
                                     FMOD_MEMORY_REALLOCCALLBACK userrealloc, FMOD_MEMORY_FREECALLBACK userfree,
                                     FMOD_MEMORY_TYPE memtypeflags = FMOD_MEMORY_ALL)
{
    return FMOD_Memory_Initialize(poolmem, poollen, useralloc, userrealloc, userfree, memtypeflags);
}
inline FMOD_RESULT Debug_SetLevel(FMOD_DEBUGLEVEL level)
{
    return FMOD_Debug_SetLevel(level);
}
inline FMOD_RESULT Debug_GetLevel(FMOD_DEBUGLEVEL* level)
{
    return FMOD_Debug_GetLevel(level);
}
FMOD_RESULT System_Create(System** system);

// The caller holds a System* but never owns the memory behind it: end it with release, not delete.
// The set-up calls come before init, because they decide the format and buffers that init starts
// the output with.
class System
{
public:
    FMOD_RESULT release();

    // Set-up before init.
    FMOD_RESULT setOutput(FMOD_OUTPUTTYPE output);
    FMOD_RESULT getOutput(FMOD_OUTPUTTYPE* output);
    FMOD_RESULT getNumDrivers(int* numdrivers);
    FMOD_RESULT getDriverInfo(int id, char* name, int namelen, FMOD_GUID* guid);
    FMOD_RESULT getDriverCaps(int id, FMOD_CAPS* caps, int* controlpaneloutputrate,
                              FMOD_SPEAKERMODE* controlpanelspeakermode);
    FMOD_RESULT setDriver(int driver);
    FMOD_RESULT getDriver(int* driver);
    FMOD_RESULT setSoftwareChannels(int numsoftwarechannels);
    // The output channel count chosen here also sizes the buffer for mixLoopback: with 6 channels,
    // a request for 512 frames writes 3072 floats. A DSP described with 0 channels follows it too.
    FMOD_RESULT setSoftwareFormat(int samplerate, FMOD_SOUND_FORMAT format, int numoutputchannels, int maxinputchannels,
                                  FMOD_DSP_RESAMPLER resamplemethod);
    FMOD_RESULT getSoftwareFormat(int* samplerate, FMOD_SOUND_FORMAT* format, int* numoutputchannels,
                                  int* maxinputchannels, FMOD_DSP_RESAMPLER* resamplemethod, int* bits);
    FMOD_RESULT setDSPBufferSize(unsigned int bufferlength, int numbuffers);
    FMOD_RESULT getDSPBufferSize(unsigned int* bufferlength, int* numbuffers);
    // Takes the file callbacks as one set, since a handle made by one open callback means nothing
    // to another set's read or close. The last three arguments can be left out.
    FMOD_RESULT setFileSystem(FMOD_FILE_OPENCALLBACK useropen, FMOD_FILE_CLOSECALLBACK userclose,
                              FMOD_FILE_READCALLBACK userread, FMOD_FILE_SEEKCALLBACK userseek,
                              FMOD_FILE_ASYNCREADCALLBACK userasyncread = nullptr,
                              FMOD_FILE_ASYNCCANCELCALLBACK userasynccancel = nullptr, int blockalign = -1);
    FMOD_RESULT setSpeakerMode(FMOD_SPEAKERMODE speakermode);
    FMOD_RESULT getSpeakerMode(FMOD_SPEAKERMODE* speakermode);
    FMOD_RESULT setCallback(FMOD_SYSTEM_CALLBACK callback);
    // One callback serves the whole system; it tells sounds apart by the channel handle passed to
    // it.
    FMOD_RESULT set3DRolloffCallback(FMOD_3D_ROLLOFFCALLBACK callback);
    // The size means nothing without its unit: 400 is a short time in milliseconds but a tiny
    // buffer in raw bytes.
    FMOD_RESULT setStreamBufferSize(unsigned int filebuffersize, FMOD_TIMEUNIT filebuffersizetype);

    FMOD_RESULT init(int maxchannels, FMOD_INITFLAGS flags, void* extradriverdata);
    FMOD_RESULT close();

    // Each frame.
    FMOD_RESULT update();
    FMOD_RESULT set3DSettings(float dopplerscale, float distancefactor, float rolloffscale);
    FMOD_RESULT get3DSettings(float* dopplerscale, float* distancefactor, float* rolloffscale);
    FMOD_RESULT set3DListenerAttributes(int listener, const FMOD_VECTOR* pos, const FMOD_VECTOR* vel,
                                        const FMOD_VECTOR* forward, const FMOD_VECTOR* up);
    FMOD_RESULT get3DListenerAttributes(int listener, FMOD_VECTOR* pos, FMOD_VECTOR* vel, FMOD_VECTOR* forward,
                                        FMOD_VECTOR* up);
    // Lock-free: DSP callbacks call it on the mixer thread.
    FMOD_RESULT getDSPClock(unsigned int* hi, unsigned int* lo);
    FMOD_RESULT getVersion(unsigned int* version);
    FMOD_RESULT getChannelsPlaying(int* channels);

    // Factories.
    FMOD_RESULT createSound(const char* name_or_data, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, Sound** sound);
    FMOD_RESULT createStream(const char* name_or_data, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, Sound** sound);
    FMOD_RESULT createChannelGroup(const char* name, ChannelGroup** channelgroup);
    FMOD_RESULT createDSP(FMOD_DSP_DESCRIPTION* description, DSP** dsp);
    FMOD_RESULT createDSPByType(FMOD_DSP_TYPE type, DSP** dsp);
    FMOD_RESULT createReverb(Reverb** reverb);
    // Starting with paused true lets the caller set volume, position and group before any of the
    // sound is heard; setPaused(false) then starts it.
    FMOD_RESULT playSound(FMOD_CHANNELINDEX channelid, Sound* sound, bool paused, Channel** channel);
    FMOD_RESULT playDSP(FMOD_CHANNELINDEX channelid, DSP* dsp, bool paused, Channel** channel);
    FMOD_RESULT getMasterChannelGroup(ChannelGroup** channelgroup);

    FMOD_RESULT setUserData(void* userdata);
    FMOD_RESULT getUserData(void** userdata);

    // Loopback output: mixes frames now, on the calling thread, into
    // interleaved floats of the software format's channel count.
    FMOD_RESULT mixLoopback(float* buffer, unsigned int frames);

private:
    // Makes a plain "System s;" or "new System" fail to compile, so pointers come from
    // System_Create. The other handle classes do the same.
    System() = delete;
};

class Sound
{
public:
    FMOD_RESULT release();
    FMOD_RESULT getSystemObject(System** system);
    FMOD_RESULT getOpenState(FMOD_OPENSTATE* openstate, unsigned int* percentbuffered, bool* starving,
                             bool* diskbusy = nullptr);
    FMOD_RESULT getNumSubSounds(int* numsubsounds);
    FMOD_RESULT getSubSound(int index, Sound** subsound);
    // The answer is 32 bits in any unit. Bytes of 48000 Hz 16-bit stereo fill that after about 6.2
    // hours, milliseconds only after about 49 days.
    FMOD_RESULT getLength(unsigned int* length, FMOD_TIMEUNIT lengthtype);
    // The bit count alone is ambiguous: PCM32 and PCMFLOAT both have 32 bits, so format must be
    // read as well.
    FMOD_RESULT getFormat(FMOD_SOUND_TYPE* type, FMOD_SOUND_FORMAT* format, int* channels, int* bits);
    FMOD_RESULT getDefaults(float* frequency, float* volume, float* pan, int* priority);
    FMOD_RESULT setDefaults(float frequency, float volume, float pan, int priority);
    // Each end has its own unit, so a loop may start at a time in milliseconds and end on an exact
    // PCM frame.
    FMOD_RESULT setLoopPoints(unsigned int loopstart, FMOD_TIMEUNIT loopstarttype, unsigned int loopend,
                              FMOD_TIMEUNIT loopendtype);
    FMOD_RESULT getLoopPoints(unsigned int* loopstart, FMOD_TIMEUNIT loopstarttype, unsigned int* loopend,
                              FMOD_TIMEUNIT loopendtype);
    FMOD_RESULT setMode(FMOD_MODE mode);
    FMOD_RESULT getMode(FMOD_MODE* mode);
    FMOD_RESULT setUserData(void* userdata);
    FMOD_RESULT getUserData(void** userdata);

private:
    Sound() = delete;
};

// One playback of a sound or DSP. It can end or lose its voice while the caller still holds the
// pointer, so code that keeps a Channel* must be ready for an error from any later call.
class Channel
{
public:
    FMOD_RESULT getSystemObject(System** system);
    FMOD_RESULT stop();
    FMOD_RESULT setPaused(bool paused);
    FMOD_RESULT getPaused(bool* paused);
    FMOD_RESULT setVolume(float volume);
    FMOD_RESULT getVolume(float* volume);
    FMOD_RESULT setFrequency(float frequency);
    FMOD_RESULT getFrequency(float* frequency);
    FMOD_RESULT setPan(float pan);
    FMOD_RESULT getPan(float* pan);
    FMOD_RESULT setMute(bool mute);
    FMOD_RESULT getMute(bool* mute);
    FMOD_RESULT setPriority(int priority);
    FMOD_RESULT getPriority(int* priority);
    FMOD_RESULT setMode(FMOD_MODE mode);
    FMOD_RESULT getMode(FMOD_MODE* mode);
    FMOD_RESULT setPosition(unsigned int position, FMOD_TIMEUNIT postype);
    FMOD_RESULT getPosition(unsigned int* position, FMOD_TIMEUNIT postype);
    // For the clock types the two halves form one 64-bit time, hi * 2^32 + lo, and adding to it
    // needs the carry. A clock of hi 0, lo 4294967000 plus 4800 is hi 1, lo 4504.
    FMOD_RESULT setDelay(FMOD_DELAYTYPE delaytype, unsigned int delayhi, unsigned int delaylo);
    FMOD_RESULT getDelay(FMOD_DELAYTYPE delaytype, unsigned int* delayhi, unsigned int* delaylo);
    FMOD_RESULT setChannelGroup(ChannelGroup* channelgroup);
    FMOD_RESULT getChannelGroup(ChannelGroup** channelgroup);
    FMOD_RESULT setReverbProperties(const FMOD_REVERB_CHANNELPROPERTIES* prop);
    FMOD_RESULT getReverbProperties(FMOD_REVERB_CHANNELPROPERTIES* prop);
    FMOD_RESULT set3DAttributes(const FMOD_VECTOR* pos, const FMOD_VECTOR* vel);
    FMOD_RESULT get3DAttributes(FMOD_VECTOR* pos, FMOD_VECTOR* vel);
    FMOD_RESULT set3DMinMaxDistance(float mindistance, float maxdistance);
    FMOD_RESULT get3DMinMaxDistance(float* mindistance, float* maxdistance);
    FMOD_RESULT set3DPanLevel(float level);
    FMOD_RESULT get3DPanLevel(float* level);
    FMOD_RESULT set3DSpread(float angle);
    FMOD_RESULT get3DSpread(float* angle);
    FMOD_RESULT set3DDopplerLevel(float level);
    FMOD_RESULT get3DDopplerLevel(float* level);
    // Takes a non-const pointer, unlike set3DAttributes, so a const vector has to be copied first.
    FMOD_RESULT set3DConeOrientation(FMOD_VECTOR* orientation);
    FMOD_RESULT get3DConeOrientation(FMOD_VECTOR* orientation);
    FMOD_RESULT addDSP(DSP* dsp, DSPConnection** connection);
    FMOD_RESULT getDSPHead(DSP** dsp);
    FMOD_RESULT setCallback(FMOD_CHANNEL_CALLBACK callback);
    FMOD_RESULT setUserData(void* userdata);
    FMOD_RESULT getUserData(void** userdata);
    FMOD_RESULT isPlaying(bool* isplaying);
    FMOD_RESULT isVirtual(bool* isvirtual);
    FMOD_RESULT getCurrentSound(Sound** sound);

private:
    Channel() = delete;
};

// A node in a tree of groups. Settings made here stand beside the channels' own, so a channel's
// getVolume does not by itself tell how loud it is heard.
class ChannelGroup
{
public:
    FMOD_RESULT release();
    FMOD_RESULT getSystemObject(System** system);
    FMOD_RESULT addGroup(ChannelGroup* group);
    FMOD_RESULT getParentGroup(ChannelGroup** group);
    FMOD_RESULT getNumGroups(int* numgroups);
    FMOD_RESULT getGroup(int index, ChannelGroup** group);
    FMOD_RESULT getNumChannels(int* numchannels);
    FMOD_RESULT getChannel(int index, Channel** channel);
    FMOD_RESULT addDSP(DSP* dsp, DSPConnection** connection);
    FMOD_RESULT getDSPHead(DSP** dsp);
    FMOD_RESULT setVolume(float volume);
    FMOD_RESULT getVolume(float* volume);
    FMOD_RESULT setPitch(float pitch);
    FMOD_RESULT getPitch(float* pitch);
    FMOD_RESULT setMute(bool mute);
    FMOD_RESULT getMute(bool* mute);
    FMOD_RESULT setAudibilityFactor(float factor);
    FMOD_RESULT setUserData(void* userdata);
    FMOD_RESULT getUserData(void** userdata);

private:
    ChannelGroup() = delete;
};

// A node in the mixing graph. Units are joined by addInput, which makes target feed this unit, and
// each join is a DSPConnection.
class DSP
{
public:
    FMOD_RESULT release();
    // Lock-free: callbacks on the mixer thread call it.
    FMOD_RESULT getSystemObject(System** system);
    FMOD_RESULT addInput(DSP* target, DSPConnection** connection);
    FMOD_RESULT disconnectFrom(DSP* target);
    // The two flags are independent: (true, false) cuts what feeds this unit and leaves its
    // outputs joined.
    FMOD_RESULT disconnectAll(bool inputs, bool outputs);
    FMOD_RESULT remove();
    FMOD_RESULT getNumInputs(int* numinputs);
    FMOD_RESULT getNumOutputs(int* numoutputs);
    FMOD_RESULT getInput(int index, DSP** input, DSPConnection** inputconnection);
    FMOD_RESULT getOutput(int index, DSP** output, DSPConnection** outputconnection);
    FMOD_RESULT setActive(bool active);
    FMOD_RESULT getActive(bool* active);
    FMOD_RESULT setBypass(bool bypass);
    FMOD_RESULT getBypass(bool* bypass);
    FMOD_RESULT setParameter(int index, float value);
    FMOD_RESULT getParameter(int index, float* value, char* valuestr, int valuestrlen);
    // No length is passed for name, so give it a buffer of 32 bytes, the size of the name in
    // FMOD_DSP_DESCRIPTION.
    FMOD_RESULT getInfo(char* name, unsigned int* version, int* channels, int* configwidth, int* configheight);
    FMOD_RESULT getType(FMOD_DSP_TYPE* type);
    FMOD_RESULT setUserData(void* userdata);
    // Lock-free: callbacks on the mixer thread call it.
    FMOD_RESULT getUserData(void** userdata);

private:
    DSP() = delete;
};

// An edge between two units. The mix level belongs to the edge, so one unit can feed two others at
// different levels. It has no release; edges are undone through the DSP methods.
class DSPConnection
{
public:
    FMOD_RESULT getInput(DSP** input);
    FMOD_RESULT getOutput(DSP** output);
    FMOD_RESULT setMix(float volume);
    FMOD_RESULT getMix(float* volume);

private:
    DSPConnection() = delete;
};

// 3D reverbs: the global reverb unit "SFX Reverb" (an input of the unit above
// the master group's head) renders every channel's reverb send with the
// blend of the active reverbs around the listener.
class Reverb
{
public:
    FMOD_RESULT release();
    FMOD_RESULT set3DAttributes(const FMOD_VECTOR* position, float mindistance, float maxdistance);
    FMOD_RESULT get3DAttributes(FMOD_VECTOR* position, float* mindistance, float* maxdistance);
    FMOD_RESULT setProperties(const FMOD_REVERB_PROPERTIES* properties);
    FMOD_RESULT getProperties(FMOD_REVERB_PROPERTIES* properties);
    // Takes a reverb out of the blend or back in while its position and properties stay set.
    FMOD_RESULT setActive(bool active);
    FMOD_RESULT getActive(bool* active);

private:
    Reverb() = delete;
};
} // namespace FMOD

namespace soundkit
{
// The output a new system starts with where its caller never chooses one
// (autodetect by default): a headless player mixes on the loopback output.
void SetDefaultOutput(FMOD_OUTPUTTYPE output);
} // namespace soundkit
