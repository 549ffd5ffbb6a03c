// corva-player: the application's entry.
//   corva-player [-headless] [-frames N]
// The game's Data folder is CORVA_BUNDLE_PATH's, else the one beside the
// program. With -frames the player quits through the quit path after N
// frames.

#include "Classes/CorvaAppController.h"

int main(int argc, const char** argv)
{
    return CorvaMain(argc, argv);
}
