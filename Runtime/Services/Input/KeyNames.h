#pragma once

#include <cstdint>
#include <string_view>

// Key codes 0 to 569; 0 is no key. Every code has a fixed name, most of them
// empty. Mouse button b is key code kMouseButtonKeyCode + b.
constexpr int32_t kKeyCodeCount = 570;
constexpr int32_t kMouseButtonKeyCode = 323;
constexpr int32_t kMouseButtonCount = 7;

namespace keynames
{
constexpr int kMaxNameLength = 23;

struct KeyNameTable
{
    char names[kKeyCodeCount][kMaxNameLength + 1];
};

constexpr void Put(KeyNameTable& table, int32_t code, std::string_view text)
{
    for (size_t i = 0; i < text.size(); ++i)
        table.names[code][i] = text[i];
}

// text followed by the decimal number.
constexpr void PutNumbered(KeyNameTable& table, int32_t code, std::string_view text, int number,
                           std::string_view after = {}, int secondNumber = -1)
{
    char buffer[kMaxNameLength + 1] = {};
    size_t length = 0;
    auto append = [&](std::string_view part)
    {
        for (char c : part)
            buffer[length++] = c;
    };
    auto appendNumber = [&](int value)
    {
        char digits[4] = {};
        int count = 0;
        do
        {
            digits[count++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        while (count > 0)
            buffer[length++] = digits[--count];
    };
    append(text);
    appendNumber(number);
    if (secondNumber >= 0)
    {
        append(after);
        appendNumber(secondNumber);
    }
    Put(table, code, std::string_view(buffer, length));
}

constexpr KeyNameTable MakeKeyNameTable()
{
    KeyNameTable table{};
    Put(table, 8, "backspace");
    Put(table, 9, "tab");
    Put(table, 12, "clear");
    Put(table, 13, "return");
    Put(table, 19, "pause");
    Put(table, 27, "escape");
    Put(table, 32, "space");
    // The printable ASCII codes are their own one-character names; '%' has none.
    for (int32_t code = 33; code <= 64; ++code)
    {
        if (code == 37)
            continue;
        const char c = static_cast<char>(code);
        Put(table, code, std::string_view(&c, 1));
    }
    for (int32_t code = 91; code <= 122; ++code)
    {
        const char c = static_cast<char>(code);
        Put(table, code, std::string_view(&c, 1));
    }
    Put(table, 127, "delete");
    for (int32_t i = 0; i < 96; ++i)
        PutNumbered(table, 160 + i, "world ", i);
    for (int32_t i = 0; i < 10; ++i)
    {
        const char keypad[3] = {'[', static_cast<char>('0' + i), ']'};
        Put(table, 256 + i, std::string_view(keypad, 3));
    }
    const std::string_view keypadAndNavigation[] = {"[.]",    "[/]", "[*]",     "[-]",      "[+]",  "enter",
                                                    "equals", "up",  "down",    "right",    "left", "insert",
                                                    "home",   "end", "page up", "page down"};
    for (int32_t i = 0; i < 16; ++i)
        Put(table, 266 + i, keypadAndNavigation[i]);
    for (int32_t i = 1; i <= 15; ++i)
        PutNumbered(table, 281 + i, "f", i);
    const std::string_view modifiers[] = {"numlock",    "caps lock",    "scroll lock", "right shift", "left shift",
                                          "right ctrl", "left ctrl",    "right alt",   "left alt",    "right cmd",
                                          "left cmd",   "left super",   "right super", "alt gr",      "compose",
                                          "help",       "print screen", "sys req",     "break",       "menu",
                                          "power",      "euro",         "undo"};
    for (int32_t i = 0; i < 23; ++i)
        Put(table, 300 + i, modifiers[i]);
    for (int32_t i = 0; i < kMouseButtonCount; ++i)
        PutNumbered(table, kMouseButtonKeyCode + i, "mouse ", i);
    for (int32_t i = 0; i < 20; ++i)
        PutNumbered(table, 330 + i, "joystick button ", i);
    for (int32_t joystick = 1; joystick <= 11; ++joystick)
        for (int32_t button = 0; button < 20; ++button)
            PutNumbered(table, 350 + 20 * (joystick - 1) + button, "joystick ", joystick, " button ", button);
    return table;
}

inline constexpr KeyNameTable kKeyNameTable = MakeKeyNameTable();
} // namespace keynames

// The table's name of a code; the empty name for a code outside 0 to 569.
constexpr const char* GetKeyName(int32_t code)
{
    return code >= 0 && code < kKeyCodeCount ? keynames::kKeyNameTable.names[code] : "";
}

namespace keynames
{
// Not constexpr: a compile-time lookup that reaches it does not compile.
void NoKeyOfThatName();
} // namespace keynames

// The code of a name, found in the table at compile time; for the engine's
// own constant key bindings. A name that is not in the table does not compile.
consteval int32_t KeyCodeOf(std::string_view name)
{
    for (int32_t code = 1; code < kKeyCodeCount; ++code)
        if (std::string_view(keynames::kKeyNameTable.names[code]) == name)
            return code;
    keynames::NoKeyOfThatName();
    return 0;
}
