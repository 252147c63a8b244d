// The names under which classes are stored in object streams. Stored files
// hold these exact texts, and the factories are registered under them, so a
// text here never changes once files exist. Every class that is written as
// an object binds its type to one of these texts with TOVIK_CLASS_NAME
// (factory.h); nothing derives a stored name from the compiler's type names.
#pragma once

namespace tovik::class_names {

// Classes created again from a stream (one registered factory each).
inline constexpr char mission[] = "class tovik::game::logic::Mission";
inline constexpr char dynamic_obj[] = "class tovik::game::logic::DynamicObj";
inline constexpr char static_obj[] = "class tovik::game::logic::StaticObj";
inline constexpr char animated_obj[] = "class tovik::game::logic::AnimatedObj";
inline constexpr char compound_obj[] = "class tovik::game::logic::CompoundObj";
inline constexpr char plane[] = "class tovik::game::logic::Plane";
inline constexpr char tasks_list_groups[] = "class tovik::game::logic::TasksListGroups";
inline constexpr char tasks_list_pairs[] = "class tovik::game::logic::TasksListPairs";
inline constexpr char tasks_list_images[] = "class tovik::game::logic::TasksListImages";
inline constexpr char tasks_list_differences[] = "class tovik::game::logic::TasksListDifferences";
inline constexpr char tasks_list_titles[] = "class tovik::game::logic::TasksListTitles";
inline constexpr char necessary_objects_keys[] = "class tovik::game::logic::NecessaryObjectsKeys";
inline constexpr char necessary_objects_images[] = "class tovik::game::logic::NecessaryObjectsImages";
inline constexpr char necessary_objects_differences[] = "class tovik::game::logic::NecessaryObjectsDifferences";
inline constexpr char necessary_objects_pairs[] = "class tovik::game::logic::NecessaryObjectsPairs";
inline constexpr char necessary_objects_titles[] = "class tovik::game::logic::NecessaryObjectsTitles";
inline constexpr char bonus_without_tips[] = "class tovik::game::logic::BonusWithoutTips";
inline constexpr char bonus_good_clicks[] = "class tovik::game::logic::BonusGoodClicks";
inline constexpr char bonus_group[] = "class tovik::game::logic::BonusGroup";
inline constexpr char profile[] = "class tovik::game::core::Profile";
inline constexpr char campaign_player[] = "class tovik::game::core::CampaignPlayer";
inline constexpr char score_level_result[] = "class tovik::game::core::ScoreLevelResult";
inline constexpr char game_score_result[] = "class tovik::game::core::GameScoreResult";
inline constexpr char game_time_result[] = "class tovik::game::core::GameTimeResult";
inline constexpr char mask_data[] = "class tovik::game::core::MaskData";
inline constexpr char campaign_graph_progress[] = "class tovik::game::core::CampaignGraphProgress";
inline constexpr char campaign_random_level_progress[] = "class tovik::game::core::CampaignRandomLevelProgress";
inline constexpr char puzzle_zone_box[] = "class tovik::puzzle::ZoneBox";
inline constexpr char puzzle_zone_compound[] = "class tovik::puzzle::ZoneCompound";

// Held base classes: named when an empty holder of them is written.
inline constexpr char tasks_list[] = "class tovik::game::logic::TasksList";
inline constexpr char obj[] = "class tovik::game::logic::Obj";
inline constexpr char material_obj[] = "class tovik::game::logic::MaterialObj";
inline constexpr char necessary_objects[] = "class tovik::game::logic::NecessaryObjects";
inline constexpr char campaign_progress_base[] = "class tovik::game::core::CampaignProgressBase";
inline constexpr char play_result_i[] = "class tovik::game::core::PlayResultI";
inline constexpr char profile_property[] = "class tovik::game::core::ProfileProperty";
inline constexpr char level_result_base[] = "class tovik::game::core::LevelResultBase";
inline constexpr char puzzle_zone[] = "class tovik::puzzle::Zone";

// The type of the use-count blocks of shared holders.
inline constexpr char long_type[] = "long";

}  // namespace tovik::class_names
