/*
 * Keeps the graph of DSP units and implements the public DSP, DSPConnection, ChannelGroup and
 * Reverb calls on top of it. Sound runs from a unit's inputs to its outputs, and each connection
 * is listed at both of its ends. A voice or group has a unit of its own and a head, the last unit
 * of its effect chain; the head is what feeds the group above. Public methods treat `this` as a
 * handle: most run KIT_ENTRY, then take the kit lock and look the object up. The helpers take no
 * lock themselves and rely on the caller holding it.
 */
#include "Platform/SoundKit/KitObjects.h"

#include <algorithm>
#include <cstring>

namespace soundkit
{
namespace
{
void EraseConnection(KitVector<ConnectionImpl*>& list, ConnectionImpl* connection)
{
    list.erase(std::remove(list.begin(), list.end(), connection), list.end());
}

// Whether `target` is `dsp` or feeds it, directly or through other units.
bool Feeds(const DSPImpl* target, const DSPImpl* dsp)
{
    if (target == dsp)
        return true;
    for (const ConnectionImpl* connection : dsp->inputs)
        if (Feeds(target, connection->input))
            return true;
    return false;
}

// These units belong to a voice, a group or the system, so the public calls that release, remove
// or move a unit refuse them.
bool IsOwnUnit(const DSPImpl& dsp)
{
    return dsp.role == UnitRole::Channel || dsp.role == UnitRole::Group || dsp.role == UnitRole::Output ||
           dsp.role == UnitRole::Reverb;
}

} // namespace

// Takes a unit out of the graph, joining each of its inputs to each of its outputs.
void RemoveFromGraph(DSPImpl& dsp)
{
    // Read now, because DisconnectAll below frees the connections that lead to it.
    DSPImpl* firstInput = dsp.inputs.empty() ? nullptr : dsp.inputs.front()->input;
    KitVector<ConnectionImpl*> inputs = dsp.inputs;
    KitVector<ConnectionImpl*> outputs = dsp.outputs;
    // Two inputs and three outputs give six new connections. Each takes the outgoing mix: an
    // incoming 0.8 and an outgoing 0.5 make 0.5. This has to come before DisconnectAll, which
    // deletes the connections being read.
    for (ConnectionImpl* in : inputs)
        for (ConnectionImpl* out : outputs)
            Connect(*in->input, *out->output, out->mix);
    DisconnectAll(dsp, true, true);
    // A removed head must hand its place on, or the voice or group would keep pointing at a unit
    // outside its chain.
    if (dsp.headOfVoice != nullptr || dsp.headOfGroup != nullptr)
    {
        VoiceImpl* voice = dsp.headOfVoice;
        GroupImpl* group = dsp.headOfGroup;
        SetHeadOwner(&dsp, nullptr, nullptr);
        // The first input is the unit that was the head before this one was inserted, as
        // InsertAboveHead links it to a unit with no other inputs. With no input left, the owner
        // falls back to its own unit.
        DSPImpl* newHead = firstInput != nullptr ? firstInput : (voice != nullptr ? voice->unit : group->unit);
        if (voice != nullptr)
            voice->head = newHead;
        else
            group->head = newHead;
        SetHeadOwner(newHead, voice, group);
    }
}

// Links two units without testing for a cycle; addInput and addDSP call Feeds first for that. A
// second call with the same pair makes a second, parallel connection. Returns null when there is
// no memory, with both units unchanged.
ConnectionImpl* Connect(DSPImpl& input, DSPImpl& output, float mix)
{
    ConnectionImpl* connection = KitNew<ConnectionImpl>();
    if (connection == nullptr)
        return nullptr;
    connection->input = &input;
    connection->output = &output;
    connection->mix = mix;
    connection->handle = static_cast<FMOD::DSPConnection*>(RegisterHandle(Kind::Connection, connection));
    // Appending keeps inputs in the order they were made, which RemoveFromGraph depends on when it
    // picks the first one as the new head.
    input.outputs.push_back(connection);
    output.inputs.push_back(connection);
    return connection;
}

// Deletes the connection, so pointers to it held in copied lists are dead afterwards. Both ends
// let go first, and the handle stops resolving before the memory is freed.
void Disconnect(ConnectionImpl* connection)
{
    EraseConnection(connection->input->outputs, connection);
    EraseConnection(connection->output->inputs, connection);
    UnregisterHandle(connection->handle);
    KitDelete(connection);
}

void DisconnectAll(DSPImpl& dsp, bool inputs, bool outputs)
{
    if (inputs)
        while (!dsp.inputs.empty())
            Disconnect(dsp.inputs.back());
    if (outputs)
        while (!dsp.outputs.empty())
            Disconnect(dsp.outputs.back());
}

// Returns a unit that is neither connected nor entered in system.dsps, or null when there is no
// memory.
DSPImpl* CreateUnit(SystemImpl& system, UnitRole role)
{
    DSPImpl* dsp = KitNew<DSPImpl>();
    if (dsp == nullptr)
        return nullptr;
    dsp->system = &system;
    dsp->role = role;
    dsp->handle = static_cast<FMOD::DSP*>(RegisterHandle(Kind::DSP, dsp));
    // Plugin callbacks receive the state, and through it the public handle rather than the
    // internal object.
    dsp->state.instance = dsp->handle;
    // Roles other than Channel and Group share the name Mixer.
    const char* name = role == UnitRole::Channel ? "Channel" : role == UnitRole::Group ? "ChannelGroup" : "Mixer";
    std::strncpy(dsp->description.name, name, sizeof(dsp->description.name) - 1);
    return dsp;
}

// For units whose owner is going away too: unlike DestroyDSP it joins no neighbours, passes on no
// head, calls no release callback and leaves system.dsps alone.
void DestroyUnit(DSPImpl* dsp)
{
    if (dsp == nullptr)
        return;
    DisconnectAll(*dsp, true, true);
    UnregisterHandle(dsp->handle);
    KitDelete(dsp);
}

// Sets the unit's back pointers only. The owner's own head field has to be changed alongside, as
// RemoveFromGraph and InsertAboveHead do, so that the two agree.
void SetHeadOwner(DSPImpl* dsp, VoiceImpl* voice, GroupImpl* group)
{
    if (dsp == nullptr)
        return;
    dsp->headOfVoice = voice;
    dsp->headOfGroup = group;
}

// Puts a unit at the end of a voice's or group's chain: unit -> parent becomes unit -> dsp ->
// parent. `head` refers to the owner's field and is updated here. The new unit should be out of
// the graph already; addDSP sees to that with RemoveFromGraph.
ConnectionImpl* InsertAboveHead(DSPImpl*& head, DSPImpl& dsp)
{
    VoiceImpl* voice = head->headOfVoice;
    GroupImpl* group = head->headOfGroup;
    // What the head fed now comes from the new unit.
    KitVector<ConnectionImpl*> outputs = head->outputs;
    // The existing connections are moved, not remade, so their handles and mixes survive. The loop
    // runs over a copy because the head's list shrinks on each pass.
    for (ConnectionImpl* connection : outputs)
    {
        EraseConnection(head->outputs, connection);
        connection->input = &dsp;
        dsp.outputs.push_back(connection);
    }
    // Must follow the move above; made earlier, this connection would be among those moved and
    // would turn dsp into its own input.
    ConnectionImpl* connection = Connect(*head, dsp, 1.0f);
    // Has to happen while `head` still names the old unit; after the assignment below it would
    // clear the new one.
    SetHeadOwner(head, nullptr, nullptr);
    head = &dsp;
    SetHeadOwner(&dsp, voice, group);
    return connection;
}

// Works from the voice's head, so effects inserted on the voice move with it. All the head's
// outputs are cut first, or the voice would still be heard through its former group.
void AttachVoiceToGroup(VoiceImpl& voice, GroupImpl& group)
{
    DetachVoice(voice);
    DisconnectAll(*voice.head, false, true);
    Connect(*voice.head, *group.unit, 1.0f);
    voice.group = &group;
    group.voices.push_back(&voice);
}

// Ends the membership only; the head's connection to the group's unit stays, and callers cut it
// separately. A voice without a group is left as it is.
void DetachVoice(VoiceImpl& voice)
{
    if (voice.group != nullptr)
    {
        KitVector<VoiceImpl*>& list = voice.group->voices;
        list.erase(std::remove(list.begin(), list.end(), &voice), list.end());
    }
    voice.group = nullptr;
}

void DestroyDSP(DSPImpl* dsp)
{
    if (dsp == nullptr)
        return;
    // First, while the unit's connections are still there to join its neighbours and pass on a
    // head.
    RemoveFromGraph(*dsp);
    // Voices playing this generator go quiet.
    for (VoiceImpl* voice : dsp->system->voices)
        if (voice->generator == dsp)
        {
            voice->generator = nullptr;
            voice->ended = true;
        }
    // Runs after the unit has left the graph but before its handle and memory go, so the callback
    // still gets a valid state. The kit lock is recursive, so the callback may call the kit again
    // from this thread.
    if (dsp->role == UnitRole::User && dsp->description.release != nullptr)
        dsp->description.release(&dsp->state);
    KitVector<DSPImpl*>& list = dsp->system->dsps;
    list.erase(std::remove(list.begin(), list.end(), dsp), list.end());
    UnregisterHandle(dsp->handle);
    KitDelete(dsp);
}

// Dissolves a group without ending what plays in it. When the group is the master itself there is
// nowhere to move things, so its voices and child groups are left unconnected and without a
// parent.
void DestroyGroup(GroupImpl* group)
{
    SystemImpl& system = *group->system;
    GroupImpl* master = system.master == group ? nullptr : system.master;
    // Its channels and groups move to the master group.
    KitVector<VoiceImpl*> voices = group->voices;
    // Runs over a copy, since both branches take the voice out of group->voices.
    for (VoiceImpl* voice : voices)
    {
        if (master != nullptr)
            AttachVoiceToGroup(*voice, *master);
        else
        {
            DetachVoice(*voice);
            DisconnectAll(*voice->head, false, true);
        }
    }
    KitVector<GroupImpl*> children = group->children;
    for (GroupImpl* child : children)
    {
        // The child's head is cut, not its unit, so the child keeps its own effects when it moves.
        DisconnectAll(*child->head, false, true);
        child->parent = nullptr;
        if (master != nullptr)
        {
            Connect(*child->head, *master->unit, 1.0f);
            child->parent = master;
            master->children.push_back(child);
        }
    }
    if (group->parent != nullptr)
    {
        KitVector<GroupImpl*>& siblings = group->parent->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), group), siblings.end());
    }
    // Its effect units stay alive, out of the graph.
    while (group->head != group->unit)
        RemoveFromGraph(*group->head);
    // The loop above has brought the head back to this unit, so no effect is still linked to it as
    // part of the chain when it is deleted.
    DestroyUnit(group->unit);
    KitVector<GroupImpl*>& list = system.groups;
    list.erase(std::remove(list.begin(), list.end(), group), list.end());
    UnregisterHandle(group->handle);
    KitDelete(group);
}

