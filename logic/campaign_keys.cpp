/*
 * Answers which keys the player holds by walking the kind 0 key records, fetching the campaign
 * data from the game on each call. Calls by exact name compare or remove the record's own name.
 * The others share one search, which looks up the object description of each held key and asks
 * whether it carries the wanted key; spending a key is that search followed by a removal by name.
 */
#include "logic/campaign_keys.h"

#include "logic/campaign_progress_data.h"
#include "logic/game.h"
#include "logic/obj_data.h"
#include "tovik/exception.h"
#include "tovik/log.h"

namespace tovik::game::logic {

namespace {

CampaignProgressData* data_of(const Game& game) {
    CampaignProgressData* data = game.campaign_data();
    expect(data != nullptr, "m_campaign_data");
    return data;
}

}  // namespace

bool CampaignKeys::contains(const std::string& name) const {
    CampaignProgressData* data = data_of(*m_game);
    if (!data) return false;
    for (const KeyRecord& record : data->key_records(0)) {
        if (record.key == name) return true;
    }
    return false;
}

void CampaignKeys::add_key(const std::string& name) {
    if (CampaignProgressData* data = data_of(*m_game)) data->add_key(0, name);
}

bool CampaignKeys::remove_key(const std::string& name) {
    CampaignProgressData* data = data_of(*m_game);
    return data && data->remove_key(0, name);
}

const std::string* CampaignKeys::find_key_for(const std::string& key) const {
    CampaignProgressData* data = data_of(*m_game);
    if (!data) return nullptr;
    // The flag is needed because m_search_key starts empty: without it, a first search for an
    // empty key would match and use a holder never filled.
    if (!m_search_valid || m_search_key != key) {
        m_search.clear();
        m_search.add(key);
        m_search_key = key;
        m_search_valid = true;
    }
    const ObjsDataManager& objs = m_game->objs_data_manager();
    for (const KeyRecord& record : data->key_records(0)) {
        const ObjsDataManager::ObjDataPtr desc = objs.find_obj_data(record.key);
        if (!desc) {
            // The cursor hints ask every step: each missing one is told once.
            objs.expect_once("exist(" + record.key + ")");
            continue;
        }
        // The result points into the campaign data's own record, so it must not be kept across a
        // change of the keys.
        if (desc->contain_keys(objs, m_search)) return &record.key;
    }
    return nullptr;
}

bool CampaignKeys::use_key(const std::string& key) {
    const std::string* name = find_key_for(key);
    if (!name) return false;
    const std::string copy = *name;  // the record may go with the removal
    return remove_key(copy);
}

bool CampaignKeys::has_key_for(const std::string& key) const { return find_key_for(key) != nullptr; }

}  // namespace tovik::game::logic
