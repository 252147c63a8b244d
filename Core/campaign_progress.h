// The two kinds of campaign progress, one per campaign kind. Both keep a
// LevelRecord per level they have touched, by chapter and level index.
//   CampaignGraphProgress: every incomplete level whose prerequisite levels
//     are completed is open, from the first chapter that has any.
//   CampaignRandomLevelProgress: one level is offered, drawn among the
//     incomplete levels of the current chapter and kept until completed.
// Stream form: u8 version 0, the base part, the records (count of chapter
// lists, then per chapter a count and the records), and in the random kind
// the drawn level's id.
//
// Record lists grow to the ids looked up, but only up to a fixed bound: a
// negative level or chapter number, or one above max_level_index, is served
// from a scratch record after a soft check.
#pragma once

#include <vector>

#include "Core/campaign_progress_base.h"

namespace tovik::game::core {

class CampaignProgressRecords : public CampaignProgressBase {
public:
    static constexpr int max_level_index = 10000;

    void write(io::OStream& out) const override;
    void read(io::IStream& in) override;
    void bind(const CampaignBase* campaign) override;
    std::int32_t level_action_index(const LevelId& level_id) override;
    LevelRecord& level_record(const LevelId& level_id) override;

    const std::vector<std::vector<LevelRecord>>& level_records() const { return m_level_records; }

protected:
    bool completed(int chapter, int level) { return level_record(make_level_id(chapter, level)).completed; }

private:
    std::vector<std::vector<LevelRecord>> m_level_records;
    LevelRecord m_scratch;
};

class CampaignGraphProgress : public CampaignProgressRecords {
public:
    const ChapterDescriptor* current_chapter() override;
    std::vector<LevelId> open_levels() override;
    // True when every level of the list (indexes in the level's chapter) is
    // completed; an empty list is always open.
    bool is_level_open(const LevelId& level_id, const std::vector<std::int32_t>& level_for_activation);

private:
    const std::vector<ChapterGraphDescriptor>& chapters() const;
};

class CampaignRandomLevelProgress : public CampaignProgressRecords {
public:
    void write(io::OStream& out) const override;
    void read(io::IStream& in) override;
    const ChapterDescriptor* current_chapter() override;
    std::vector<LevelId> open_levels() override;
    // Clears the drawn level once it is completed.
    void action_done(const LevelId& level_id, std::int32_t action_index) override;
    // The first chapter with an incomplete level; -1 when there is none.
    int current_chapter_index();

    const LevelId& level_id_next() const { return m_level_id_next; }

private:
    const std::vector<ChapterDescriptorArray>& chapters() const;

    LevelId m_level_id_next;
};

}  // namespace tovik::game::core
