// corva-player: the application's entry; `corva-player --help` lists its
// switches. The game's Data folder is CORVA_BUNDLE_PATH's, else the one
// beside the program.

#include "Classes/PlayerEntry/PlayerHarness.h"

#if defined(__SANITIZE_ADDRESS__)
// In the sanitized build (the play tests run it): the runtime's watch over
// __tls_get_addr stays off, as in the test programs (tests/TestMain.cpp):
// GCC 12's can take a GL thread's dynamic TLS block for an old glibc's and
// crash the leak checker's tracer at exit.
extern "C" const char* __asan_default_options()
{
    return "intercept_tls_get_addr=0";
}
#endif

int main(int argc, const char** argv)
{
    return player::PlayerMain(argc, argv);
}
