// What the rules of a level see of the player's campaign progress: the keys
// the player holds, a counter, the fouls left and the scores. The kind
// argument of the first nine operations is not looked at by the campaign
// progress (one key list, one counter, one fouls count); the rules pass 0.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tovik::io {
class IStream;
class OStream;
}  // namespace tovik::io

namespace tovik::game::logic {

// A key the player holds and how many of it.
struct KeyRecord {
    std::string key;
    std::int32_t count = 0;

    friend bool operator==(const KeyRecord&, const KeyRecord&) = default;
};

// Version byte 0, the key as a text, the count as a dword.
void write_key_record(tovik::io::OStream& out, const KeyRecord& record);
// Reads the same; the version byte is not checked. False when the stream
// failed.
bool read_key_record(tovik::io::IStream& in, KeyRecord& record);

class CampaignProgressData {
public:
    virtual const std::vector<KeyRecord>& key_records(std::int32_t kind) const = 0;
    virtual void add_key(std::int32_t kind, const std::string& key) = 0;
    // False when the player holds no such key.
    virtual bool remove_key(std::int32_t kind, const std::string& key) = 0;
    virtual std::int32_t counter_a(std::int32_t kind) const = 0;
    virtual void add_counter_a(std::int32_t kind, std::int32_t n) = 0;
    virtual void reduce_counter_a(std::int32_t kind, std::int32_t n) = 0;
    virtual std::int32_t fouls_left(std::int32_t kind) const = 0;
    virtual void add_fouls_left(std::int32_t kind, std::int32_t n) = 0;
    virtual void reduce_fouls_left(std::int32_t kind, std::int32_t n) = 0;
    // Kind 0: the current level's score; 1: the money; 2: the campaign
    // score; any other kind: 0.
    virtual std::int32_t score(std::int32_t kind) const = 0;
    virtual void inc_score(std::int32_t amount, std::int32_t event) = 0;
    virtual void dec_score(std::int32_t amount, std::int32_t event) = 0;

protected:
    CampaignProgressData() = default;
    CampaignProgressData(const CampaignProgressData&) = default;
    CampaignProgressData& operator=(const CampaignProgressData&) = default;
    // Never deleted through this interface.
    ~CampaignProgressData() = default;
};

}  // namespace tovik::game::logic
