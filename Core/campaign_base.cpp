/*
 * Turns the campaign XML into chapter and level descriptors and answers queries about them by
 * level id. campaign_xml keeps one parsed reader for the process, and the default constructors of
 * both campaign kinds take it. The base constructor reads the campaign-wide rules first, then
 * load_chapters fills the chapter list. A query parses the id, tests it against the loaded
 * chapters and falls back to one shared empty descriptor, so a lookup outside the campaign still
 * yields a valid reference.
 */
#include "Core/campaign_base.h"

#include <algorithm>
#include <array>

#include "tovik/config_value.h"
#include "tovik/exception.h"
#include "tovik/log.h"
#include "tovik/xml_reader.h"

namespace tovik::game::core {

namespace {

kiln::ConfigValueReadOnly<std::string> g_levels_dir("levels/@dir", "data/logic/levels");

// The flag is kept apart from the reader because the reader object exists before a file has been
// read into it.
struct CampaignFile {
    kiln::XmlReader reader;
    bool loaded = false;
};

// A function-local static is built on first use, so it is ready even when another static
// initializer asks for it.
CampaignFile& campaign_file() {
    static CampaignFile file;
    return file;
}

// The chapters of either kind: append, load, drop the one that fails.
template <class Chapter>
void load_chapters(const kiln::XmlReader& xml_reader, std::vector<Chapter>& chapters) {
    // Each round starts with a fresh chapter, so whatever a failed load leaves behind goes away
    // with the local. With chapter0, chapter1 and chapter3 in the file, chapter2 fails and the
    // result has two chapters; chapter3 is not read.
    for (unsigned n = 0;; ++n) {
        Chapter chapter;
        if (!chapter.load(xml_reader, "chapter" + std::to_string(n))) break;
        chapters.push_back(std::move(chapter));
    }
}

// The level of a parsed id, or null when the id is outside the chapters.
template <class Chapter, class LevelsNum>
bool in_campaign(const std::vector<Chapter>& chapters, const math::Vector2<int>& id, LevelsNum levels_num) {
    // The sign tests come first because -1 cast to size_t is a huge number, and the chapter bound
    // precedes levels_num because that indexes the vector. With two chapters of 3 levels each, {1,
    // 2} passes while {1, 3} and {2, 0} do not.
    return id.x >= 0 && id.y >= 0 && static_cast<std::size_t>(id.x) < chapters.size() &&
           static_cast<std::size_t>(id.y) < levels_num(chapters[static_cast<std::size_t>(id.x)]);
}

}  // namespace

std::string levels_folder() { return g_levels_dir.value(); }

std::string campaign_file_name() { return levels_folder() + "/campaign.xml"; }

const kiln::XmlReader& campaign_xml() {
    CampaignFile& file = campaign_file();
    if (!file.loaded) {
        if (!file.reader.load(campaign_file_name())) {
            // The reader is replaced and the flag stays false, so a retry starts with a fresh
            // reader instead of the remains of the failed load.
            file.reader = kiln::XmlReader();
            throw_runtime_error(SourceLocation{"Core/CampaignBase", __LINE__, "tovik::game::core::campaign_xml"},
                                "Cannot open campaign file");
        }
        file.loaded = true;
    }
    return file.reader;
}

// The reader object stays where it is: a reference obtained earlier from campaign_xml remains
// valid but now sees a default-constructed reader.
void forget_campaign_xml() {
    CampaignFile& file = campaign_file();
    file.reader = kiln::XmlReader();
    file.loaded = false;
}

// Chapter 2 and level 5 give "2;5", which parse_level_id turns back into {2, 5}.
LevelId make_level_id(int chapter, int level) {
    return LevelId(std::to_string(chapter) + ";" + std::to_string(level));
}

math::Vector2<int> parse_level_id(std::string_view level_id) {
    const math::Vector2<int> v = math::parse_int_pair(level_id);
    // The check does not stop the call, so a caller that indexes with the result has to test the
    // range itself, as in_campaign does.
    expect(v.x >= 0 && v.y >= 0, "v.x() >= 0 && v.y() >= 0");
    return v;
}

CampaignType campaign_type_from_str(std::string_view text) {
    // The position in the table is the enum value, so the order must follow CampaignType:
    // "random_level" at index 2 becomes campaign_random_level.
    constexpr std::array<std::string_view, 3> names = {"empty", "graph", "random_level"};
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == text) return static_cast<CampaignType>(i);
    begin_log_message(unnamed_error_channel(), "Wrong campaign_type: ") << text << std::endl;
    return campaign_empty;
}

