/*
 * Checks a ProfileList first in memory, then against a file in a user folder redirected to a
 * temporary one. open() loads the file if it exists, and the profiles are written by save() or by
 * the destructor. A failed save() raises and leaves the old file as it was, while the destructor
 * logs the failure and lets nothing escape. Damage in the file does not raise on loading: the list
 * keeps the profiles before the damage, and a copy of the file is put aside.
 */
#include "Core/profile_list.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <filesystem>

#include "Core/campaign_progress.h"
#include "logic/game_packet_sender.h"
#include "tests/Core/campaign_fixture.h"
#include "tests/Core/common_skin_fixture.h"
#include "tests/logic/stream_bytes.h"
#include "tests/support/test_support.h"
#include "tests/tovik/log_capture.h"
#include "tovik/exception.h"
#include "tovik/kiln/path_manager.h"
#include "tovik/log.h"

namespace fs = std::filesystem;

namespace {

using namespace tovik::game::core;
using logic_test::Bytes;

using Names = std::vector<std::string>;

Names names(const ProfileList& list) {
    Names result;
    for (std::size_t i = 0; i < list.size(); ++i) result.push_back(list.at(i)->name());
    return result;
}

boost::shared_ptr<Profile> profile(const std::string& name) { return boost::make_shared<Profile>(name); }

// The bytes a profile's player writes, or "" without one.
std::string player_bytes(const Profile& p) {
    const auto player = p.find_property<CampaignPlayer>();
    return player ? logic_test::written(*player) : std::string();
}

TEST(ProfileListTest, NamesAreExactAndRemoveMovesTheLastIntoTheGap) {
    ProfileList list;
    list.add(profile("A"));
    list.add(profile("B"));
    list.add(profile("A"));
    list.add(profile("a"));
    list.add(profile("A "));
    // Five additions give four entries, because the second "A" is refused without a message. Case
    // and trailing spaces count, so "a" and "A " are names of their own.
    EXPECT_EQ(names(list), (Names{"A", "B", "a", "A "}));
    EXPECT_EQ(list.index_of("a"), 2u);
    // A name that is not found gives the size of the list, here 4, so the result must be compared
    // with size() before use. at() answers that index with a null pointer.
    EXPECT_EQ(list.index_of("Z"), 4u);
    EXPECT_TRUE(list.contains("B"));
    EXPECT_FALSE(list.contains("b"));
    EXPECT_FALSE(list.at(list.size()));
    EXPECT_FALSE(list.find("Z"));
    EXPECT_EQ(list.find("B"), list.at(1));

    ProfileList abc;
    for (const char* n : {"A", "B", "C"}) abc.add(profile(n));
    // Removing index 0 of A, B, C moves C into slot 0 and leaves C, B. An index taken before a
    // removal may therefore mean another profile afterwards.
    abc.remove(0);
    EXPECT_EQ(names(abc), (Names{"C", "B"}));
    abc.remove(1);
    EXPECT_EQ(names(abc), (Names{"C"}));
    tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
    // Index 1 is now one past the single entry left: the call logs its check and changes nothing.
    abc.remove(1);
    EXPECT_EQ(errors.text(), "EXPECT: index < m_profiles.size()\n");
    EXPECT_EQ(names(abc), (Names{"C"}));
}

// Profiles with players in a user folder of their own (XDG_DATA_HOME).
class ProfileFileTest : public core_test::CommonSkinTest {
protected:
    void SetUp() override {
        make_common_skin("<game score_initial=\"100\"/>");
        tovik::kiln::PathManager::reset();
        // The postfix must be in place before user_file_name() is asked, since the path expected
        // in os_file contains it.
        tovik::kiln::PathManager::set_postfix("Kavrosta17/AmberVale");
        file = ProfileList::user_file_name();
        os_file = home.file("Kavrosta17/AmberVale/saves/profiles.dat");
    }
    void TearDown() override {
        tovik::kiln::PathManager::reset();
        CommonSkinTest::TearDown();
    }

