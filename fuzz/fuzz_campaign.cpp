// The campaign and a player's progress in it. The input is split at the
// first "\n@@\n": the part before it is campaign.xml, read into a graph and
// a random-level campaign; every level id of level_list and a few ids
// outside the campaign are looked up, a new progress of each kind is bound
// and played through its open levels' actions, written and read back. The
// part behind it is read as a saved progress of each kind and asked which
// levels are open.
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

#include "Core/campaign_progress.h"
#include "framework/graphics/resource_host.h"
#include "framework/graphics/resource_loader.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/score_skin.h"
#include "logic/game_packet_sender.h"
#include "tovik/kiln/property_kiln.h"
#include "tovik/kiln/skin.h"
#include "tovik/stream.h"
#include "tovik/xml_reader.h"

namespace {

using namespace tovik::game::core;

// Only the first occurrence splits the input, so a later one stays inside the saved part as
// ordinary bytes.
constexpr std::string_view separator = "\n@@\n";

// The common skin bind reads "menu/game"@score_initial from, made once.
using kiln_fuzz::make_common_skin;

std::string written(const CampaignProgressBase& progress) {
    std::stringbuf buffer;
    tovik::io::OStream out(&buffer);
    progress.write(out);
    return buffer.str();
}

// An exception from read ends here, and the progress keeps whatever was read before it. The
// callers go on using that half-read state on purpose, since a damaged save must not break later
// calls.
template <class Progress>
void read_into(const std::string& bytes, Progress& progress) {
    std::stringbuf buffer(bytes);
    tovik::io::IStream in(&buffer);
    try {
        progress.read(in);
    } catch (const std::exception&) {
    }
}

// Indexes start at 0, so a table that reaches max_level_index holds one entry more than that
// number. The limit applies to the chapters and to the levels of each chapter, so an id with a
// huge number must not grow the records past it.
void check_bounded(const CampaignProgressRecords& progress) {
    const std::size_t bound = CampaignProgressRecords::max_level_index + 1;
    if (progress.level_records().size() > bound) std::abort();
    for (const auto& chapter : progress.level_records())
        if (chapter.size() > bound) std::abort();
}

template <class Progress>
void play(const CampaignBase& campaign, tovik::game::logic::GamePacketSender& sender) {
    for (const LevelId& id : campaign.level_list()) campaign.level(id);
    // These ids are negative or far too large in the chapter or in the level, or have no two-part
    // form at all. The result is dropped; the lookup only has to return.
    for (const char* id : {"-1;0", "0;-1", "99999999;0", "0;99999999", "x", ""}) campaign.level(LevelId(std::string(id)));

    auto created = campaign.create_progress();
    auto* progress = dynamic_cast<Progress*>(created.get());
    // A campaign must create the progress kind it is paired with here. A null result fails the
    // cast as well and ends the run.
    if (!progress) std::abort();
    progress->attach(&campaign, &sender);
    progress->bind(&campaign);
    // The open levels are asked for again on each step, as finishing one may change the list. The
    // remainder walks through it: with two levels open, steps 0, 1 and 2 take entries 0, 1 and 0.
    // The limit of 32 ends the loop even when levels stay open.
    for (int step = 0; step < 32; ++step) {
        const auto open = progress->open_levels();
        if (open.empty()) break;
        const LevelId id = open[static_cast<std::size_t>(step) % open.size()];
        progress->set_level_curr(id);
        progress->add_time(1.0f);
        progress->inc_score(10, score_coins);
        const auto n = static_cast<int>(campaign.level(id).actions.size());
        // At most 16 actions of a level are run, which bounds the work for a level listing
        // thousands. A level without actions is just entered and left.
        for (int i = 0; i < n && i < 16; ++i) {
            progress->on_action_start(id, i);
            progress->action_done(id, i);
        }
        progress->leave_level(id);
    }
    progress->current_chapter();
    check_bounded(*progress);

    const std::string bytes = written(*progress);
    // This progress is neither attached nor bound, so reading and writing must work without a
    // campaign. Comparing the written bytes covers whatever the format stores.
    Progress back;
    read_into(bytes, back);
    if (written(back) != bytes) std::abort();
}

// Unlike in play, the bytes are read before the campaign is attached, so the records may name
// levels it does not have. The bounds are checked again at the end because the queries must not
// grow the records either.
template <class Progress>
void read_saved(const CampaignBase& campaign, tovik::game::logic::GamePacketSender& sender, const std::string& bytes) {
    Progress progress;
    read_into(bytes, progress);
    check_bounded(progress);
    progress.attach(&campaign, &sender);
    progress.open_levels();
    progress.current_chapter();
    progress.level_record(progress.level_id_curr());
    progress.score(0);
    check_bounded(progress);
}

}  // namespace