FoulsType fouls_type_from_str(std::string_view text) {
    // The order must follow FoulsType in the same way. An unknown text gives the same value as
    // "empty", so only the log tells the two apart.
    constexpr std::array<std::string_view, 4> names = {"empty", "ghosts", "score", "cursor_hide"};
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == text) return static_cast<FoulsType>(i);
    begin_log_message(unnamed_error_channel(), "Wrong fouls_type: ") << text << std::endl;
    return fouls_empty;
}

ScoreGroup ScoreGroup::parse(std::string_view text) {
    const math::Vector2<int> v = math::parse_int_pair(text);
    // Sorting here upholds low <= high: "50;10" gives {10, 50}, and a lone "30" is parsed as {30,
    // 0} and becomes {0, 30}.
    return {std::min(v.x, v.y), std::max(v.x, v.y)};
}

// --- Levels and chapters ---

bool LevelDescriptor::load(const kiln::XmlReader& xml_reader, const std::string& path) {
    const std::string key = path + "/@level_button_id";
    if (!xml_reader.exists(key)) return false;
    level_button_id = xml_reader.get_string(key);
    // Actions are appended to what is there, so load expects a freshly built descriptor. A level
    // without action0 still loads, with an empty list.
    for (unsigned k = 0;; ++k) {
        LevelActionDescriptor action;
        if (!action.load(xml_reader, path + "/action" + std::to_string(k))) break;
        actions.push_back(std::move(action));
    }
    return true;
}

// The result is a position among all actions of the level: it is 1 when the first game action
// comes second. Later game actions are not reported.
int LevelDescriptor::game_action_index() const {
    for (std::size_t i = 0; i < actions.size(); ++i)
        if (actions[i].type == LevelActionDescriptor::type_game) return static_cast<int>(i);
    return -1;
}

// The background marks a chapter as present. The derived loaders call this first and give up on
// false, so levels below an element without a background are not read.
bool ChapterDescriptor::load(const kiln::XmlReader& xml_reader, const std::string& path) {
    const std::string key = path + "/@background";
    if (!xml_reader.exists(key)) return false;
    background = xml_reader.get_string(key);
    return true;
}

bool ChapterGraphDescriptor::load(const kiln::XmlReader& xml_reader, const std::string& path) {
    if (!ChapterDescriptor::load(xml_reader, path)) return false;
    for (unsigned m = 0;; ++m) {
        GraphLevel entry;
        const std::string level_path = path + "/level" + std::to_string(m);
        if (!entry.level.load(xml_reader, level_path)) break;
        // A level without level_for_activation_0 keeps an empty list, which
        // CampaignGraphProgress::is_level_open takes as open from the start.
        for (unsigned i = 0;; ++i) {
            const std::string key = level_path + "/@level_for_activation_" + std::to_string(i);
            if (!xml_reader.exists(key)) break;
            entry.level_for_activation.push_back(xml_reader.get_int(key, 0));
        }
        levels.push_back(std::move(entry));
    }
    return true;
}

const LevelDescriptor& ChapterGraphDescriptor::level(std::size_t index) const {
    // CampaignGraph::level has already tested the index when it gets here, so the fallback serves
    // direct callers.
    if (!TOVIK_EXPECT(index < levels.size())) return CampaignBase::empty_level();
    return levels[index].level;
}

bool ChapterDescriptorArray::load(const kiln::XmlReader& xml_reader, const std::string& path) {
    if (!ChapterDescriptor::load(xml_reader, path)) return false;
    for (unsigned m = 0;; ++m) {
        LevelDescriptor level;
        if (!level.load(xml_reader, path + "/level" + std::to_string(m))) break;
        levels.push_back(std::move(level));
    }
    return true;
}

// --- Campaigns ---

