/*
 * Checks the wire frames' encoders and decoders without a network. A table pairs an encoder,
 * filled with known values, with a decoder that can compare them; one test walks it and gives the
 * decoder intact, shortened, lengthened and relabelled bytes. Further tests feed hand-written
 * frames with bad counts, types and notices, and cover the ping datagram and the bit-packed
 * address, which the table leaves out. The two halves of a row agree through literals alone, so a
 * value changed in one has to change in the other.
 */
#include "Platform/Transport/TransportFrames.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace TransportTests
{
namespace
{
using namespace transport;

// One row of the table. The encoder must write a complete frame, identifier included, because the
// test works on nothing but the resulting bytes.
struct FrameCase
{
    // Goes into SCOPED_TRACE, so a failure in the shared loop tells which frame it belongs to.
    const char* name;
    std::function<void(BitStream&)> encode;
    // Decodes and checks what came out.
    std::function<bool(const uint8_t*, size_t, bool check)> decode;
};

// Builds the table anew per call. A frame type added here gets the cut, lengthened and
// wrong-identifier checks without further code, provided its decode lambda returns the decoder's
// verdict unchanged and compares values only when that verdict and the check flag are both true.
std::vector<FrameCase> FrameCases()
{
    std::vector<FrameCase> cases;
    cases.push_back({"hello", [](BitStream& out) { EncodeHello(out, TransportGUID{77}); },
                     [](const uint8_t* d, size_t n, bool check)
                     {
                         TransportGUID guid;
                         const bool ok = DecodeHello(d, n, guid);
                         if (ok && check)
                         {
                             EXPECT_EQ(77u, guid.g);
                         }
                         return ok;
                     }});
    cases.push_back({"challenge",
                     [](BitStream& out)
                     {
                         ChallengeFrame frame;
                         // Eight different bytes, so a byte dropped, repeated or moved between
                         // writing and reading changes the number.
                         frame.guid.g = 0x0102030405060708ull;
                         // The values climb from 0xA0, so a copy that is shifted or stops early
                         // shows at the first or last byte, the two compared below.
                         for (size_t i = 0; i < kHandshakeNonceSize; ++i)
                             frame.nonce.bytes[i] = uint8_t(0xA0 + i);
                         EncodeChallenge(out, frame);
                     },
                     [](const uint8_t* d, size_t n, bool check)
                     {
                         ChallengeFrame frame;
                         const bool ok = DecodeChallenge(d, n, frame);
                         if (ok && check)
                         {
                             EXPECT_EQ(0x0102030405060708ull, frame.guid.g);
                             EXPECT_EQ(0xA0, frame.nonce.bytes[0]);
                             // Cut to eight bits just as it was when written; the plain int sum
                             // could pass 255 and then match no byte.
                             EXPECT_EQ(uint8_t(0xA0 + kHandshakeNonceSize - 1),
                                       frame.nonce.bytes[kHandshakeNonceSize - 1]);
                         }
                         return ok;
                     }});
    cases.push_back({"answer",
                     [](BitStream& out)
                     {
                         HandshakeAnswer answer;
                         // Gives 1, 4, 7 and so on, cut to eight bits: for i = 2 it is 3 * 2 + 1 =
                         // 7.
                         for (size_t i = 0; i < kHandshakeAnswerSize; ++i)
                             answer.bytes[i] = uint8_t(3 * i + 1);
                         EncodeAnswer(out, answer);
                     },
                     [](const uint8_t* d, size_t n, bool check)
                     {
                         HandshakeAnswer answer;
                         const bool ok = DecodeAnswer(d, n, answer);
                         if (ok && check)
                         {
                             EXPECT_EQ(1, answer.bytes[0]);
                             EXPECT_EQ(uint8_t(3 * (kHandshakeAnswerSize - 1) + 1),
                                       answer.bytes[kHandshakeAnswerSize - 1]);
                         }
                         return ok;
                     }});
    // The highest bit of this GUID is set and both halves are filled, so a value squeezed through
    // 32 bits on the way would not come back equal.
    cases.push_back({"accept", [](BitStream& out) { EncodeAccept(out, TransportGUID{0xFEDCBA9876543210ull}); },
                     [](const uint8_t* d, size_t n, bool check)
                     {
                         TransportGUID guid;
                         const bool ok = DecodeAccept(d, n, guid);
                         if (ok && check)
                         {
                             EXPECT_EQ(0xFEDCBA9876543210ull, guid.g);
                         }
                         return ok;
                     }});
    cases.push_back({"reject", [](BitStream& out) { EncodeReject(out, ID_CONNECTION_BANNED); },
                     [](const uint8_t* d, size_t n, bool check)
                     {
                         uint8_t notice = 0;
                         const bool ok = DecodeReject(d, n, notice);
                         if (ok && check)
                         {
                             EXPECT_EQ(ID_CONNECTION_BANNED, notice);
                         }
                         return ok;
                     }});
    cases.push_back({"rpc with time stamp",
                     [](BitStream& out)
                     {
                         // Eleven bits take (11 + 7) / 8 = 2 bytes: the whole of 0xAB and three
                         // bits of the next. The low five bits of 0xC0 are zero, so the decoded
                         // bytes can be compared whole.
                         const uint8_t bits[2] = {0xAB, 0xC0};
                         EncodeRPC(out, "Move", bits, 11, true, 123456789);
                     },
                     [](const uint8_t* d, size_t n, bool check)
                     {
                         RPCFrame frame;
                         const bool ok = DecodeRPC(d, n, frame);
                         if (ok && check)
                         {
                             EXPECT_TRUE(frame.hasTimeStamp);
                             EXPECT_EQ(123456789u, frame.timeStamp);
                             EXPECT_EQ("Move", frame.name);
                             EXPECT_EQ(11u, frame.bitCount);
                             EXPECT_EQ((std::vector<uint8_t>{0xAB, 0xC0}), frame.bits);
                             // The time stamp goes in front of the call: one identifier byte and
                             // eight bytes of time fill indexes 0 to 8, which puts the call's own
                             // identifier at 9.
                             EXPECT_EQ(ID_RPC, d[9]);
                         }
                         return ok;
                     }});
    cases.push_back({"table query",
                     [](BitStream& out)
                     {
                         TableQueryFrame frame;
                         frame.versionStamp[0] = 2;
                         frame.tableName = "Games";
                         frame.password = "pw";
                         EncodeTableQuery(out, frame);
                     },
                     [](const uint8_t* d, size_t n, bool check)
                     {
                         TableQueryFrame frame;
                         const bool ok = DecodeTableQuery(d, n, frame);
                         if (ok && check)
                         {
                             EXPECT_EQ(2, frame.versionStamp[0]);
                             EXPECT_EQ("Games", frame.tableName);
                             EXPECT_EQ("pw", frame.password);
                         }
                         return ok;
                     }});
    cases.push_back({"table update",
                     [](BitStream& out)
                     {
                         TableUpdateFrame frame;
                         frame.tableName = "Games";
                         frame.hasRowId = true;
                         frame.rowId = 9;
                         // A numeric, a text and a binary cell, so one frame takes the decoder
                         // through three ways of storing a value.
                         frame.cells.resize(3);
                         frame.cells[0].columnName = "n";
                         // 2.5 has an exact binary form, so the decoded double can be compared
                         // with plain equality.
                         frame.cells[0].cell.SetNumber(2.5);
                         frame.cells[1].columnName = "t";
                         frame.cells[1].cell.SetText("text");
                         frame.cells[2].columnName = "b";
                         // The length is given because the data starts with a zero byte, where a C
                         // string would already end.
                         frame.cells[2].cell.SetBinary("\0\1", 2);
                         // This encoder returns a result, so a refused frame is reported here and
                         // not first as a puzzling decode failure.
                         EXPECT_TRUE(EncodeTableUpdate(out, frame));
                     },
                     [](const uint8_t* d, size_t n, bool check)
                     {
                         TableUpdateFrame frame;
                         const bool ok = DecodeTableUpdate(d, n, frame);
                         if (ok && check)
                         {
                             EXPECT_TRUE(frame.hasRowId);
                             EXPECT_EQ(9u, frame.rowId);
                             EXPECT_EQ(3u, frame.cells.size());
                             // EXPECT_EQ lets the test run on after a mismatch, so the size is
                             // tested again before the cells are indexed.
                             if (frame.cells.size() == 3)
                             {
                                 EXPECT_EQ(2.5, frame.cells[0].cell.number);
                                 EXPECT_EQ("text", frame.cells[1].cell.bytes);
                                 EXPECT_EQ(kCellBinary, frame.cells[2].cell.type);
                                 // Built with its length as well; from the bare literal the
                                 // expected string would be empty and the zero byte untested.
                                 EXPECT_EQ(std::string("\0\1", 2), frame.cells[2].cell.bytes);
                             }
                         }
                         return ok;
                     }});
    cases.push_back({"table remove",
                     [](BitStream& out) {
                         // The braces fill the members in their declared order; the 4 lands in
                         // rowId, which the decoder's half reads back.
                         EncodeTableRemove(out, TableRemoveFrame{"Games", "", 4});
                     },
                     [](const uint8_t* d, size_t n, bool check)
                     {
                         TableRemoveFrame frame;
                         const bool ok = DecodeTableRemove(d, n, frame);
                         if (ok && check)
                         {
                             EXPECT_EQ(4u, frame.rowId);
                         }
                         return ok;
                     }});
    cases.push_back({"table reply",
                     [](BitStream& out)
                     {
                         DataTable table;
                         table.name = "Games";
                         table.columns = {{"Game name", kCellText}, {"Port", kCellNumeric}};
                         TableRow row;
                         row.rowId = 3;
                         // One cell for each of the two columns. The second is left as it is made
                         // and stands for a cell without a value.
                         row.cells.resize(2);
                         row.cells[0].SetText("echo");
                         table.rows.push_back(row);
                         EncodeTableReply(out, ID_DATABASE_QUERY_REPLY, &table);
                     },
                     [](const uint8_t* d, size_t n, bool check)
                     {
                         uint8_t notice = 0;
                         DataTable table;
                         const bool ok = DecodeTableReply(d, n, notice, table);
                         if (ok && check)
                         {
                             EXPECT_EQ(ID_DATABASE_QUERY_REPLY, notice);
                             EXPECT_EQ(1u, table.rows.size());
                             if (table.rows.size() == 1)
                             {
                                 // Cells are looked up by column name, so this also needs the
                                 // column list to survive the trip.
                                 EXPECT_EQ("echo", table.Cell(table.rows[0], "Game name")->bytes);
                                 // A null pointer tells an empty cell from one holding zero; a
                                 // decoder that filled in a number for Port would fail here.
                                 EXPECT_EQ(nullptr, table.Cell(table.rows[0], "Port")) << "an empty cell";
                             }
                         }
                         return ok;
                     }});
    cases.push_back({"nat open", [](BitStream& out) { EncodeNatOpen(out, TransportGUID{5}); },
                     [](const uint8_t* d, size_t n, bool)
                     {
                         TransportGUID guid;
                         // The verdict is the whole result of this case, so the check flag has no
                         // name.
                         return DecodeNatOpen(d, n, guid);
                     }});
    cases.push_back({"nat result",
                     [](BitStream& out)
                     {
                         SystemAddress address;
                         address.FromString("1.2.3.4:5");
                         // In member order: the notice, the initiator flag, the target's address
                         // and, from the inner braces, the target's GUID.
                         EncodeNatResult(out, NatResultFrame{ID_NAT_PUNCHTHROUGH_SUCCEEDED, true, address, {6}});
                     },
                     [](const uint8_t* d, size_t n, bool check)
                     {
                         NatResultFrame frame;
                         const bool ok = DecodeNatResult(d, n, frame);
                         if (ok && check)
                         {
                             EXPECT_TRUE(frame.initiator);
                             // The text form includes the port, so one comparison covers both
                             // parts of the address.
                             EXPECT_EQ("1.2.3.4:5", frame.targetAddress.ToString());
                             EXPECT_EQ(6u, frame.targetGuid.g);
                         }
                         return ok;
                     }});
    cases.push_back({"nat type result", [](BitStream& out) { EncodeNatTypeResult(out, 3); },
                     [](const uint8_t* d, size_t n, bool check)
                     {
                         uint8_t code = 0;
                         const bool ok = DecodeNatTypeResult(d, n, code);
                         if (ok && check)
                         {
                             EXPECT_EQ(3, code);
                         }
                         return ok;
                     }});
    return cases;
}

// A decoder must accept the exact length its encoder wrote and no other. The intact bytes come
// first, with value checks; the damaged forms follow and are judged by the verdict alone.
TEST(TransportFramesTest, EveryFrameRoundTripsAndFailsCutShortOrLengthened)
{
    for (const FrameCase& c : FrameCases())
    {
        SCOPED_TRACE(c.name);
        BitStream out;
        c.encode(out);
        // Copied out of the stream, so that the bytes can be lengthened and changed below.
        std::vector<uint8_t> bytes(out.GetData(), out.GetData() + out.GetNumberOfBytesUsed());
        EXPECT_TRUE(c.decode(bytes.data(), bytes.size(), true));
        // Starts at the empty frame and stops one byte short of the whole: two bytes would be
        // tried at lengths 0 and 1. The flag is false because a prefix has no values worth
        // comparing.
        for (size_t cut = 0; cut < bytes.size(); ++cut)
            EXPECT_FALSE(c.decode(bytes.data(), cut, false)) << "cut to " << cut;
        // The added byte is zero, which a decoder could easily take for padding if it did not
        // compare its end position with the length.
        bytes.push_back(0);
        EXPECT_FALSE(c.decode(bytes.data(), bytes.size(), false)) << "a trailing byte";
        // Another frame's identifier is not this frame.
        bytes.pop_back();
        // The length is right again, so the identifier alone has to cause the refusal. The
        // exclusive or flips one bit and so cannot give the old value back: 0x81 would become
        // 0xC1. A leading time stamp is replaced by 0 instead.
        bytes[0] = uint8_t(bytes[0] == ID_TIMESTAMP ? 0 : bytes[0] ^ 0x40);
        EXPECT_FALSE(c.decode(bytes.data(), bytes.size(), false));
    }
}

// Feeds in frames whose announced contents cannot be right. The output objects are reused from
// call to call, since the verdict is all that is looked at.
TEST(TransportFramesTest, CountsBeyondTheBytesAreRefusedBeforeAnythingIsMade)
{
    // A table update announcing more cells than the limit.
    const std::vector<uint8_t> tooManyCells = {kFrameTableUpdate, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 200};
    // The first fourteen bytes above are the same as in badCell below; the fifteenth is the low
    // byte of the cell count, 200 here and 1 there.
    TableUpdateFrame update;
    EXPECT_FALSE(DecodeTableUpdate(tooManyCells.data(), tooManyCells.size(), update));
    // A reply announcing four billion rows in a few bytes.
    const std::vector<uint8_t> manyRows = {kFrameTableReply, ID_DATABASE_QUERY_REPLY, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    uint8_t notice = 0;
    DataTable table;
    // 0xFFFFFFFF is 4294967295 rows in a frame of nine bytes. Making room for them before weighing
    // the count against the bytes left would ask for a huge amount of memory.
    EXPECT_FALSE(DecodeTableReply(manyRows.data(), manyRows.size(), notice, table));
    // A cell type no one knows.
    const std::vector<uint8_t> badCell = {kFrameTableUpdate, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 1, 'c', 1, 7};
    EXPECT_FALSE(DecodeTableUpdate(badCell.data(), badCell.size(), update));
    // A reject with a notice that is not a refusal.
    const uint8_t reject[] = {kFrameReject, ID_CONNECTION_REQUEST_ACCEPTED};
    // The identifier is that of a reject, so the notice must cause the refusal. Accepting it would
    // let a refused attempt be reported as a success.
    EXPECT_FALSE(DecodeReject(reject, sizeof(reject), notice));
}

TEST(TransportFramesTest, PingDatagramsAndAddressesRoundTrip)
{
    uint8_t datagram[kPingDatagramSize];
    TransportTime time = 0;
    EncodePingDatagram(false, 0x1122334455667788ull, datagram);
    // The result tells the kinds apart: 1 for a datagram encoded with false, 2 for one encoded
    // with true, 0 for anything else.
    EXPECT_EQ(1, DecodePingDatagram(datagram, sizeof(datagram), time));
    EXPECT_EQ(0x1122334455667788ull, time);
    EncodePingDatagram(true, 5, datagram);
    EXPECT_EQ(2, DecodePingDatagram(datagram, sizeof(datagram), time));
    EXPECT_EQ(0, DecodePingDatagram(datagram, sizeof(datagram) - 1, time));
    // The length is whole again here, so the changed byte alone must make the datagram unknown.
    datagram[2] = 'Q';
    EXPECT_EQ(0, DecodePingDatagram(datagram, sizeof(datagram), time));

    SystemAddress address, read;
    address.FromString("192.168.0.1:80");
    BitStream stream;
    // One bit goes first, so the address starts in the middle of a byte and its code cannot rely
    // on byte alignment.
    stream.Write1();
    WriteSystemAddress(stream, address);
    // 1 leading bit + 32 bits of IPv4 address + 16 bits of port = 49, with no padding between
    // them.
    EXPECT_EQ(49u, stream.GetNumberOfBitsUsed());
    bool bit = false;
    // Takes the leading bit off again; without this the address would be read one bit too early.
    stream.ReadBit(bit);
    ASSERT_TRUE(ReadSystemAddress(stream, read));
    EXPECT_EQ(address, read);
    // The stream is used up, so a second read has to fail and not make up an address.
    EXPECT_FALSE(ReadSystemAddress(stream, read));
}
} // namespace
} // namespace TransportTests
