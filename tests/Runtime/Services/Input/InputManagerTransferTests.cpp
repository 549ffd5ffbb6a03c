/*
 * Checks how the input manager's axes are stored and read back, with buttons saved as key names
 * and not as numbers. Expected bytes are built by hand with Bytes and AppendAxis, then compared
 * with what the manager writes or fed to it for reading. The type tree test fixes the field order
 * and alignment that those bytes follow. The last test reads data through a tree with a changed
 * class version, which decides whether the Submit and Cancel axes are added.
 */
#include "tests/Runtime/Services/Input/InputTestSupport.h"

#include "Runtime/Serialization/TypeTreeConvertingReader.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Little-endian serialized bytes, built by hand.
class Bytes
{
public:
    // Copies the value as it lies in memory, so the result is little-endian only on a
    // little-endian machine.
    Bytes& Int(int32_t value) { return Raw(&value, 4); }
    Bytes& Float(float value) { return Raw(&value, 4); }
    // Takes one byte and adds no padding, so neighbouring flags stay packed until the caller
    // aligns.
    Bytes& Bool(bool value)
    {
        const uint8_t byte = value ? 1 : 0;
        return Raw(&byte, 1);
    }
    // A length, the characters without a terminator, then zeros up to a multiple of four.
    // "Trigger" takes 4 + 7 + 1 = 12 bytes, while "pull" takes 4 + 4 and needs no padding.
    Bytes& String(const char* text)
    {
        Int(static_cast<int32_t>(std::strlen(text)));
        Raw(text, std::strlen(text));
        return Align();
    }
    Bytes& Align()
    {
        // The padding is counted from the start of the data, so a multiple of four here is also
        // one in the stored stream.
        while (data.size() % 4 != 0)
            data.push_back(0);
        return *this;
    }
    Bytes& Raw(const void* bytes, size_t size)
    {
        const uint8_t* p = static_cast<const uint8_t*>(bytes);
        data.insert(data.end(), p, p + size);
        return *this;
    }

    std::vector<uint8_t> data;
};

// Members stand in stored order, with each negative button before its positive one. Entries are
// filled in by position, so swapping members would silently exchange buttons.
struct AxisFields
{
    const char* name;
    const char* descriptive;
    const char* descriptiveNegative;
    const char* negative;
    const char* positive;
    const char* altNegative;
    const char* altPositive;
    float gravity, dead, sensitivity;
    bool snap, invert;
    int32_t type, axis, joyNum;
};

void AppendAxis(Bytes& bytes, const AxisFields& a)
{
    bytes.String(a.name).String(a.descriptive).String(a.descriptiveNegative);
    bytes.String(a.negative).String(a.positive).String(a.altNegative).String(a.altPositive);
    // The two flags take one byte each and Align adds two more, so the integers that follow start
    // on a multiple of four.
    bytes.Float(a.gravity).Float(a.dead).Float(a.sensitivity).Bool(a.snap).Bool(a.invert).Align();
    bytes.Int(a.type).Int(a.axis).Int(a.joyNum);
}

dynamic_array<uint8_t> ToArray(const std::vector<uint8_t>& bytes)
{
    dynamic_array<uint8_t> array;
    array.assign(bytes.begin(), bytes.end());
    return array;
}

