/*
 * Pins how a CampaignPlayer behaves and how it and its Profile are stored, down to single bytes.
 * The tests cover the player id, lessons, starting a campaign, carry-over between games and the
 * stream form. A player refers to a campaign and a sender that it does not read from the stream,
 * so bind() has to supply them, either before or after loading. A Profile holds its player as a
 * shared property, and copies of the profile share that player.
 */
#include "Core/profile.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <sstream>

#include "Core/campaign_progress.h"
#include "logic/game.h"
#include "logic/game_packet_sender.h"
#include "tests/Core/campaign_fixture.h"
#include "tests/Core/common_skin_fixture.h"
#include "tests/logic/stream_bytes.h"
#include "tests/tovik/log_capture.h"
#include "tovik/boost_io.h"
#include "tovik/config_store.h"
#include "tovik/log.h"

namespace {

using namespace tovik::game::core;
using logic_test::Bytes;
using tovik::game::logic::GamePacketSender;

// A graph campaign and a sender, and the common skin the progress reads.
class PlayerTest : public core_test::CommonSkinTest {
protected:
    void SetUp() override { make_common_skin("<game score_initial=\"100\"/>"); }

    // Players get the addresses of these two members. Players created in a test body are destroyed
    // before the fixture, so the pointers stay valid for them.
    CampaignGraph campaign{campaign_test::read_xml(campaign_test::graph_xml)};
    GamePacketSender sender;
};

bool all_of_the_alphabet(const std::string& id) {
    return id.find_first_not_of(CampaignPlayer::id_alphabet) == std::string::npos;
}

// The bytes of a shared object written alone into a stream.
template <class T>
std::string shared_bytes(const boost::shared_ptr<T>& pointer) {
    // Declared before the stream, which writes into it and must be destroyed first. A null pointer
    // has a written form too, and the golden bytes use it for a player without progress.
    std::stringbuf buffer;
    tovik::io::OStream out(&buffer);
    tovik::io::write_shared(out, pointer);
    return buffer.str();
}

TEST(PlayerId, FormatsFourLittleEndianWordsLowestNibbleFirst) {
    std::array<std::uint8_t, 16> bytes{};
    // Gives the bytes 0F, 1E, 2D, 3C and so on, so that the two nibbles of a byte differ and a
    // swapped order would show in the text.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(0x10 * i + 0x0F - i);
    // Word 0 is 0x3C2D1E0F: nibbles 15, 0, 14, 1, 13, 2, 12, 3 from the lowest.
    const std::string id = CampaignPlayer::format_id(bytes);
    ASSERT_EQ(id.size(), 32u);
    // The nibbles 15, 0, 14, 1 become F, 1, E, 2. Small nibbles print one higher than their value,
    // so this is not plain hexadecimal.
    EXPECT_EQ(id.substr(0, 8), "F1E2D3C4");
    EXPECT_EQ(CampaignPlayer::format_id({}), std::string(32, '1'));
    std::array<std::uint8_t, 16> ones;
    ones.fill(0xFF);
    EXPECT_EQ(CampaignPlayer::format_id(ones), std::string(32, 'F'));

    EXPECT_TRUE(CampaignPlayer::valid_id(id));
    // Covers a path, a text one character short, one with an appended S, lower case, and a slash
    // within the right length. The S belongs to the result of id() in single mode and is not part
    // of a stored id.
    for (const char* forged : {"", "../../..", "F1F2E3D4F1F2E3D4F1F2E3D4F1F2E3D", "F1F2E3D4F1F2E3D4F1F2E3D4F1F2E3D4S",
                               "f1f2e3d4f1f2e3d4f1f2e3d4f1f2e3d4", "F1F2E3D4F1F2E3D4F1F2/3D4F1F2E3D4"})
        EXPECT_FALSE(CampaignPlayer::valid_id(forged)) << forged;
}

TEST_F(PlayerTest, IdIsStableAcrossCallsAndASaveAndSingleModeAppendsS) {
    CampaignPlayer player;
    const std::string id = player.id();
    EXPECT_EQ(id.size(), 32u);
    EXPECT_TRUE(all_of_the_alphabet(id));
    EXPECT_EQ(player.id(), id);
    EXPECT_NE(CampaignPlayer().id(), id);  // 16 random bytes each

    CampaignPlayer read;
    ASSERT_TRUE(logic_test::read_from(logic_test::written(player), read));
    EXPECT_EQ(read.id(), id);
    read.set_game_mode(CampaignPlayer::single_mode);
    EXPECT_EQ(read.id(), id + "S");
    read.set_game_mode(CampaignPlayer::campaign_mode);
    EXPECT_EQ(read.id(), id);
}

// A forged id would name a save folder outside the player's own: it is
// replaced by a new one after a soft check.
TEST_F(PlayerTest, AForgedIdIsReplaced) {
    CampaignPlayer player;
    std::string bytes = logic_test::written(player);
    // The id is the text after the version and flag bytes: empty here.
    const std::string forged = "..\\..\\..\\Documents";
    // The first 2 bytes are the version and the flag, and the empty id takes 4 bytes for its
    // length. The new text replaces bytes 2 to 5, and the rest follows from byte 6.
    bytes = bytes.substr(0, 2) + Bytes().text(forged).str() + bytes.substr(6);
    CampaignPlayer read;
    ASSERT_TRUE(logic_test::read_from(bytes, read));
    tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
    const std::string id = read.id();
    EXPECT_EQ(errors.text(), "EXPECT: valid_id(m_id)\n");
    EXPECT_TRUE(CampaignPlayer::valid_id(id));
    // The replacement is stored in the player, so the second call returns the same id and logs
    // nothing more.
    EXPECT_EQ(read.id(), id);
    EXPECT_EQ(errors.text(), "EXPECT: valid_id(m_id)\n");  // once
}

TEST(PlayerLessons, ReadersDoNotGrowTheListAndCountingGrowsIt) {
    CampaignPlayer player;
    EXPECT_FALSE(player.lesson_taught(3));
    EXPECT_EQ(player.lesson_shown_count(3), 0);
    EXPECT_TRUE(player.tutor_lessons().empty());
    // Counting lesson 5 extends the list to 6 entries, with lessons 0 to 4 at their defaults.
    // Marking lesson 2 later fits inside and adds nothing, while lesson 7 extends the list to 8.
    player.count_lesson_shown(5);
    ASSERT_EQ(player.tutor_lessons().size(), 6u);
    EXPECT_EQ(player.tutor_lessons()[5], (TutorLessonState{false, 1}));
    EXPECT_EQ(player.tutor_lessons()[0], (TutorLessonState{false, 0}));
    player.mark_lesson_taught(2);
    player.count_lesson_shown(5);
    EXPECT_TRUE(player.lesson_taught(2));
    EXPECT_FALSE(player.lesson_taught(5));
    EXPECT_EQ(player.lesson_shown_count(5), 2);
    EXPECT_EQ(player.tutor_lessons().size(), 6u);
    player.mark_lesson_taught(7);
    EXPECT_EQ(player.tutor_lessons().size(), 8u);
}

TEST_F(PlayerTest, SetCampaignStartsAfreshAndKeepsLessonsAndStatistics) {
    CampaignPlayer player;
    player.bind(&campaign, &sender);
    player.set_campaign(&campaign);
    // Holding this pointer keeps the old progress alive, so the new one cannot get the same
    // address and the comparison below is meaningful.
    const auto first = player.progress();
    ASSERT_TRUE(first);
    first->add_key(0, "lamp");
    player.add_dialog_text("yes");
    player.add_trophy(1, 0);
    player.add_trophy(0, 1);
    player.add_trophy(1, 0);
    // Trophies come back sorted and without duplicates: three additions leave two entries.
    EXPECT_EQ(player.trophies(), (CampaignPlayer::Trophies{{0, 1}, {1, 0}}));
    player.mark_lesson_taught(1);
    player.level_play_stats().set_time_accumulating(9.0f);
    player.set_carry_valid(true);
    player.set_carry(CarryOver(2, 150));

    player.set_campaign(&campaign);
    ASSERT_TRUE(player.progress());
    EXPECT_NE(player.progress(), first);
    EXPECT_TRUE(dynamic_cast<CampaignGraphProgress*>(player.progress().get()));
    ASSERT_EQ(player.progress()->key_records(0).size(), 1u);
    // The added key "lamp" is gone with the old progress, and the new one starts with its single
    // "torch".
    EXPECT_EQ(player.progress()->key_records(0)[0].key, "torch");
    EXPECT_EQ(player.progress()->score(1), 100);
    EXPECT_TRUE(player.dialog_texts().empty());
    EXPECT_TRUE(player.trophies().empty());
    EXPECT_TRUE(player.lesson_taught(1));
    EXPECT_EQ(player.level_play_stats().time_accumulated(), 9.0f);
    EXPECT_TRUE(player.carry_valid());
    EXPECT_EQ(player.carry(), CarryOver(2, 150));

    // Without a sender the binding goes on after its soft check.
    CampaignPlayer lone;
    tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
    lone.set_campaign(&campaign);
    EXPECT_EQ(errors.text(), "EXPECT: m_packets_sender\n");
    EXPECT_TRUE(lone.progress());
}

TEST_F(PlayerTest, CarryOverCountsInCampaignModeOnly) {
    CampaignPlayer player;
    player.set_game_mode(CampaignPlayer::single_mode);
    player.set_carry_valid(true);
    // In single mode both setters are ignored, so going back to campaign mode finds the default
    // carry-over and not 5 and 60.
    player.set_carry(CarryOver(5, 60));
    EXPECT_FALSE(player.carry_valid());
    player.set_game_mode(CampaignPlayer::campaign_mode);
    EXPECT_FALSE(player.carry_valid());
    EXPECT_EQ(player.carry(), CarryOver());
    player.set_carry_valid(true);
    player.set_carry(CarryOver(5, 60));
    ASSERT_TRUE(player.carry_valid());
    // Single mode hides a carry-over set in campaign mode without erasing it; the values are
    // applied to a game below.
    player.set_game_mode(CampaignPlayer::single_mode);
    EXPECT_FALSE(player.carry_valid());
    player.set_game_mode(CampaignPlayer::campaign_mode);

    tovik::kiln::app_config().bind_all();
    tovik::game::logic::Game game;
    EXPECT_EQ(game.lifes(), 3);
    player.carry().apply(game);
    // apply() replaces the starting value: 3 lives become 5, not 8.
    EXPECT_EQ(game.lifes(), 5);
    EXPECT_EQ(game.points(), 60);
}

TEST(ModeRecordTest, ResetKeepsFlagBAndTheValues) {
    ModeRecord record{1, 2, 3, true, false, {7}};
    record.reset();
    // The first flag ends as false, whereas a default record has true there, so a reset record is
    // not equal to a new one.
    EXPECT_EQ(record, (ModeRecord{0, 0, 0, false, false, {7}}));
    EXPECT_EQ(ModeRecord(), (ModeRecord{0, 0, 0, true, true, {}}));
}

// The whole stream form of a player, byte by byte: the mode records store
// their second int first, and the tables hold 72 and 24 ints.
TEST(PlayerStream, GoldenBytes) {
    const std::string empty_stats = logic_test::written(LevelPlayStats());
    LevelPlayStats used;
    used.set_time_accumulating(2.0f);
    // The order of these calls is the file format, so a changed field order, width or default
    // breaks the comparison below and existing saves with it. Lists and texts start with a 4-byte
    // count or length. Dialog texts and trophies are given in sorted order, because the player
    // writes them back that way and the bytes must match exactly.
    Bytes bytes;
    bytes.u8(0).u8(1).text("0123456789ABCDEF0123456789ABCDEF").raw(logic_test::written(used)).raw(empty_stats);
    bytes.u8(1).u8(0).i32(3).i32(250);            // carry-over
    bytes.raw(empty_stats);                       // extra statistics
    bytes.u32(1).text("0;1").raw(empty_stats);    // statistics by level
    bytes.i32(1).u8(1);                           // game mode, single mode open
    for (int i = 0; i < 72; ++i) bytes.i32(i);    // table A
    bytes.u8(0).i32(22).i32(11).i32(33).u8(0).u8(1).u32(2).i32(-1).i32(4);  // mode record 0
    bytes.u8(0).i32(0).i32(0).i32(0).u8(1).u8(1).u32(0);                   // mode record 1
    for (int i = 0; i < 24; ++i) bytes.i32(100 + i);  // table B
    bytes.u32(0xDEADBEEF).i32(7).i32(8).i32(9);
    bytes.u32(2).u8(0).i32(0).u8(1).i32(3);         // lessons
    bytes.u32(2).text("a").text("b");               // dialog texts
    bytes.raw(shared_bytes(boost::shared_ptr<CampaignProgressBase>()));
    bytes.u32(2).i32(0).i32(1).i32(1).i32(0);       // trophies

    CampaignPlayer player;
    ASSERT_TRUE(logic_test::read_from(bytes.str(), player));
    EXPECT_EQ(player.mode_record(0), (ModeRecord{11, 22, 33, false, true, {-1, 4}}));
    // The table is stored row by row with 3 ints in a row, so [23][2] is int 23 * 3 + 2 = 71, the
    // last of the 72.
    EXPECT_EQ(player.table_a()[23][2], 71);
    EXPECT_EQ(player.table_b()[23], 123);
    EXPECT_EQ(player.value_c(), 0xDEADBEEFu);
    EXPECT_EQ(player.game_mode(), 1);
    EXPECT_TRUE(player.single_mode_open());
    EXPECT_FALSE(player.carry_valid());  // single mode
    EXPECT_EQ(player.level_play_stats(0), used);
    EXPECT_EQ(player.level_stats().count("0;1"), 1u);
    EXPECT_EQ(player.lesson_shown_count(1), 3);
    EXPECT_EQ(player.trophies(), (CampaignPlayer::Trophies{{0, 1}, {1, 0}}));
    EXPECT_EQ(player.dialog_texts(), (std::set<std::string>{"a", "b"}));
    // The stored text has 32 characters; the S is added on return because the game mode is 1. The
    // comparison of bytes that follows shows that the suffix does not get into the stream.
    EXPECT_EQ(player.id(), "0123456789ABCDEF0123456789ABCDEFS");
    EXPECT_EQ(logic_test::written(player), bytes.str());

    // A copy writes the same bytes.
    EXPECT_EQ(logic_test::written(CampaignPlayer(player)), bytes.str());

    // Cut anywhere, the reading stops without reading past the data.
    for (std::size_t cut : {std::size_t{1}, std::size_t{40}, bytes.str().size() / 2, bytes.str().size() - 1}) {
        // The version, flag and id take 1 + 1 + 4 + 32 = 38 bytes, so the cut at 40 falls inside
        // the first statistics block. The last cut lacks a single byte and must still raise.
        CampaignPlayer partial;
        EXPECT_THROW(logic_test::read_from(bytes.str().substr(0, cut), partial), tovik::io::Failure) << cut;
    }
}

TEST_F(PlayerTest, ProfileKeepsThePlayerUnderItsClassNameAndSharesTheProgress) {
    Profile bare("Ann");
    Bytes expected;
    // A profile without properties is a zero int, the name and a property count of zero.
    expected.i32(0).text("Ann").u32(0);
    EXPECT_EQ(logic_test::written(bare), expected.str());

    auto player = boost::make_shared<CampaignPlayer>();
    player->bind(&campaign, &sender);
    player->set_campaign(&campaign);
    player->progress()->set_level_curr(make_level_id(0, 1));
    player->add_trophy(0, 0);
    Profile profile("Ann");
    EXPECT_FALSE(profile.has_property<CampaignPlayer>());
    profile.set_property(player);
    ASSERT_EQ(profile.properties().size(), 1u);
    EXPECT_EQ(profile.properties().begin()->first, "class tovik::game::core::CampaignPlayer");
    EXPECT_EQ(profile.find_property<CampaignPlayer>(), player);

    // A copy shares the player.
    Profile copy(profile);
    EXPECT_EQ(copy.find_property<CampaignPlayer>(), player);

    Profile read;
    ASSERT_TRUE(logic_test::read_from(logic_test::written(profile), read));
    EXPECT_EQ(read.name(), "Ann");
    const auto loaded = read.find_property<CampaignPlayer>();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(logic_test::written(*loaded), logic_test::written(*player));
    ASSERT_TRUE(loaded->progress());
    EXPECT_EQ(loaded->progress()->level_id_curr().str(), "0;1");
    // The progress is loaded without its campaign, so campaign() may be used after bind() has
    // attached one.
    EXPECT_FALSE(loaded->progress()->has_campaign());  // until the session binds it
    loaded->bind(&campaign, &sender);
    EXPECT_TRUE(loaded->progress()->has_campaign());
    EXPECT_EQ(&loaded->progress()->campaign(), &campaign);

    // A player read while bound attaches the progress it reads.
    CampaignPlayer bound;
    // The reverse order works too: the binding is made first, and reading attaches the new
    // progress to it.
    bound.bind(&campaign, &sender);
    ASSERT_TRUE(logic_test::read_from(logic_test::written(*player), bound));
    ASSERT_TRUE(bound.progress());
    EXPECT_TRUE(bound.progress()->has_campaign());
}

}  // namespace
