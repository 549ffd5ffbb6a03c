// corva-player: the application's entry; `corva-player --help` lists its
// switches. The game's Data folder is CORVA_BUNDLE_PATH's, else the one
// beside the program.

#include "Classes/PlayerEntry/PlayerHarness.h"

int main(int argc, const char** argv)
{
    return player::PlayerMain(argc, argv);
}
