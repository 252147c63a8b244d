// The player's keys as the rules of a level see them: the key records of
// kind 0 of the campaign data. Needs the game's campaign data; without it
// every operation logs "m_campaign_data" and answers false.
#pragma once

#include <string>

#include "logic/keys_holder.h"

namespace tovik::game::logic {

class Game;

class CampaignKeys {
public:
    explicit CampaignKeys(Game& game) : m_game(&game) {}
    CampaignKeys(const CampaignKeys&) = delete;
    CampaignKeys& operator=(const CampaignKeys&) = delete;

    // True when the player holds a key of exactly that name.
    bool contains(const std::string& name) const;
    void add_key(const std::string& name);
    // False when the player holds no such key.
    bool remove_key(const std::string& name);
    // Spends the first held key whose object description carries `key`.
    // A held key without a description is skipped after a soft check,
    // logged the first time only.
    bool use_key(const std::string& key);
    // The same search, spending nothing.
    bool has_key_for(const std::string& key) const;

private:
    // The name of the first held key whose description carries `key`, or
    // null.
    const std::string* find_key_for(const std::string& key) const;

    Game* m_game;
    // The last key searched for, held alone: the cursor hints ask every step.
    mutable KeysHolder m_search;
    mutable std::string m_search_key;
    mutable bool m_search_valid = false;
};

}  // namespace tovik::game::logic