std::vector<uint8_t> ToVector(const dynamic_array<uint8_t>& bytes)
{
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

InputAxis MakeTrigger()
{
    InputAxis axis("Trigger");
    axis.SetDescriptiveName("pull");
    axis.SetDescriptiveNegativeName("release me");
    axis.SetPositiveButton(InputManager::StringToKey("joystick 3 button 7"));
    axis.SetNegativeButton(InputManager::StringToKey("page down"));
    // kTriggerFields has the empty name for this button too.
    axis.SetAltPositiveButton(InputManager::StringToKey("%"));
    // Not a key code at all: stored as the empty name.
    axis.SetAltNegativeButton(9999);
    axis.SetGravity(2.5f);
    axis.SetDeadZone(0.2f);
    axis.SetSensitivity(4.0f);
    axis.SetSnap(false);
    axis.SetInvert(true);
    axis.SetType(InputAxis::kJoystickAxis);
    axis.SetAxis(5);
    axis.SetJoystickNumber(3);
    return axis;
}

// Must agree with MakeTrigger field by field; a change to one needs the same change in the other.
const AxisFields kTriggerFields = {
    "Trigger", "pull", "release me", "page down", "joystick 3 button 7", "", "", 2.5f, 0.2f, 4.0f, false, true, 2,
    5,         3};

TEST_F(InputManagerTest, TypeTreeOfTheAxes)
{
    // The part of the tree that repeats under each string field; the loop below indents it to that
    // depth.
    const std::vector<std::string> string = {"Array: Array (aligned)", "  size: int", "  data: char"};
    std::vector<std::string> expected = {"Base: InputManager", "  m_Axes: vector (aligned)", "    Array: Array",
                                         "      size: int", "      data: InputAxis"};
    for (const char* field : {"m_Name", "descriptiveName", "descriptiveNegativeName", "negativeButton",
                              "positiveButton", "altNegativeButton", "altPositiveButton"})
    {
        expected.push_back(std::string("        ") + field + ": string");
        for (const std::string& line : string)
            expected.push_back("          " + line);
    }
    for (const char* line : {"gravity: float", "dead: float", "sensitivity: float", "snap: bool",
                             "invert: bool (aligned)", "type: int", "axis: int", "joyNum: int"})
        expected.push_back(std::string("        ") + line);
    EXPECT_EQ(expected, DescribeTypeTree(*input));

    TypeTree tree;
    TypeTreeBuilder builder(tree, kNoTransferOptions);
    input->VirtualTransfer(builder);
    // The manager and the axis have separate versions. The 2 here is the one that
    // ReadWithStoredVersion replaces.
    EXPECT_EQ(2, tree.Root().Node().m_Version);
    EXPECT_EQ(3, tree.Root().FindByPath("m_Axes.Array.data").Node().m_Version);
}

TEST_F(InputManagerTest, WritesEachAxisWithButtonsAsKeyNames)
{
    input->GetAxes().clear();
    input->GetAxes().push_back(MakeTrigger());
    Bytes expected;
    // The number of axes comes first. Since all bytes are compared, a field added before or after
    // the axes would fail the test too.
    expected.Int(1);
    AppendAxis(expected, kTriggerFields);
    EXPECT_EQ(expected.data, ToVector(WriteObjectFields(*input)));
}

TEST_F(InputManagerTest, ReadsAxesBackAndUnknownKeyNamesBecomeNoKey)
{
    Bytes stored;
    stored.Int(2);
    AppendAxis(stored, kTriggerFields);
    // By member order, "no such key" is the negative button, "left" the positive one, "LEFT" the
    // alternative negative and "mouse 7" the alternative positive. Only "left" is a known name,
    // which shows that a bad name affects its own button and nothing else.
    AppendAxis(stored, {"Odd", "", "", "no such key", "left", "LEFT", "mouse 7", 0, 0, 0, true, false, 0, 0, 0});
    dynamic_array<uint8_t> bytes = ToArray(stored.data);
    ReadObjectFields<BinaryStreamReader>(*input, bytes);

    const dynamic_array<InputAxis>& axes = input->GetAxes();
    // The two axes read replace the default list and are not appended to it.
    ASSERT_EQ(2u, axes.size());
    const InputAxis& trigger = axes[0];
    EXPECT_STREQ("Trigger", trigger.GetName().c_str());
    EXPECT_EQ(InputAxis::HashName("Trigger", 7), trigger.GetNameHash()) << "the hash follows the name read";
    EXPECT_STREQ("pull", trigger.GetDescriptiveName().c_str());
    EXPECT_STREQ("release me", trigger.GetDescriptiveNegativeName().c_str());
    // Names turn back into codes: 397 for "joystick 3 button 7" and, below, 281 for "page down".
    EXPECT_EQ(397, trigger.GetPositiveButton());
    EXPECT_EQ(281, trigger.GetNegativeButton());
    EXPECT_EQ(0, trigger.GetAltPositiveButton());
    EXPECT_EQ(0, trigger.GetAltNegativeButton());
    EXPECT_EQ(2.5f, trigger.GetGravity());
    EXPECT_EQ(0.2f, trigger.GetDeadZone());
    EXPECT_EQ(4.0f, trigger.GetSensitivity());
    EXPECT_FALSE(trigger.GetSnap());
    EXPECT_TRUE(trigger.GetInvert());
    EXPECT_EQ(2, trigger.GetType());
    EXPECT_EQ(5, trigger.GetAxis());
    EXPECT_EQ(3, trigger.GetJoystickNumber());

    const InputAxis& odd = axes[1];
    EXPECT_EQ(0, odd.GetNegativeButton());
    EXPECT_EQ(276, odd.GetPositiveButton());
    EXPECT_EQ(0, odd.GetAltNegativeButton()) << "names are case-sensitive";
    EXPECT_EQ(0, odd.GetAltPositiveButton()) << "there are seven mouse buttons";
    EXPECT_TRUE(odd.GetSnap());
    // The value is set directly, so no update is needed. Finding it by name shows that an axis
    // filled by reading can be looked up like one built in code.
    input->GetAxes()[0].SetValue(0.7f);
    EXPECT_EQ(0.7f, input->GetAxis("Trigger")) << "an axis read is found by its name";
}

TEST_F(InputManagerTest, DefaultAxesSurviveAWriteAndRead)
{
    dynamic_array<uint8_t> bytes = WriteObjectFields(*input);
    InputManager* other = NewTestObject<InputManager>();
    // A new manager already holds the default axes. Without clearing them, the comparison could
    // pass even if nothing was read.
    other->GetAxes().clear();
    ReadObjectFields<BinaryStreamReader>(*other, bytes);
    EXPECT_EQ(ToVector(bytes), ToVector(WriteObjectFields(*other)));
    ASSERT_EQ(input->GetAxes().size(), other->GetAxes().size());
    for (size_t i = 0; i < other->GetAxes().size(); ++i)
    {
        EXPECT_EQ(input->GetAxes()[i].GetPositiveButton(), other->GetAxes()[i].GetPositiveButton()) << i;
        EXPECT_EQ(input->GetAxes()[i].GetNameHash(), other->GetAxes()[i].GetNameHash()) << i;
    }
    DestroySingleObject(other);
}

// Reads bytes laid out by the manager's own tree, with the tree's class version changed.
void ReadWithStoredVersion(InputManager& target, InputManager& source, uint16_t version)
{
    TypeTree tree;
    TypeTreeBuilder builder(tree, kNoTransferOptions);
    source.VirtualTransfer(builder);
    // Has to follow the transfer above, which puts the current version into the tree.
    tree.GetNode(tree.Root()).m_Version = version;
    // The bytes keep the current layout, so the version number is the only thing that differs from
    // an ordinary read.
    dynamic_array<uint8_t> bytes = WriteObjectFields(source);

    MemoryCacheReader cacher(bytes);
    TypeTreeConvertingReader reader;
    reader.SetupRead(tree.Root(), 0, bytes.size(), kNoTransferOptions, target.GetInstanceID())
        .Begin(cacher, 0, bytes.size());
    // The target's own transfer code runs against the converting reader, which makes the stored
    // version visible to it.
    target.VirtualTransfer(reader);
    reader.GetCacheReader().End();
}

TEST_F(InputManagerTest, VersionOneDataGainsTheSubmitAndCancelAxes)
{
    InputManager* stored = NewTestObject<InputManager>();
    stored->GetAxes().clear();
    stored->GetAxes().push_back(MakeTrigger());
    stored->GetAxes().push_back(InputAxis("Jump"));

    struct Case
    {
        uint16_t version;
        std::vector<std::string> names;
    };
    // Versions 0 and 1 both gain two Submit axes and one Cancel axis, placed after the stored
    // ones. Version 2 is current, so its list stays as stored, even without those axes.
    const Case cases[] = {
        {1, {"Trigger", "Jump", "Submit", "Submit", "Cancel"}},
        {0, {"Trigger", "Jump", "Submit", "Submit", "Cancel"}},
        {2, {"Trigger", "Jump"}},
    };
    for (const Case& c : cases)
    {
        // Brings back the full default list before each read, so axes left from the previous case
        // cannot be mistaken for ones just read or added.
        input->Reset();
        ReadWithStoredVersion(*input, *stored, c.version);
        std::vector<std::string> names;
        for (const InputAxis& axis : input->GetAxes())
            names.push_back(axis.GetName().c_str());
        EXPECT_EQ(c.names, names) << "version " << c.version;
        // The name check above does not stop the test on failure, so the size is tested again
        // before the fifth axis is used.
        if (c.version <= 1 && input->GetAxes().size() == 5)
        {
            const InputAxis& cancel = input->GetAxes()[4];
            EXPECT_STREQ("escape", InputManager::KeyToString(cancel.GetPositiveButton()));
            EXPECT_STREQ("joystick button 1", InputManager::KeyToString(cancel.GetAltPositiveButton()));
            EXPECT_EQ(1000.0f, cancel.GetGravity());
        }
        // The axes that were stored keep their own buttons, whether or not others are added.
        EXPECT_STREQ("joystick 3 button 7", InputManager::KeyToString(input->GetAxes()[0].GetPositiveButton()));
    }
    DestroySingleObject(stored);
}
} // namespace