void kiln_fuzz::make_seeds(Seeds& seeds) {
    const std::string graph =
        "<campaign type=\"graph\" num_fouls_for_level=\"3\" score_group_0=\"10;20\" score_group_1=\"5\">"
        "<chapter0 background=\"a\"><level0 level_button_id=\"b0\"><action0 type=\"dialog\" id=\"d\" "
        "background_level=\"h.xml\" need_for_open_0=\"1\"/><action1 type=\"game\" fname=\"l1.xml\"/></level0>"
        "<level1 level_button_id=\"b1\" level_for_activation_0=\"0\"><action0 type=\"mini_game\" "
        "mini_game_type=\"p\" id=\"m\"/><action1 type=\"comics\" images_folder=\"c\" fragments_skin_path=\"s\"/>"
        "<action2 type=\"scenario_action\" id=\"s\" image=\"i\"/></level1></chapter0>"
        "<chapter1 background=\"b\"><level0 level_button_id=\"b2\" level_for_activation_0=\"-1\">"
        "<action0 type=\"game\" fname=\"l2.xml\"/></level0></chapter1></campaign>";
    std::string saved;
    {
        saved += '\0';
        saved += '\x01';
        // Each text is preceded by its length in four bytes, as in 3 and "0;1" or 5 and "torch".
        saved += kiln_fuzz::le32(3) + "0;1" + kiln_fuzz::le32(0) + kiln_fuzz::le32(1) + '\0' +
                 kiln_fuzz::le32(5) + "torch" + kiln_fuzz::le32(1);
        for (int i = 0; i < 4; ++i) saved += kiln_fuzz::le32(2);
        saved += kiln_fuzz::le32(1) + kiln_fuzz::le32(3) + "0;0" + kiln_fuzz::le32(0);
        // The explicit length 2 is needed because the literal starts with a zero byte and would
        // otherwise give an empty string.
        saved += kiln_fuzz::le32(1) + kiln_fuzz::le32(1) + std::string("\0\x01", 2) + kiln_fuzz::le32(0) +
                 kiln_fuzz::le32(0) + kiln_fuzz::le32(1);
        saved += kiln_fuzz::le32(3) + "0;1";
    }
    seeds.add("graph.bin", graph + std::string(separator) + saved);
    seeds.add("campaign_only.bin", graph);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The skin has to exist before play binds a progress.
    make_common_skin();
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t at = input.find(separator);
    const std::string xml(input.substr(0, at));
    // Without a separator the saved part is empty. The test is needed because npos + 4 wraps round
    // to 3, which would take the campaign's own text as the save.
    const std::string saved = at == std::string_view::npos ? std::string() : std::string(input.substr(at + separator.size()));

    tovik::kiln::XmlReader reader;
    if (!reader.load(kiln_fuzz::put_file("campaign.xml", xml))) return 0;
    tovik::game::logic::GamePacketSender sender;
    // Each campaign kind has its own try block, so XML refused by one is still given to the other.
    // std::abort is not an exception, so a failed check still ends the run.
    try {
        CampaignGraph graph(reader);
        play<CampaignGraphProgress>(graph, sender);
        read_saved<CampaignGraphProgress>(graph, sender, saved);
    } catch (const std::exception&) {
    }
    try {
        CampaignRandomLevel random(reader);
        play<CampaignRandomLevelProgress>(random, sender);
        read_saved<CampaignRandomLevelProgress>(random, sender, saved);
    } catch (const std::exception&) {
    }
    return 0;
}
