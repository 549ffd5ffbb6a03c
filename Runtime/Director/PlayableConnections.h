#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"

#include <cstdint>

class Playable;
class PlayableGraph;

// Both halves of a connection, made and broken together: the source's
// output port names the destination, one of the destination's input ports
// names the source. Main thread only.

// Breaks one input: the destination's port, and the source's first output
// port whatever it names. Nothing for a null destination; a port outside
// the inputs is reported.
void Disconnect(Playable* destination, int32_t port);
void DisconnectAllInputs(Playable& playable);
void DisconnectAllOutputs(Playable& playable);

// Source (or null) into destination (a playable, the graph-output marker or
// null); -1 for the source port is port 0, for the destination port a new
// input. Raises InvalidOperationException for a thread-unsafe source of a
// graph that plays on jobs; refuses a connection that would close a cycle.
bool Connect(Playable* source, Playable* destination, int32_t sourcePort, int32_t destinationPort);

// Before the playables are freed (gone is sorted by address): every port of
// the graph's playables that still names one of them, as a destination on an
// output port or as a source on an input port, becomes empty, so that no
// later walk or disconnection follows it into freed memory. Addresses are
// only compared, never followed.
void ForgetDestinations(PlayableGraph& graph, dynamic_array<Playable*>& gone);
