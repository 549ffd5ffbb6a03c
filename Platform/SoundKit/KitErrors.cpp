/*
 * Maps a result code to a fixed English sentence by using the code's integer value as the index
 * into one constant table. The lookup is the one way to the table, whose name is local to this
 * translation unit, and it checks the range before it indexes, so a value outside the table gets a
 * fallback text and not a stray pointer. Nothing is allocated, formatted or changed on the way, so
 * the call needs no earlier set-up and can run from several threads at once.
 */
#include "Platform/SoundKit/SoundKit.h"

namespace
{
// A text's place in the list is its code; the numbers at the line ends are for the reader, and the
// compiler does not check them. Adding or removing a line in the middle would shift the texts
// after it by one, so code 37 would answer with its neighbour's words. The declared size of 96
// makes a longer list fail to compile, but a shorter one would still build, with null pointers in
// the last slots that the range check below would let through. A new code at the end needs the
// size and that check raised together.
const char* const kErrorTexts[96] = {
    "No errors.",                                                   // 0
    "A resource is already locked.",                                // 1
    "The command is not valid in this state.",                      // 2
    "No CD audio drivers are available.",                           // 3
    "The CD audio drivers could not be initialised.",               // 4
    "The CD audio device is not valid.",                            // 5
    "The CD holds no audio tracks.",                                // 6
    "No CD audio devices were found.",                              // 7
    "There is no disc in the CD drive.",                            // 8
    "Reading the CD failed.",                                       // 9
    "No free channel is left for this sound.",                      // 10
    "The channel was taken by another sound.",                      // 11
    "A system component call failed.",                              // 12
    "A DMA failure occurred.",                                      // 13
    "The DSP connection would make a loop or an unsupported link.", // 14
    "The DSP formats do not match.",                                // 15
    "The DSP unit was not found.",                                  // 16
    "The DSP unit is running and cannot be changed now.",           // 17
    "The DSP unit has too many connections.",                       // 18
    "The file holds bad data or is truncated.",                     // 19
    "The file could not be seeked.",                                // 20
    "The disc was ejected while reading.",                          // 21
    "The end of the file was reached early.",                       // 22
    "The file was not found.",                                      // 23
    "The file's data is not wanted.",                               // 24
    "The sound's format is not supported.",                         // 25
    "A network transfer failed.",                                   // 26
    "The network resource needs authorisation.",                    // 27
    "The proxy needs authorisation.",                               // 28
    "The server reported an error.",                                // 29
    "The network request timed out.",                               // 30
    "The system could not be initialised.",                         // 31
    "The system is already initialised.",                           // 32
    "An internal error occurred in the sound kit.",                 // 33
    "An address is not valid.",                                     // 34
    "A floating point value is not a finite number.",               // 35
    "The object has been released or is no longer playing.",        // 36
    "A parameter is not valid.",                                    // 37
    "The position is outside the sound.",                           // 38
    "The speaker mode is not valid.",                               // 39
    "The sync point is not valid.",                                 // 40
    "The vectors are not valid.",                                   // 41
    "The maximum number of audible instances was reached.",         // 42
    "Not enough memory.",                                           // 43
    "The memory cannot be used in place.",                          // 44
    "Not enough sound memory.",                                     // 45
    "The operation needs a 2D sound.",                              // 46
    "The operation needs a 3D sound.",                              // 47
    "The operation needs a hardware sound.",                        // 48
    "The operation needs a software sound.",                        // 49
    "Could not connect to the network address.",                    // 50
    "A network socket failed.",                                     // 51
    "The network address is not valid.",                            // 52
    "The network operation would block.",                           // 53
    "The operation could not complete yet; try again later.",       // 54
    "The output device is in use by another program.",              // 55
    "The output buffer could not be created.",                      // 56
    "A call to the output device failed.",                          // 57
    "The output devices could not be listed.",                      // 58
    "The output device does not take this format.",                 // 59
    "The output device could not be opened.",                       // 60
    "The output device refused the output format.",                 // 61
    "The output device refused to mix in software.",                // 62
    "The output device has no free hardware voices.",               // 63
    "The plug-in failed.",                                          // 64
    "The plug-in ran out of resources.",                            // 65
    "A plug-in for this format is missing.",                        // 66
    "The plug-in's version is not supported.",                      // 67
    "Reading the hardware failed.",                                 // 68
    "The recording device failed.",                                 // 69
    "Reverb instances are not available.",                          // 70
    "The subsound is in use by another sound.",                     // 71
    "The subsound is not in this sound.",                           // 72
    "The subsound's format does not match.",                        // 73
    "The subsound has been released.",                              // 74
    "The tag was not found.",                                       // 75
    "Too many channels for this operation.",                        // 76
    "Too many sub-sounds.",                                         // 77
    "The operation is not implemented.",                            // 78
    "The system is not initialised.",                               // 79
    "The operation is not supported here.",                         // 80
    "The update was made in the wrong thread.",                     // 81
    "The version does not match.",                                  // 82
    "The event failed.",                                            // 83
    "The event's information is missing.",                          // 84
    "The event's internal error.",                                  // 85
    "The event has too many instances.",                            // 86
    "The event's media is out of date.",                            // 87
    "The event's name already exists.",                             // 88
    "The event was not found.",                                     // 89
    "The music system failed.",                                     // 90
    "The music callback was not found.",                            // 91
    "The music system is not initialised.",                         // 92
    "The music sample was not found.",                              // 93
    "The reverb's environment is not valid.",                       // 94
    "The file's block was not found.",                              // 95
};
} // namespace

// Gives a usable pointer for whatever value it is passed, as long as the table is full, so a
// caller can hand the result straight to a logging call. The text is a string literal: it lives as
// long as the program, must not be freed or written to, and is not changed by later calls. Code 0
// has a text too, so the answer does not tell success from failure; compare the result itself for
// that.
const char* FMOD_ErrorString(FMOD_RESULT result)
{
    // The range test and the index below work on a plain signed int, so a negative value cast into
    // the result type is still seen as negative, whichever integer type the compiler picked to
    // hold the enum.
    int code = static_cast<int>(result);
    // Both ends matter, since a result may come from a cast or a caller's own file callback and
    // hold a number with no slot: -1 would read before the table and 96 just past it. 95 is the
    // last index, one less than the table's size, and still passes.
    if (code < 0 || code > 95)
        return "Unknown error.";
    // Here code lies in 0 to 95. The decoder header gives 37 for a raw layout that cannot be
    // played, and 37 picks "A parameter is not valid."
    return kErrorTexts[code];
}