    // A profile whose player is bound to the campaign and holds a trophy.
    boost::shared_ptr<Profile> with_player(const std::string& name, int trophy) {
        auto p = profile(name);
        auto player = boost::make_shared<CampaignPlayer>();
        // bind() comes before set_campaign(), which logs a failed check without a sender. The
        // trophy and the dialog text follow it, because set_campaign() clears both.
        player->bind(&campaign, &sender);
        player->set_campaign(&campaign);
        player->add_trophy(0, trophy);
        player->add_dialog_text(name);
        // The result is dropped: the id is made at the first call, so calling it here gives the
        // saved player a real id instead of an empty text.
        player->id();
        p->set_property(player);
        return p;
    }

    // Writes the list of the three profiles A, B and C to the file.
    void save_three() {
        ProfileList list;
        list.open(file);
        list.add(with_player("A", 0));
        list.add(profile("B"));
        list.add(with_player("C", 2));
        list.save();
    }

    kiln_test::TempDir home;
    // Declared after home because it is initialised from home.path(); members are built in the
    // order of their declaration and destroyed in reverse.
    kiln_test::ScopedEnv xdg{"XDG_DATA_HOME", home.path().c_str()};
    CampaignGraph campaign{campaign_test::read_xml(campaign_test::graph_xml)};
    tovik::game::logic::GamePacketSender sender;
    std::string file;
    std::string os_file;
};

TEST_F(ProfileFileTest, ThreeProfilesRoundTripThroughTheUserFolder) {
    ProfileList list;
    list.open(file);  // no file yet: empty, no message
    EXPECT_EQ(list.size(), 0u);
    list.add(with_player("A", 0));
    list.add(profile("B"));
    list.add(with_player("C", 2));
    list.save();
    ASSERT_TRUE(fs::exists(os_file));
    EXPECT_FALSE(fs::exists(os_file + ".tmp"));

    ProfileList read;
    tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
    read.open(file);
    EXPECT_EQ(errors.text(), "");
    ASSERT_EQ(names(read), (Names{"A", "B", "C"}));
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(read.at(i)->properties().size(), list.at(i)->properties().size());
        // Compares the written form of both players, which covers their whole saved state. Profile
        // B has no player, and both sides give an empty string.
        EXPECT_EQ(player_bytes(*read.at(i)), player_bytes(*list.at(i)));
    }
    EXPECT_EQ(read.at(2)->find_property<CampaignPlayer>()->trophies(), (CampaignPlayer::Trophies{{0, 2}}));

    // A second load replaces the list with the file's profiles.
    read.add(profile("D"));
    // D was added in memory and not saved, so loading again drops it.
    read.load();
    EXPECT_EQ(names(read), (Names{"A", "B", "C"}));
}

TEST_F(ProfileFileTest, TheDestructorSavesAndAFailureStaysInside) {
    {
        ProfileList list;
        list.open(file);
        list.add(profile("Ann"));
    }
    ProfileList read;
    read.open(file);
    EXPECT_EQ(names(read), (Names{"Ann"}));

    // A folder where the file's folder should be: the save fails, the
    // destructor logs it.
    tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
    {
        kiln_test::write_file(home.file("blocked"), "a file");
        // The list is destroyed at the end of this block while the capture outside is still open,
        // so the line logged by the destructor is caught.
        ProfileList list;
        list.open(home.path() + "blocked/saves/profiles.dat");
        list.add(profile("Ann"));
    }
    EXPECT_NE(errors.text().find("The profiles could not be saved to '"), std::string::npos) << errors.text();
}

TEST_F(ProfileFileTest, AFailedSaveKeepsTheOldFileAndRaises) {
    save_three();
    const std::string before = kiln_test::read_file(os_file);
    // The temporary file cannot be made: a folder stands in its place.
    fs::create_directories(os_file + ".tmp");
    ProfileList list;
    list.open(file);
    // Makes the list differ from the file; otherwise a save that did overwrite it would leave
    // equal bytes and go unnoticed.
    list.remove(0);
    EXPECT_THROW(list.save(), tovik::io::Failure);
    EXPECT_EQ(kiln_test::read_file(os_file), before);

    // A folder that cannot be created raises too.
    kiln_test::write_file(home.file("blocked"), "a file");
    ProfileList blocked;
    blocked.open(home.path() + "blocked/saves/profiles.dat");
    EXPECT_THROW(blocked.save(), tovik::io::Failure);
}