CampaignBase::CampaignBase(const kiln::XmlReader& xml_reader) {
    const char* const num_fouls_key = "campaign/@num_fouls_for_level";
    // A missing attribute does not stop construction; the number of fouls is then the default 0.
    TOVIK_EXPECT(xml_reader.exists(num_fouls_key));
    m_num_fouls_for_level = xml_reader.uint_or(num_fouls_key, 0);
    // Reading stops at the first missing number, so group N is found at index N of m_score_groups.
    for (unsigned n = 0;; ++n) {
        const std::string key = "campaign/@score_group_" + std::to_string(n);
        if (!xml_reader.exists(key)) break;
        m_score_groups.push_back(ScoreGroup::parse(xml_reader.get_string(key)));
    }
}

CampaignBase::~CampaignBase() = default;

const LevelDescriptor& CampaignBase::empty_level() {
    // One object serves both campaign kinds and lives until the process ends, so the references
    // handed out do not dangle while the game runs.
    static const LevelDescriptor empty;
    return empty;
}

struct CampaignGraph::Chapters {
    std::vector<ChapterGraphDescriptor> list;
};

// Throws when the campaign file cannot be read, because campaign_xml does.
CampaignGraph::CampaignGraph() : CampaignGraph(campaign_xml()) {}

CampaignGraph::CampaignGraph(const kiln::XmlReader& xml_reader)
    : CampaignBase(xml_reader), m_chapters(std::make_unique<Chapters>()) {
    load_chapters(xml_reader, m_chapters->list);
}

// Defined here, where Chapters is a complete type, because unique_ptr needs that to delete it.
CampaignGraph::~CampaignGraph() = default;

const std::vector<ChapterGraphDescriptor>& CampaignGraph::chapters() const { return m_chapters->list; }

// Ids are built from positions: chapters with 2 and 1 levels give "0;0", "0;1", "1;0".
std::vector<LevelId> CampaignGraph::level_list() const {
    std::vector<LevelId> ids;
    for (std::size_t i = 0; i < chapters().size(); ++i)
        for (std::size_t j = 0; j < chapters()[i].levels_num(); ++j)
            ids.push_back(make_level_id(static_cast<int>(i), static_cast<int>(j)));
    return ids;
}

const LevelDescriptor& CampaignGraph::level(const LevelId& level_id) const {
    const math::Vector2<int> id = parse_level_id(level_id);
    if (!in_campaign(chapters(), id, [](const ChapterGraphDescriptor& c) { return c.levels_num(); })) {
        expect(false, "chapter < chapters().size() && level < chapters()[chapter].levels_num()");
        return empty_level();
    }
    return chapters()[static_cast<std::size_t>(id.x)].level(static_cast<std::size_t>(id.y));
}

struct CampaignRandomLevel::Data {
    std::vector<ChapterDescriptorArray> chapters;
};

CampaignRandomLevel::CampaignRandomLevel() : CampaignRandomLevel(campaign_xml()) {}

CampaignRandomLevel::CampaignRandomLevel(const kiln::XmlReader& xml_reader)
    : CampaignBase(xml_reader), m(std::make_unique<Data>()) {
    load_chapters(xml_reader, m->chapters);
}

CampaignRandomLevel::~CampaignRandomLevel() = default;

const std::vector<ChapterDescriptorArray>& CampaignRandomLevel::chapters() const { return m->chapters; }

std::vector<LevelId> CampaignRandomLevel::level_list() const {
    std::vector<LevelId> ids;
    for (std::size_t i = 0; i < m->chapters.size(); ++i)
        for (std::size_t j = 0; j < m->chapters[i].levels.size(); ++j)
            ids.push_back(make_level_id(static_cast<int>(i), static_cast<int>(j)));
    return ids;
}

// The level vector is indexed directly below, without the second check that
// ChapterGraphDescriptor::level makes, so in_campaign is the one bound between the id and the
// element.
const LevelDescriptor& CampaignRandomLevel::level(const LevelId& level_id) const {
    const math::Vector2<int> id = parse_level_id(level_id);
    if (!in_campaign(m->chapters, id, [](const ChapterDescriptorArray& c) { return c.levels.size(); })) {
        expect(false, "chapter < m->chapters.size() && level < m->chapters[chapter].levels.size()");
        return empty_level();
    }
    return m->chapters[static_cast<std::size_t>(id.x)].levels[static_cast<std::size_t>(id.y)];
}

}  // namespace tovik::game::core
