#pragma once

namespace Nakri
{
class Domain;
}

// A thread other than the main thread attaches before its first managed
// call; attaching twice attaches once. The main thread is attached by the
// runtime's start.
void AttachCurrentThreadToScripting(Nakri::Domain* domain);
// Nothing: a thread the bridge attached stays attached until it ends.
void DetachCurrentThreadFromScripting();
