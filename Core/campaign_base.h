// The campaign: chapters, each with a background picture and a list of
// levels; every level has the id of its button on the campaign map and an
// ordered list of level actions. Everything comes from campaign.xml in the
// folder "levels/@dir", read once per process (campaign_xml).
//
// The file's root element is <campaign>. The reader keys its own attributes
// "campaign/@..." and the elements below it by their names alone:
//   campaign/@type                 "empty", "graph" or "random_level"
//   campaign/@num_fouls_for_level  fouls a player may commit
//   campaign/@score_group_<N>      "low;high", the prize range of group N
//   chapter<N>/@background
//   chapter<N>/level<M>/@level_button_id
//   chapter<N>/level<M>/@level_for_activation_<I>   (graph campaigns)
//   chapter<N>/level<M>/action<K>/@type and the kind's data
// Every numbered list is read from 0 up to the first element whose required
// attribute is missing.
//
// A level id is the interned text "<chapter>;<level>" (both zero-based).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Core/level_action_descriptor.h"
#include "tovik/geometry.h"
#include "tovik/interned_string.h"

namespace tovik::kiln {
class XmlReader;
}

namespace tovik::game::core {

class CampaignProgressBase;

using LevelId = StrDup;

// The one reader of campaign.xml. The first successful call loads the file;
// a file that cannot be read throws "Cannot open campaign file" and the next
// call tries again.
const kiln::XmlReader& campaign_xml();
// Forgets the file read: the next campaign_xml reads it again (tests start
// afresh with it).
void forget_campaign_xml();
// The folder of the levels, the campaign and the dialogs: "levels/@dir".
std::string levels_folder();
// The file campaign_xml reads: "levels/@dir" + "/campaign.xml".
std::string campaign_file_name();

// "<chapter>;<level>", interned.
LevelId make_level_id(int chapter, int level);
// {x = chapter, y = level}: the number at the start and the one just behind
// the first ";" (0 where there is none; numbers beyond int stop at its
// ends). A negative number is logged and given back as it is.
math::Vector2<int> parse_level_id(std::string_view level_id);
inline math::Vector2<int> parse_level_id(const LevelId& level_id) { return parse_level_id(level_id.view()); }

enum CampaignType : std::int32_t { campaign_empty = 0, campaign_graph = 1, campaign_random_level = 2 };
enum FoulsType : std::int32_t { fouls_empty = 0, fouls_ghosts = 1, fouls_score = 2, fouls_cursor_hide = 3 };

// Exact names; an unknown text is logged and gives 0.
CampaignType campaign_type_from_str(std::string_view text);
FoulsType fouls_type_from_str(std::string_view text);

// The prize range of a taken object, low <= high.
struct ScoreGroup {
    std::int32_t low = 0;
    std::int32_t high = 0;

    // "a;b" in either order; a text without ";" has 0 as its second number.
    static ScoreGroup parse(std::string_view text);
    friend bool operator==(const ScoreGroup&, const ScoreGroup&) = default;
};

// One level: its map button and its actions. The empty descriptor has an
// empty id and no actions.
class LevelDescriptor {
public:
    // False, changing nothing, when the element has no "level_button_id".
    bool load(const kiln::XmlReader& xml_reader, const std::string& path);
    // Index of the first hidden-object game action; -1 when there is none.
    int game_action_index() const;

    std::string level_button_id;
    std::vector<LevelActionDescriptor> actions;
};

class ChapterDescriptor {
public:
    virtual ~ChapterDescriptor() = default;
    // False, changing nothing, when the element has no "background".
    virtual bool load(const kiln::XmlReader& xml_reader, const std::string& path);

    std::string background;
};

// A chapter of a graph campaign: each level with the indexes (in the same
// chapter) of the levels that must be completed before it opens.
class ChapterGraphDescriptor : public ChapterDescriptor {
public:
    struct GraphLevel {
        LevelDescriptor level;
        std::vector<std::int32_t> level_for_activation;
    };

    bool load(const kiln::XmlReader& xml_reader, const std::string& path) override;
    std::size_t levels_num() const { return levels.size(); }
    // Callers check the bound; a bad index is logged and gives the empty
    // descriptor.
    const LevelDescriptor& level(std::size_t index) const;

    std::vector<GraphLevel> levels;
};

// A chapter of a random-level campaign.
class ChapterDescriptorArray : public ChapterDescriptor {
public:
    bool load(const kiln::XmlReader& xml_reader, const std::string& path) override;

    std::vector<LevelDescriptor> levels;
};

// The campaign-wide rules and the level queries. Never changes after
// construction.
class CampaignBase {
public:
    // Reads the rules from `xml_reader`.
    explicit CampaignBase(const kiln::XmlReader& xml_reader);
    virtual ~CampaignBase();
    CampaignBase(const CampaignBase&) = delete;
    CampaignBase& operator=(const CampaignBase&) = delete;

    std::uint32_t num_fouls_for_level() const { return m_num_fouls_for_level; }
    const std::vector<ScoreGroup>& score_groups() const { return m_score_groups; }

    // A new progress of the campaign's kind, owned by the caller.
    virtual std::unique_ptr<CampaignProgressBase> create_progress() const = 0;
    // Every level's id: chapter 0's levels in order, then chapter 1's, ...
    virtual std::vector<LevelId> level_list() const = 0;
    // The level's descriptor; an id outside the campaign (negative and huge
    // numbers included) is logged and gives the empty descriptor.
    virtual const LevelDescriptor& level(const LevelId& level_id) const = 0;

    // The descriptor every id outside the campaign gets.
    static const LevelDescriptor& empty_level();

private:
    std::uint32_t m_num_fouls_for_level = 0;
    std::vector<ScoreGroup> m_score_groups;
};

class CampaignGraph : public CampaignBase {
public:
    // From campaign_xml().
    CampaignGraph();
    explicit CampaignGraph(const kiln::XmlReader& xml_reader);
    ~CampaignGraph() override;

    std::unique_ptr<CampaignProgressBase> create_progress() const override;
    std::vector<LevelId> level_list() const override;
    const LevelDescriptor& level(const LevelId& level_id) const override;

    const std::vector<ChapterGraphDescriptor>& chapters() const;

private:
    struct Chapters;
    std::unique_ptr<Chapters> m_chapters;
};

class CampaignRandomLevel : public CampaignBase {
public:
    // From campaign_xml().
    CampaignRandomLevel();
    explicit CampaignRandomLevel(const kiln::XmlReader& xml_reader);
    ~CampaignRandomLevel() override;

    std::unique_ptr<CampaignProgressBase> create_progress() const override;
    std::vector<LevelId> level_list() const override;
    const LevelDescriptor& level(const LevelId& level_id) const override;

    const std::vector<ChapterDescriptorArray>& chapters() const;

private:
    struct Data;
    std::unique_ptr<Data> m;
};

}  // namespace tovik::game::core
