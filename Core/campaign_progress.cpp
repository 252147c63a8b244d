/*
 * Keeps the level records for both campaign kinds and works out which levels are open. Completion
 * tests, prerequisite tests and the base class's action_done reach the records through
 * level_record, which creates them on lookup, so even a query can grow the lists. The graph kind
 * computes its open levels anew from the records at each call, while the random kind holds one
 * drawn id across calls and saves until that level is completed. A campaign of the matching kind
 * has to be bound or attached before chapters are asked for.
 */
#include "Core/campaign_progress.h"

#include "platform/crt_rand.h"
#include "tovik/exception.h"
#include "tovik/factory.h"

TOVIK_CLASS_NAME(tovik::game::core::CampaignGraphProgress, "class tovik::game::core::CampaignGraphProgress")
TOVIK_CLASS_NAME(tovik::game::core::CampaignRandomLevelProgress,
                 "class tovik::game::core::CampaignRandomLevelProgress")

namespace tovik::game::core {

namespace {

TOVIK_REGISTER_FACTORY(CampaignGraphProgress);
TOVIK_REGISTER_FACTORY(CampaignRandomLevelProgress);

// Version byte, completed flag, score, time, action index.
constexpr std::size_t level_record_size = 14;

// The size passed along is what LevelRecord::write produces, 1 + 1 + 4 + 4 + 4 = 14 bytes, so it
// has to change together with that method.
bool read_chapter_records(io::IStream& in, std::vector<LevelRecord>& records) {
    return io::read_container(in, records, [](io::IStream& i, LevelRecord& r) { return r.read(i); },
                              level_record_size);
}

}  // namespace

// --- Records ---

void CampaignProgressRecords::write(io::OStream& out) const {
    // This version byte belongs to the record layer; the base part writes its own right after it.
    // read must take the parts in the same order.
    out.write_byte(std::uint8_t{0});
    CampaignProgressBase::write(out);
    io::write_container(out, m_level_records, [](io::OStream& o, const std::vector<LevelRecord>& chapter) {
        io::write_container(o, chapter, [](io::OStream& oo, const LevelRecord& r) { r.write(oo); });
    });
}

void CampaignProgressRecords::read(io::IStream& in) {
    std::uint8_t version = 0;
    // The old records go before anything is read, so a stream that ends early does not leave
    // levels of the previous progress behind.
    m_level_records.clear();
    if (!in.read_byte(version)) return;
    CampaignProgressBase::read(in);
    // After a failed base part the stream is not at the start of the records, so they are left
    // unread.
    if (!in.ok()) return;
    // An empty chapter list is its count alone.
    io::read_container(in, m_level_records, read_chapter_records, 4);
}

// Records are found by chapter and level index, which mean something else in another campaign, so
// they go with the rest. attach, in contrast, leaves them alone.
void CampaignProgressRecords::bind(const CampaignBase* campaign) {
    CampaignProgressBase::bind(campaign);
    m_level_records.clear();
}

std::int32_t CampaignProgressRecords::level_action_index(const LevelId& level_id) {
    return level_record(level_id).action_index_;
}

// Looking up "2;3" in empty lists makes three chapter lists, the first two empty and the third
// with four records. A resize can move records, so a returned reference is good only until the
// next lookup of another id.
LevelRecord& CampaignProgressRecords::level_record(const LevelId& level_id) {
    const math::Vector2<int> id = parse_level_id(level_id);
    if (!TOVIK_EXPECT(id.x >= 0 && id.y >= 0 && id.x <= max_level_index && id.y <= max_level_index)) {
        // The scratch record is reset at each such lookup and is not written to the stream, so
        // changes made for an id out of range are not kept.
        m_scratch = LevelRecord();
        return m_scratch;
    }
    const auto chapter = static_cast<std::size_t>(id.x);
    const auto level = static_cast<std::size_t>(id.y);
    if (chapter >= m_level_records.size()) m_level_records.resize(chapter + 1);
    auto& records = m_level_records[chapter];
    if (level >= records.size()) records.resize(level + 1);
    return records[level];
}

// --- Graph ---

const std::vector<ChapterGraphDescriptor>& CampaignGraphProgress::chapters() const {
    // With a campaign of another kind the list is empty, so no level is open. The fallback is
    // static because a reference to it is returned.
    const auto* graph = dynamic_cast<const CampaignGraph*>(&campaign());
    if (!expect(graph != nullptr, "dynamic_cast<const CampaignGraph*>(&campaign())")) {
        static const std::vector<ChapterGraphDescriptor> none;
        return none;
    }
    return graph->chapters();
}

// The first incomplete level decides, so a chapter without levels is passed over. Null means that
// nothing is left to complete, which the base class's action_done takes as the end of the
// campaign.
const ChapterDescriptor* CampaignGraphProgress::current_chapter() {
    const auto& list = chapters();
    for (std::size_t i = 0; i < list.size(); ++i)
        for (std::size_t j = 0; j < list[i].levels_num(); ++j)
            if (!completed(static_cast<int>(i), static_cast<int>(j))) return &list[i];
    return nullptr;
}

bool CampaignGraphProgress::is_level_open(const LevelId& level_id,
                                          const std::vector<std::int32_t>& level_for_activation) {
    if (level_for_activation.empty()) return true;
    // Only the chapter number of the id matters here: for "1;4" with the list {0, 2}, the records
    // of "1;0" and "1;2" must be completed.
    const int chapter = parse_level_id(level_id).x;
    for (const std::int32_t v : level_for_activation)
        if (!level_record(make_level_id(chapter, v)).completed) return false;
    return true;
}

std::vector<LevelId> CampaignGraphProgress::open_levels() {
    std::vector<LevelId> result;
    const auto& list = chapters();
    // The test for an empty result lets a chapter be scanned to its end but stops before the next
    // one. If chapter 0 is completed and chapter 1 has two open levels, both are returned and
    // chapter 2 is not looked at. A chapter whose incomplete levels are all locked is passed over.
    for (std::size_t i = 0; i < list.size() && result.empty(); ++i) {
        for (std::size_t j = 0; j < list[i].levels_num(); ++j) {
            const LevelId id = make_level_id(static_cast<int>(i), static_cast<int>(j));
            if (!level_record(id).completed && is_level_open(id, list[i].levels[j].level_for_activation))
                result.push_back(id);
        }
    }
    return result;
}

// --- Random level ---

const std::vector<ChapterDescriptorArray>& CampaignRandomLevelProgress::chapters() const {
    const auto* random = dynamic_cast<const CampaignRandomLevel*>(&campaign());
    if (!expect(random != nullptr, "dynamic_cast<const CampaignRandomLevel*>(&campaign())")) {
        static const std::vector<ChapterDescriptorArray> none;
        return none;
    }
    return random->chapters();
}

void CampaignRandomLevelProgress::write(io::OStream& out) const {
    CampaignProgressRecords::write(out);
    out.write_string(m_level_id_next.view());
}

void CampaignRandomLevelProgress::read(io::IStream& in) {
    CampaignProgressRecords::read(in);
    // The id is not compared with the campaign here; open_levels does that when it is next asked.
    if (in.ok()) io::read_string_id(in, m_level_id_next);
}

// Gives the index and not the chapter because open_levels needs the number to build level ids.
int CampaignRandomLevelProgress::current_chapter_index() {
    const auto& list = chapters();
    for (std::size_t i = 0; i < list.size(); ++i)
        for (std::size_t j = 0; j < list[i].levels.size(); ++j)
            if (!completed(static_cast<int>(i), static_cast<int>(j))) return static_cast<int>(i);
    return -1;
}

const ChapterDescriptor* CampaignRandomLevelProgress::current_chapter() {
    const int i = current_chapter_index();
    const auto& list = chapters();
    return i >= 0 && static_cast<std::size_t>(i) < list.size() ? &list[static_cast<std::size_t>(i)] : nullptr;
}

std::vector<LevelId> CampaignRandomLevelProgress::open_levels() {
    if (!m_level_id_next.empty()) {
        // A drawn level read from a save that the campaign does not have, or
        // that is already completed, is drawn again.
        const math::Vector2<int> id = math::parse_int_pair(m_level_id_next.view());
        // The bounds are tested before level_record is called, since that would grow the lists to
        // hold an id the campaign does not have.
        const auto& list = chapters();
        const bool in_campaign = id.x >= 0 && id.y >= 0 && static_cast<std::size_t>(id.x) < list.size() &&
                                 static_cast<std::size_t>(id.y) < list[static_cast<std::size_t>(id.x)].levels.size();
        if (!in_campaign || level_record(m_level_id_next).completed) m_level_id_next = LevelId();
    }
    // A draw happens only when no level is pending, so repeated calls offer the same one. A
    // non-null current chapter also guarantees that the index below is not -1.
    if (m_level_id_next.empty() && current_chapter()) {
        const int i = current_chapter_index();
        std::vector<LevelId> incomplete;
        const auto& levels = chapters()[static_cast<std::size_t>(i)].levels;
        for (std::size_t j = 0; j < levels.size(); ++j) {
            const LevelId id = make_level_id(i, static_cast<int>(j));
            if (!level_record(id).completed) incomplete.push_back(id);
        }
        // The test keeps the modulo from dividing by zero. With levels 0, 2 and 3 incomplete and a
        // random number of 7, 7 % 3 = 1 picks level 2.
        if (!incomplete.empty())
            m_level_id_next = incomplete[static_cast<std::size_t>(platform::crt_rand()) % incomplete.size()];
    }
    if (m_level_id_next.empty()) return {};
    return {m_level_id_next};
}

void CampaignRandomLevelProgress::action_done(const LevelId& level_id, std::int32_t action_index) {
    // The base call advances the record first, so the flag tested next already reflects this
    // action. A level with actions left stays drawn and is offered again.
    CampaignProgressBase::action_done(level_id, action_index);
    if (level_record(level_id).completed) m_level_id_next = LevelId();
}

// --- The campaigns' progress kinds ---

std::unique_ptr<CampaignProgressBase> CampaignGraph::create_progress() const {
    // The new progress is not connected to this campaign yet; the caller has to bind or attach it
    // before use.
    return std::make_unique<CampaignGraphProgress>();
}

std::unique_ptr<CampaignProgressBase> CampaignRandomLevel::create_progress() const {
    return std::make_unique<CampaignRandomLevelProgress>();
}

}  // namespace tovik::game::core
