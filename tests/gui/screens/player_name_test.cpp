// Player names: a typed text is a name only when it is one plain folder
// name in the game's code page, since the player's folders are named by it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <random>
#include <string>

#include "gui/screens/player_dialogs.h"
#include "platform/text.h"

namespace {

using tovik::game::gui::player_name_from_text;

TEST(PlayerName, OnlyAPlainFolderNameInTheCodePageIsAccepted) {
    struct Case {
        const wchar_t* text;
        bool accepted;
    };
    const Case cases[] = {
        {L"", false},          {L"Tester", true},   {L"Анна", true},      {L"Jo Ann-Lee 2", true},
        {L"../x", false},      {L"a/b", false},     {L"a\\b", false},     {L"CON:", false},
        {L"why?", false},      {L"st*r", false},    {L"\"q\"", false},    {L"<a>", false},
        {L"a|b", false},       {L".", false},       {L"..", false},       {L"...", true},
        {L"tab\there", false}, {L"\x7f", false},    {L"\x98", false},     {L"中文", false},
        {L"naïve", false},     {L"€uro", true},     {L"№1", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::utf8_encode(c.text));
        const std::optional<std::string> name = player_name_from_text(c.text);
        EXPECT_EQ(name.has_value(), c.accepted);
        if (name) { EXPECT_EQ(platform::cp1251_decode(*name), c.text) << "the narrow name is the text"; }
    }
}

// Random texts of Cyrillic, Latin, symbols outside the code page, path
// separators, dots and controls: whatever is accepted round-trips through
// the code page and is one safe folder name.
TEST(PlayerName, EveryAcceptedRandomTextIsOneSafeFolderName) {
    const std::wstring pool = L"abcXYZ019 -_.АбвЁёЯя€№«»/\\:*?\"<>|\t\n\x01\x7f\x98中ßøŁ😀";
    std::mt19937 random(87);
    int accepted = 0;
    for (int round = 0; round < 5000; ++round) {
        std::wstring text;
        const int length = int(random() % 8);
        for (int i = 0; i < length; ++i) text += pool[random() % pool.size()];
        const std::optional<std::string> name = player_name_from_text(text);
        if (!name) continue;
        ++accepted;
        SCOPED_TRACE(platform::utf8_encode(text));
        EXPECT_EQ(platform::cp1251_decode(*name), text);
        EXPECT_EQ(platform::cp1251_encode(platform::cp1251_decode(*name)), *name);
        EXPECT_FALSE(name->empty());
        EXPECT_NE(*name, ".");
        EXPECT_NE(*name, "..");
        for (const char c : *name) {
            EXPECT_EQ(std::string("/\\:*?\"<>|").find(c), std::string::npos);
            EXPECT_GE(static_cast<unsigned char>(c), 0x20);
            EXPECT_NE(static_cast<unsigned char>(c), 0x7F);
        }
    }
    EXPECT_GT(accepted, 100) << "the pool makes names too";
}

}  // namespace
