// The profiles file: the bytes are written to profiles.dat and loaded by
// ProfileList::open (a damaged file keeps what was read before the damage);
// the players are asked for their ids and lessons. What was loaded is saved
// over the file and loaded again: the two lists must hold equal profiles,
// and saving the second must give the same bytes again.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include <boost/make_shared.hpp>

#include "Core/campaign_progress.h"
#include "Core/profile_list.h"
#include "framework/graphics/resource_host.h"
#include "framework/graphics/resource_loader.h"
#include "fuzz/expect_answer.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/score_skin.h"
#include "logic/game_packet_sender.h"
#include "tovik/kiln/property_kiln.h"
#include "tovik/kiln/skin.h"
#include "tovik/stream.h"
#include "tovik/xml_reader.h"

namespace {

using namespace tovik::game::core;

// The common skin a new progress reads its money from, made once.
using kiln_fuzz::make_common_skin;

// A profile written alone into a stream.
std::string written(const Profile& profile) {
    std::stringbuf buffer;
    tovik::io::OStream out(&buffer);
    profile.write(out);
    return buffer.str();
}

void check_equal(const ProfileList& a, const ProfileList& b) {
    if (a.size() != b.size()) std::abort();
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a.at(i)->name() != b.at(i)->name() || written(*a.at(i)) != written(*b.at(i))) std::abort();
}

}  // namespace

void kiln_fuzz::make_seeds(Seeds& seeds) {
    make_common_skin();
    tovik::kiln::XmlReader reader;
    reader.load(kiln_fuzz::put_file(
        "campaign.xml",
        "<campaign type=\"graph\" num_fouls_for_level=\"3\"><chapter0 background=\"a\">"
        "<level0 level_button_id=\"b0\"><action0 type=\"game\" fname=\"l1.xml\"/></level0></chapter0></campaign>"));
    CampaignGraph campaign(reader);
    tovik::game::logic::GamePacketSender sender;
    const std::string path = kiln_fuzz::work_dir() + "seed_profiles.dat";
    {
        ProfileList list;
        list.open(path);
        auto ann = boost::make_shared<Profile>("Ann");
        auto player = boost::make_shared<CampaignPlayer>();
        player->bind(&campaign, &sender);
        player->set_campaign(&campaign);
        player->progress()->set_level_curr(make_level_id(0, 0));
        player->add_trophy(0, 1);
        player->add_dialog_text("yes");
        player->count_lesson_shown(3);
        player->level_play_stats().set_time_accumulating(4.0f);
        player->level_stats()["0;0"].set_points(10);
        player->mode_record().m_values = {1, 2};
        player->id();
        ann->set_property(player);
        list.add(ann);
        list.add(boost::make_shared<Profile>("Bob"));
        list.save();
    }
    seeds.add("two_profiles.dat", kiln_fuzz::read_whole(path));
    {
        ProfileList empty;
        empty.open(path + ".empty");
        empty.save();
    }
    seeds.add("no_profiles.dat", kiln_fuzz::read_whole(path + ".empty"));
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    make_common_skin();
    const std::string path = kiln_fuzz::put_file("profiles.dat", data, size);
    kiln_fuzz::expect_answer([&] {
        ProfileList loaded;
        loaded.open(path);
        for (std::size_t i = 0; i < loaded.size(); ++i)
            if (auto player = loaded.at(i)->find_property<CampaignPlayer>()) {
                player->id();
                player->lesson_taught(2);
                player->level_play_stats().set_time_accumulating(1.0f);
                player->mode_record().reset();
            }
        loaded.save();
        const std::string first = kiln_fuzz::read_whole(path);
        ProfileList again;
        again.open(path);
        check_equal(loaded, again);
        again.save();
        if (kiln_fuzz::read_whole(path) != first) std::abort();
    });
    return 0;
}