// Opens a public method: declares a guard that holds the kit lock until the method returns, and
// the object behind `this`. The method's `this` is a handle value and must not be used to reach
// members directly. A stale handle, or one of another kind, ends the method with
// FMOD_ERR_INVALID_HANDLE.
#define KIT_DSP(dsp)                                                                                                   \
    KitGuard guard(KitLock());                                                                                         \
    DSPImpl* dsp = Lookup<DSPImpl>(this, Kind::DSP);                                                                   \
    if (dsp == nullptr)                                                                                                \
    return FMOD_ERR_INVALID_HANDLE

#define KIT_GROUP(group)                                                                                               \
    KitGuard guard(KitLock());                                                                                         \
    GroupImpl* group = Lookup<GroupImpl>(this, Kind::Group);                                                           \
    if (group == nullptr)                                                                                              \
    return FMOD_ERR_INVALID_HANDLE
} // namespace soundkit

using namespace soundkit;

namespace FMOD
{
FMOD_RESULT DSP::release()
{
    // Comes before the lock and the lookup, so an injected result is returned even for a dead
    // handle, with nothing changed.
    KIT_ENTRY("DSP::release");
    KIT_DSP(dsp);
    if (IsOwnUnit(*dsp))
        return FMOD_ERR_INVALID_PARAM;
    DestroyDSP(dsp);
    return FMOD_OK;
}

FMOD_RESULT DSP::getSystemObject(System** system)
{
    if (system == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    DSPImpl* dsp = Lookup<DSPImpl>(this, Kind::DSP);
    if (dsp == nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    *system = dsp->system->handle;
    return FMOD_OK;
}

FMOD_RESULT DSP::addInput(DSP* target, DSPConnection** connection)
{
    KIT_ENTRY("DSP::addInput");
    KIT_DSP(dsp);
    DSPImpl* input = Lookup<DSPImpl>(target, Kind::DSP);
    if (input == nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    // Refuses a unit as its own input as well as a longer loop: if this unit already feeds the
    // target, taking the target as input would close a circle and Feeds would not end.
    if (Feeds(dsp, input))
        return FMOD_ERR_DSP_CONNECTION;
    ConnectionImpl* made = Connect(*input, *dsp, 1.0f);
    if (made == nullptr)
        return FMOD_ERR_MEMORY;
    if (connection != nullptr)
        *connection = made->handle;
    return FMOD_OK;
}

// Cuts the links between the two units in both directions, parallel ones included. Finding none
// still gives FMOD_OK.
FMOD_RESULT DSP::disconnectFrom(DSP* target)
{
    KIT_ENTRY("DSP::disconnectFrom");
    KIT_DSP(dsp);
    DSPImpl* other = Lookup<DSPImpl>(target, Kind::DSP);
    if (other == nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    // Both lists are copied first, because Disconnect edits them while the loop runs.
    KitVector<ConnectionImpl*> all = dsp->inputs;
    all.insert(all.end(), dsp->outputs.begin(), dsp->outputs.end());
    for (ConnectionImpl* connection : all)
        if (connection->input == other || connection->output == other)
            Disconnect(connection);
    return FMOD_OK;
}

// Unlike remove, this does not join the inputs to the outputs or pass on a head, and it accepts
// units of any role.
FMOD_RESULT DSP::disconnectAll(bool inputs, bool outputs)
{
    KIT_ENTRY("DSP::disconnectAll");
    KIT_DSP(dsp);
    soundkit::DisconnectAll(*dsp, inputs, outputs);
    return FMOD_OK;
}

FMOD_RESULT DSP::remove()
{
    KIT_ENTRY("DSP::remove");
    KIT_DSP(dsp);
    if (IsOwnUnit(*dsp))
        return FMOD_ERR_INVALID_PARAM;
    // The unit stays alive with its handle, parameters and user data, and can be connected again.
    RemoveFromGraph(*dsp);
    return FMOD_OK;
}

// Counts connections, not units: the same input added twice counts as two.
FMOD_RESULT DSP::getNumInputs(int* numinputs)
{
    KIT_ENTRY("DSP::getNumInputs");
    if (numinputs == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    KIT_DSP(dsp);
    *numinputs = static_cast<int>(dsp->inputs.size());
    return FMOD_OK;
}

FMOD_RESULT DSP::getNumOutputs(int* numoutputs)
{
    KIT_ENTRY("DSP::getNumOutputs");
    if (numoutputs == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    KIT_DSP(dsp);
    *numoutputs = static_cast<int>(dsp->outputs.size());
    return FMOD_OK;
}

// Either result pointer may be null. Positions follow the order of the list, so they shift when an
// earlier connection is cut.
FMOD_RESULT DSP::getInput(int index, DSP** input, DSPConnection** inputconnection)
{
    KIT_ENTRY("DSP::getInput");
    KIT_DSP(dsp);
    if (index < 0 || index >= static_cast<int>(dsp->inputs.size()))
        return FMOD_ERR_INVALID_PARAM;
    ConnectionImpl* connection = dsp->inputs[index];
    if (input != nullptr)
        *input = connection->input->handle;
    if (inputconnection != nullptr)
        *inputconnection = connection->handle;
    return FMOD_OK;
}

FMOD_RESULT DSP::getOutput(int index, DSP** output, DSPConnection** outputconnection)
{
    KIT_ENTRY("DSP::getOutput");
    KIT_DSP(dsp);
    if (index < 0 || index >= static_cast<int>(dsp->outputs.size()))
        return FMOD_ERR_INVALID_PARAM;
    ConnectionImpl* connection = dsp->outputs[index];
    if (output != nullptr)
        *output = connection->output->handle;
    if (outputconnection != nullptr)
        *outputconnection = connection->handle;
    return FMOD_OK;
}

FMOD_RESULT DSP::setActive(bool active)
{
    KIT_ENTRY("DSP::setActive");
    KIT_DSP(dsp);
    dsp->active = active;
    return FMOD_OK;
}

FMOD_RESULT DSP::getActive(bool* active)
{
    KIT_ENTRY("DSP::getActive");
    if (active == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    KIT_DSP(dsp);
    *active = dsp->active;
    return FMOD_OK;
}

FMOD_RESULT DSP::setBypass(bool bypass)
{
    KIT_ENTRY("DSP::setBypass");
    KIT_DSP(dsp);
    dsp->bypass = bypass;
    return FMOD_OK;
}

FMOD_RESULT DSP::getBypass(bool* bypass)
{
    KIT_ENTRY("DSP::getBypass");
    if (bypass == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    KIT_DSP(dsp);
    *bypass = dsp->bypass;
    return FMOD_OK;
}

FMOD_RESULT DSP::setParameter(int index, float value)
{
    KIT_ENTRY("DSP::setParameter");
    KIT_DSP(dsp);
    // A unit described with no parameters refuses each index here.
    if (index < 0 || index >= dsp->description.numparameters)
        return FMOD_ERR_INVALID_PARAM;
    // Checked before the clamp, because NaN fails both comparisons there and would be stored
    // unchanged.
    if (!IsFinite(value))
        return FMOD_ERR_INVALID_FLOAT;
    if (dsp->description.paramdesc != nullptr)
    {
        const FMOD_DSP_PARAMETERDESC& desc = dsp->description.paramdesc[index];
        // With a range of 0 to 1, 1.5 becomes 1 and -0.2 becomes 0. Without descriptions the value
        // is kept as given.
        value = value < desc.min ? desc.min : (value > desc.max ? desc.max : value);
    }
    dsp->parameters[index] = value;
    // The callback gets the clamped value, already stored, and its result becomes the result of
    // the call. It runs with the kit lock held.
    if (dsp->description.setparameter != nullptr)
        return dsp->description.setparameter(&dsp->state, index, value);
    return FMOD_OK;
}

FMOD_RESULT DSP::getParameter(int index, float* value, char* valuestr, int valuestrlen)
{
    KIT_ENTRY("DSP::getParameter");
    KIT_DSP(dsp);
    if (index < 0 || index >= dsp->description.numparameters)
        return FMOD_ERR_INVALID_PARAM;
    // A unit with its own getter answers instead of the stored value. It writes to local
    // variables, so the caller may leave out either result.
    if (dsp->description.getparameter != nullptr)
    {
        float got = 0.0f;
        // The getter must keep its text and terminator within these 32 bytes.
        char text[32] = {};
        FMOD_RESULT result = dsp->description.getparameter(&dsp->state, index, &got, text);
        if (value != nullptr)
            *value = got;
        if (valuestr != nullptr && valuestrlen > 0)
        {
            // Cuts the text to fit and always ends it: a length of 8 leaves at most 7 characters.
            // A length of zero or less writes nothing.
            std::strncpy(valuestr, text, static_cast<size_t>(valuestrlen) - 1);
            valuestr[valuestrlen - 1] = '\0';
        }
        return result;
    }
    if (value != nullptr)
        *value = dsp->parameters[index];
    if (valuestr != nullptr && valuestrlen > 0)
        valuestr[0] = '\0';
    return FMOD_OK;
}

// Each result pointer may be null. The whole name field is copied whatever the name's length, so
// `name` must have room for the full size of description.name.
FMOD_RESULT DSP::getInfo(char* name, unsigned int* version, int* channels, int* configwidth, int* configheight)
{
    KIT_ENTRY("DSP::getInfo");
    KIT_DSP(dsp);
    if (name != nullptr)
    {
        std::memcpy(name, dsp->description.name, sizeof(dsp->description.name));
        name[sizeof(dsp->description.name) - 1] = '\0';
    }
    if (version != nullptr)
        *version = dsp->description.version;
    if (channels != nullptr)
        *channels = dsp->description.channels;
    if (configwidth != nullptr)
        *configwidth = dsp->description.configwidth;
    if (configheight != nullptr)
        *configheight = dsp->description.configheight;
    return FMOD_OK;
}

FMOD_RESULT DSP::getType(FMOD_DSP_TYPE* type)
{
    if (type == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    // Units of any role but Mixer report as unknown, user plugins included.
    KIT_DSP(dsp);
    *type = dsp->role == UnitRole::Mixer ? FMOD_DSP_TYPE_MIXER : FMOD_DSP_TYPE_UNKNOWN;
    return FMOD_OK;
}

FMOD_RESULT DSP::setUserData(void* userdata)
{
    KIT_ENTRY("DSP::setUserData");
    DSPImpl* dsp = Lookup<DSPImpl>(this, Kind::DSP);
    if (dsp == nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    // The release store pairs with the acquire load in getUserData, so a thread that reads the
    // pointer also sees what was written behind it before this call. Neither method takes the kit
    // lock.
    dsp->userData.store(userdata, std::memory_order_release);
    return FMOD_OK;
}

FMOD_RESULT DSP::getUserData(void** userdata)
{
    if (userdata == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    DSPImpl* dsp = Lookup<DSPImpl>(this, Kind::DSP);
    if (dsp == nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    *userdata = dsp->userData.load(std::memory_order_acquire);
    return FMOD_OK;
}

// The same opening for connections. A connection's handle dies when the link is cut, including
// when a unit at one end is removed or released, but it survives an effect being inserted above a
// head.
#define KIT_CONNECTION(connection)                                                                                     \
    KitGuard guard(KitLock());                                                                                         \
    ConnectionImpl* connection = Lookup<ConnectionImpl>(this, Kind::Connection);                                       \
    if (connection == nullptr)                                                                                         \
    return FMOD_ERR_INVALID_HANDLE

FMOD_RESULT DSPConnection::getInput(DSP** input)
{
    if (input == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    KIT_CONNECTION(connection);
    *input = connection->input->handle;
    return FMOD_OK;
}

FMOD_RESULT DSPConnection::getOutput(DSP** output)
{
    if (output == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    KIT_CONNECTION(connection);
    *output = connection->output->handle;
    return FMOD_OK;
}

FMOD_RESULT DSPConnection::setMix(float volume)
{
    KIT_ENTRY("DSPConnection::setMix");
    KIT_CONNECTION(connection);
    // Only NaN and infinities are refused; negative mixes and those above 1 are kept as given.
    if (!IsFinite(volume))
        return FMOD_ERR_INVALID_FLOAT;
    connection->mix = volume;
    return FMOD_OK;
}

FMOD_RESULT DSPConnection::getMix(float* volume)
{
    if (volume == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    KIT_CONNECTION(connection);
    *volume = connection->mix;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::release()
{
    KIT_ENTRY("ChannelGroup::release");
    KIT_GROUP(group);
    // The master stays, because DestroyGroup moves the contents of other groups into it.
    if (group == group->system->master)
        return FMOD_ERR_INVALID_PARAM;
    DestroyGroup(group);
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getSystemObject(System** system)
{
    if (system == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    KIT_GROUP(group);
    *system = group->system->handle;
    return FMOD_OK;
}

// Moves a group, with its effects and contents, under this one. Adding a group to the parent it
// already has puts it last among the children.
FMOD_RESULT ChannelGroup::addGroup(ChannelGroup* child)
{
    KIT_ENTRY("ChannelGroup::addGroup");
    KIT_GROUP(group);
    GroupImpl* other = Lookup<GroupImpl>(child, Kind::Group);
    if (other == nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    if (other == group->system->master || other->system != group->system)
        return FMOD_ERR_INVALID_PARAM;
    // Walks from this group up to the top and refuses the child if it is met on the way. With
    // outer holding middle and middle holding inner, adding outer to inner finds outer on the
    // third step; adding a group to itself is refused on the first.
    for (GroupImpl* up = group; up != nullptr; up = up->parent)
        if (up == other)
            return FMOD_ERR_INVALID_PARAM;
    if (other->parent != nullptr)
    {
        KitVector<GroupImpl*>& siblings = other->parent->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), other), siblings.end());
    }
    // The child's old route is cut before the new one is made, or it would be heard through both
    // parents. It joins this group's unit, the start of the chain, so this group's effects apply
    // to it.
    soundkit::DisconnectAll(*other->head, false, true);
    Connect(*other->head, *group->unit, 1.0f);
    other->parent = group;
    group->children.push_back(other);
    return FMOD_OK;
}

// A group without a parent gives null with FMOD_OK.
FMOD_RESULT ChannelGroup::getParentGroup(ChannelGroup** parent)
{
    KIT_ENTRY("ChannelGroup::getParentGroup");
    if (parent == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    KIT_GROUP(group);
    *parent = group->parent != nullptr ? group->parent->handle : nullptr;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getNumGroups(int* numgroups)
{
    KIT_ENTRY("ChannelGroup::getNumGroups");
    if (numgroups == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    KIT_GROUP(group);
    *numgroups = static_cast<int>(group->children.size());
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getGroup(int index, ChannelGroup** child)
{
    KIT_ENTRY("ChannelGroup::getGroup");
    if (child == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    KIT_GROUP(group);
    if (index < 0 || index >= static_cast<int>(group->children.size()))
        return FMOD_ERR_INVALID_PARAM;
    *child = group->children[index]->handle;
    return FMOD_OK;
}

// Counts the channels attached to this group directly, not those in its child groups.
FMOD_RESULT ChannelGroup::getNumChannels(int* numchannels)
{
    KIT_ENTRY("ChannelGroup::getNumChannels");
    if (numchannels == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    KIT_GROUP(group);
    *numchannels = static_cast<int>(group->voices.size());
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getChannel(int index, Channel** channel)
{
    KIT_ENTRY("ChannelGroup::getChannel");
    if (channel == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    KIT_GROUP(group);
    if (index < 0 || index >= static_cast<int>(group->voices.size()))
        return FMOD_ERR_INVALID_PARAM;
    *channel = group->voices[index]->handle;
    return FMOD_OK;
}

// Adds the unit as the last effect: after two calls the order is group unit, first effect, second
// effect, parent. A unit in use elsewhere is taken out of that place first.
FMOD_RESULT ChannelGroup::addDSP(DSP* dsp, DSPConnection** connection)
{
    KIT_ENTRY("ChannelGroup::addDSP");
    KIT_GROUP(group);
    DSPImpl* unit = Lookup<DSPImpl>(dsp, Kind::DSP);
    if (unit == nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    // Also refuses a unit already in this group's chain, since it is the head or feeds it. Tested
    // before anything moves, so a refused call leaves the graph as it was.
    if (IsOwnUnit(*unit) || Feeds(unit, group->head))
        return FMOD_ERR_DSP_CONNECTION;
    RemoveFromGraph(*unit);
    ConnectionImpl* made = InsertAboveHead(group->head, *unit);
    if (connection != nullptr)
        *connection = made != nullptr ? made->handle : nullptr;
    return FMOD_OK;
}

// Gives the effect added last, or the group's own unit when there are none.
FMOD_RESULT ChannelGroup::getDSPHead(DSP** dsp)
{
    KIT_ENTRY("ChannelGroup::getDSPHead");
    if (dsp == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    KIT_GROUP(group);
    *dsp = group->head->handle;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::setVolume(float volume)
{
    KIT_ENTRY("ChannelGroup::setVolume");
    KIT_GROUP(group);
    if (!IsFinite(volume))
        return FMOD_ERR_INVALID_FLOAT;
    // Negative values become 0 and there is no upper limit: -0.5 is stored as 0, 2 stays 2. Pitch
    // and audibility below follow the same rule.
    group->volume = volume < 0.0f ? 0.0f : volume;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getVolume(float* volume)
{
    if (volume == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    KIT_GROUP(group);
    *volume = group->volume;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::setPitch(float pitch)
{
    KIT_ENTRY("ChannelGroup::setPitch");
    KIT_GROUP(group);
    if (!IsFinite(pitch))
        return FMOD_ERR_INVALID_FLOAT;
    group->pitch = pitch < 0.0f ? 0.0f : pitch;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getPitch(float* pitch)
{
    if (pitch == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    KIT_GROUP(group);
    *pitch = group->pitch;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::setMute(bool mute)
{
    KIT_ENTRY("ChannelGroup::setMute");
    KIT_GROUP(group);
    group->mute = mute;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getMute(bool* mute)
{
    if (mute == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    KIT_GROUP(group);
    *mute = group->mute;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::setAudibilityFactor(float factor)
{
    KIT_ENTRY("ChannelGroup::setAudibilityFactor");
    KIT_GROUP(group);
    if (!IsFinite(factor))
        return FMOD_ERR_INVALID_FLOAT;
    group->audibility = factor < 0.0f ? 0.0f : factor;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::setUserData(void* userdata)
{
    KIT_ENTRY("ChannelGroup::setUserData");
    KIT_GROUP(group);
    // A plain pointer guarded by the kit lock, unlike the atomic one of a DSP unit.
    group->userData = userdata;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getUserData(void** userdata)
{
    KIT_ENTRY("ChannelGroup::getUserData");
    if (userdata == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    KIT_GROUP(group);
    *userdata = group->userData;
    return FMOD_OK;
}

#define KIT_REVERB(reverb)                                                                                             \
    KitGuard guard(KitLock());                                                                                         \
    ReverbImpl* reverb = Lookup<ReverbImpl>(this, Kind::Reverb);                                                       \
    if (reverb == nullptr)                                                                                             \
    return FMOD_ERR_INVALID_HANDLE

FMOD_RESULT Reverb::release()
{
    KIT_ENTRY("Reverb::release");
    KIT_REVERB(reverb);
    // The system's list holds plain pointers, so the reverb leaves it before being deleted.
    KitVector<ReverbImpl*>& list = reverb->system->reverbs;
    list.erase(std::remove(list.begin(), list.end(), reverb), list.end());
    UnregisterHandle(reverb->handle);
    KitDelete(reverb);
    return FMOD_OK;
}

// A null position keeps the earlier one, while both distances are replaced on each successful
// call. All the numbers are checked before the first is stored, so a refused call changes nothing.
FMOD_RESULT Reverb::set3DAttributes(const FMOD_VECTOR* position, float mindistance, float maxdistance)
{
    KIT_ENTRY("Reverb::set3DAttributes");
    KIT_REVERB(reverb);
    if ((position != nullptr && !IsFinite(*position)) || !IsFinite(mindistance) || !IsFinite(maxdistance))
        return FMOD_ERR_INVALID_FLOAT;
    if (position != nullptr)
        reverb->position = *position;
    reverb->minDistance = mindistance;
    reverb->maxDistance = maxdistance;
    return FMOD_OK;
}

FMOD_RESULT Reverb::get3DAttributes(FMOD_VECTOR* position, float* mindistance, float* maxdistance)
{
    KIT_REVERB(reverb);
    if (position != nullptr)
        *position = reverb->position;
    if (mindistance != nullptr)
        *mindistance = reverb->minDistance;
    if (maxdistance != nullptr)
        *maxdistance = reverb->maxDistance;
    return FMOD_OK;
}

FMOD_RESULT Reverb::setProperties(const FMOD_REVERB_PROPERTIES* properties)
{
    KIT_ENTRY("Reverb::setProperties");
    if (properties == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    KIT_REVERB(reverb);
    // Stored by value and without range checks; getProperties hands back the same values.
    reverb->properties = *properties;
    return FMOD_OK;
}

FMOD_RESULT Reverb::getProperties(FMOD_REVERB_PROPERTIES* properties)
{
    if (properties == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    KIT_REVERB(reverb);
    *properties = reverb->properties;
    return FMOD_OK;
}

FMOD_RESULT Reverb::setActive(bool active)
{
    KIT_ENTRY("Reverb::setActive");
    KIT_REVERB(reverb);
    reverb->active = active;
    return FMOD_OK;
}

FMOD_RESULT Reverb::getActive(bool* active)
{
    if (active == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    KIT_REVERB(reverb);
    *active = reverb->active;
    return FMOD_OK;
}
} // namespace FMOD