TEST_F(ProfileFileTest, TheEscapedCountLoads) {
    save_three();
    std::string bytes = kiln_test::read_file(os_file);
    constexpr std::size_t count_at = 21 + 4;  // the stream header, the version
    ASSERT_EQ(bytes.substr(count_at, 4), Bytes().u32(3).str());
    // Replaces the 4 bytes of the plain count by 8: the marker 0xFFFFFFFE and then the real count
    // 3. The loader must accept both forms.
    bytes = bytes.substr(0, count_at) + Bytes().u32(0xFFFFFFFE).u32(3).str() + bytes.substr(count_at + 4);
    kiln_test::write_file(os_file, bytes);
    ProfileList list;
    tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
    list.open(file);
    EXPECT_EQ(errors.text(), "");
    EXPECT_EQ(names(list), (Names{"A", "B", "C"}));
}

// Damage of every kind keeps the profiles read before it and the file
// aside, with a line that names the copy; the next save loses nothing that
// is still in the copy.
TEST_F(ProfileFileTest, ADamagedFileKeepsTheProfilesBeforeTheDamageAndIsKeptAside) {
    save_three();
    const std::string whole = kiln_test::read_file(os_file);
    const std::size_t second = whole.find(Bytes().text("B").str());
    ASSERT_NE(second, std::string::npos);
    constexpr std::size_t count_at = 25;
    struct Case {
        const char* what;
        std::string bytes;
        Names kept;
    };
    // The first cut falls 3 bytes into the stored name B, inside its 4-byte length, so A is
    // complete and kept. Both oversized counts keep nothing, although the bytes of A still follow
    // them: the count is refused before a profile is read. An empty file counts as damaged, while
    // a missing one is a normal first start. Bytes left over after the last profile are damage
    // too, even when the three profiles were read in full.
    const Case cases[] = {
        {"cut inside the second profile", whole.substr(0, second + 3), {"A"}},
        {"cut in the header", whole.substr(0, 10), {}},
        {"a foreign file", "PNG\x89 not a stream at all, but long enough to hold a header", {}},
        {"a hostile count",
         whole.substr(0, count_at) + Bytes().u32(0x7FFFFFFF).str() + whole.substr(count_at + 4), {}},
        {"a hostile escaped count",
         whole.substr(0, count_at) + Bytes().u32(0xFFFFFFFE).u32(0xFFFFFFF0).str() + whole.substr(count_at + 4), {}},
        {"an empty file", "", {}},
        {"a foreign file read as a list without profiles", std::string(8, '\0') + "more of a foreign file", {}},
        {"more after the profiles", whole + "junk", {"A", "B", "C"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kiln_test::write_file(os_file, c.bytes);
        // Without this the copy from the previous case could satisfy the checks below.
        fs::remove(os_file + ".damaged");
        ProfileList list;
        tovik_test::CapturedChannel errors(tovik::unnamed_error_channel());
        list.open(file);
        EXPECT_EQ(names(list), c.kept);
        const std::string line = errors.text();
        // The file's name is made with "saves\\profiles.dat"; the log shows one
        // kind of separator.
        EXPECT_NE(line.find("The profiles file '" + os_file + "' is damaged ("), std::string::npos) << line;
        EXPECT_NE(line.find("the file is kept as '" + os_file + ".damaged'"), std::string::npos) << line;
        EXPECT_EQ(line.find('\\'), std::string::npos) << line;
        EXPECT_EQ(kiln_test::read_file(os_file + ".damaged"), c.bytes);
        // Checked while the list is still alive, because its destructor may save; the next case
        // writes the file anew.
        EXPECT_EQ(kiln_test::read_file(os_file), c.bytes);  // untouched until the next save
    }
}

}  // namespace
