/*
 * Runs one input through the transport layer's decoders and aborts at the first broken
 * expectation, which a fuzzer sees as a crash. The input is decoded as a frame under each listed
 * identifier and passed as a packet along a chain of plug-ins. It is then read again from its
 * start as a ping datagram, view IDs, compressed strings and packed values. Where a decoder's
 * result is not checked, the call is there only to run the decoder over the bytes.
 */
#pragma once

#include "Platform/Transport/BitStream.h"
#include "Platform/Transport/LightweightDatabaseClient.h"
#include "Platform/Transport/NatPunchthroughClient.h"
#include "Platform/Transport/NatTypeDetectionClient.h"
#include "Platform/Transport/StringCompressor.h"
#include "Platform/Transport/TransportFrames.h"
#include "Runtime/Network/Multiplayer/BitstreamPacker.h"
#include "Runtime/Network/Multiplayer/NetworkViewID.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

// Bytes from the network, as every frame the transport layer reads (under
// each frame identifier in turn), as packets the plug-ins see first, and as
// bit streams of view IDs and delta-packed values. What decodes stays within
// the bytes it came from, and the handshake and call frames encode back to
// the same bytes.
inline void ExerciseTransportFrame(const uint8_t* data, size_t size)
{
    using namespace transport;
    // One byte more than the input, for the identifier, so the frame is never empty even when the
    // input is.
    std::vector<uint8_t> frame(size + 1);
    // An empty input may come with a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (size != 0)
        std::memcpy(frame.data() + 1, data, size);
    const uint8_t ids[] = {kFrameHello,      kFrameChallenge,    kFrameAnswer,        kFrameAccept,     kFrameReject,
                           kFrameTableQuery, kFrameTableUpdate,  kFrameTableRemove,   kFrameTableReply, kFrameNatOpen,
                           kFrameNatResult,  kFrameNatTypeQuery, kFrameNatTypeResult, ID_RPC,           ID_TIMESTAMP};
    for (uint8_t id : ids)
    {
        frame[0] = id;
        const uint8_t* bytes = frame.data();
        const size_t length = frame.size();
        BitStream handshake;
        TransportGUID guid;
        ChallengeFrame challenge;
        HandshakeAnswer answer;
        // At most one of the three branches encodes, so the handshake stream stays empty when no
        // decoder accepts the frame.
        if (DecodeHello(bytes, length, guid))
            EncodeHello(handshake, guid);
        else if (DecodeChallenge(bytes, length, challenge))
            EncodeChallenge(handshake, challenge);
        else if (DecodeAnswer(bytes, length, answer))
            EncodeAnswer(handshake, answer);
        // No bytes used means that nothing was decoded. Otherwise a decoder that let trailing or
        // altered bytes pass shows up here as a different length or content.
        if (handshake.GetNumberOfBytesUsed() != 0 &&
            (handshake.GetNumberOfBytesUsed() != length || std::memcmp(handshake.GetData(), bytes, length) != 0))
            std::abort();
        uint8_t notice = 0;
        DecodeAccept(bytes, length, guid);
        DecodeReject(bytes, length, notice);
        RPCFrame call;
        if (DecodeRPC(bytes, length, call))
        {
            // The bit count is rounded up to whole bytes: 9 bits need (9 + 7) / 8 = 2. The cast
            // comes first so that the sum is made in size_t.
            if (call.bits.size() != (size_t(call.bitCount) + 7) / 8 || call.name.empty())
                std::abort();
            BitStream again;
            EncodeRPC(again, call.name, call.bits.data(), call.bitCount, call.hasTimeStamp, call.timeStamp);
            if (again.GetNumberOfBytesUsed() != length || std::memcmp(again.GetData(), bytes, length) != 0)
                std::abort();
        }
        TableQueryFrame query;
        DecodeTableQuery(bytes, length, query);
        TableUpdateFrame update;
        if (DecodeTableUpdate(bytes, length, update) && update.cells.size() > kMaximumTableCells)
            std::abort();
        TableRemoveFrame remove;
        DecodeTableRemove(bytes, length, remove);
        DataTable table;
        // However many rows a reply claims, it may not yield more of them than the frame has
        // bytes.
        if (DecodeTableReply(bytes, length, notice, table) && table.rows.size() > length)
            std::abort();
        DecodeNatOpen(bytes, length, guid);
        NatResultFrame result;
        DecodeNatResult(bytes, length, result);
        DecodeNatTypeQuery(bytes, length);
        DecodeNatTypeResult(bytes, length, notice);

        // The plug-ins turn their frames into notices (or 26).
        LightweightDatabaseClient database;
        NatPunchthroughClient punch;
        NatTypeDetectionClient natType;
        TransportPlugin* plugins[] = {&database, &punch, &natType};
        Packet* packet = AllocatePacket(bytes, length, UNASSIGNED_SYSTEM_ADDRESS, UNASSIGNED_TRANSPORT_GUID);
        // Each plug-in gets what the one before it handed on, so a notice made by the first also
        // passes through the other two.
        for (TransportPlugin* plugin : plugins)
        {
            Packet* handedOn = plugin->OnReceive(packet);
            // A plug-in that answers with another packet leaves the one it was given to this loop.
            // Freeing it here keeps exactly one packet owned, which is freed after the reply is
            // read.
            if (handedOn != packet)
                FreePacket(packet);
            packet = handedOn;
        }
        DataTable replyTable;
        LightweightDatabaseClient::ReadQueryReply(*packet, replyTable);
        FreePacket(packet);
    }
    TransportTime time = 0;
    DecodePingDatagram(data, size, time);

    // View IDs until the stream gives out; each read takes 16 or 32 bits.
    BitStream views(data, size);
    NetworkViewID view;
    // The unread count is taken again after each round, so that the body measures one read alone.
    // Every accepted read uses at least 16 bits, so four bytes hold at most two IDs.
    for (size_t before = views.GetNumberOfUnreadBits(); view.Read(views); before = views.GetNumberOfUnreadBits())
    {
        const size_t taken = before - views.GetNumberOfUnreadBits();
        if ((taken != 16 && taken != 32) || view.WireBitCount() == 0)
            std::abort();
    }
    BitStream strings(data, size);
    std::string text;
    while (StringCompressor::DecodeString(text, strings))
        if (text.size() > StringCompressor::kMaximumLength)
            std::abort();

    // Packed values: the first bytes as the previous state, the rest as the
    // stream, read with and without delta.
    const size_t split = size == 0 ? 0 : data[0] % (size + 1);
    // The split is at most the input size: with 10 bytes and a first byte of 25, 25 % 11 = 3 gives
    // three bytes of state and seven of stream.
    for (int delta = 0; delta < 2; ++delta)
    {
        BitStream stream(data + split, size - split);
        dynamic_array<uint8_t> next(kMemNetwork);
        BitstreamPacker packer(stream, data, int32_t(split), delta ? &next : nullptr, true);
        bool flag = false;
        uint8_t byte = 0;
        int32_t number = 0;
        float scalar = 0;
        NetworkViewID id;
        Vector3f position;
        Quaternionf rotation;
        char block[9] = {0};
        // Four rounds bound the work on long inputs, and the loop ends sooner once the packer
        // reports an error.
        for (int round = 0; round < 4 && packer.m_NoErrors; ++round)
        {
            packer.Serialize(flag);
            packer.Serialize(byte);
            packer.Serialize(number);
            packer.Serialize(scalar, 0.001f);
            packer.Serialize(id);
            packer.Serialize(position, 0.00001f);
            packer.Serialize(rotation, 0.0001f);
            packer.Serialize(block, 9);
        }
    }
}
