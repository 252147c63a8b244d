// Play results and the results manager: the best-results tables (per key the
// best entries, each a name and a result, at most a fixed number per key)
// and the level results (per level every result added, in the order added).
// Scores inside results are protected integers; once one fails its check,
// every save writes empty best-results tables.
//
// Results file form (an object stream file, little-endian):
//   u32 version 0;
//   u32 key count; per key in key order: the key, u32 entry count, and per
//     entry best first: i32 0, the entry's name, the result as a shared
//     object;
//   u32 level count; per level in key order: the level key (up to a zero
//     byte), u32 result count, each result as a shared object.
// GameScoreResult and GameTimeResult: i32 version 0, then the protected int.
// ScoreLevelResult: i32 0, the player name, the level key, i32 0, the
// protected int.
#pragma once

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Core/protected_int.h"
#include "tovik/factory.h"
#include "tovik/interned_string.h"
#include "tovik/stream.h"

namespace tovik::game::core {

class PlayResultI : public io::Object {
public:
    virtual bool equal(const PlayResultI& other) const = 0;
    // Whether this result is worse than the other.
    virtual bool less(const PlayResultI& other) const = 0;

protected:
    // Results of different classes are ordered by their class names, so a
    // table that holds several classes (only a forged file does) stays
    // ordered.
    static bool class_less(const PlayResultI& a, const PlayResultI& b);
};

class GameScoreResult : public PlayResultI {
public:
    explicit GameScoreResult(std::int32_t score = 0) : m_score(score) {}
    std::int32_t score() const { return m_score.get(); }

    void write(io::OStream& out) const override;
    void read(io::IStream& in) override;
    bool equal(const PlayResultI& other) const override;
    // A lower score is worse.
    bool less(const PlayResultI& other) const override;

private:
    ProtectedInt m_score;
};

class GameTimeResult : public PlayResultI {
public:
    explicit GameTimeResult(std::int32_t time = 0) : m_time(time) {}
    std::int32_t time() const { return m_time.get(); }

    void write(io::OStream& out) const override;
    void read(io::IStream& in) override;
    bool equal(const PlayResultI& other) const override;
    // A longer time is worse.
    bool less(const PlayResultI& other) const override;

private:
    ProtectedInt m_time;
};

class LevelResultBase : public PlayResultI {
public:
    LevelResultBase() = default;
    LevelResultBase(const StrDup& player_name, const StrDup& level_key)
        : m_player_name(player_name), m_level_key(level_key) {}

    const StrDup& player_name() const { return m_player_name; }
    const StrDup& level_key() const { return m_level_key; }

    void write(io::OStream& out) const override;
    void read(io::IStream& in) override;

private:
    StrDup m_player_name;
    StrDup m_level_key;
};

class ScoreLevelResult : public LevelResultBase {
public:
    ScoreLevelResult() = default;
    ScoreLevelResult(const StrDup& player_name, const StrDup& level_key, std::int32_t score)
        : LevelResultBase(player_name, level_key), m_score(score) {}

    std::int32_t score() const { return m_score.get(); }

    void write(io::OStream& out) const override;
    void read(io::IStream& in) override;
    bool equal(const PlayResultI& other) const override;
    bool less(const PlayResultI& other) const override;

private:
    ProtectedInt m_score;
};

// A best result: whose it is (a profile's name) and the result, shared
// between copies.
class ResultEntry {
public:
    ResultEntry() = default;
    ResultEntry(std::string entry_name, boost::shared_ptr<PlayResultI> result)
        : m_entry_name(std::move(entry_name)), m_result(std::move(result)) {}
    ResultEntry(const ResultEntry&) = default;
    ResultEntry& operator=(const ResultEntry&) = default;
    virtual ~ResultEntry() = default;

    // Whether this entry's result is worse than the other's. An entry
    // without a result is worse than every entry with one.
    bool less(const ResultEntry& other) const;

    const std::string& entry_name() const { return m_entry_name; }
    const boost::shared_ptr<PlayResultI>& result() const { return m_result; }

    std::string m_entry_name;
    boost::shared_ptr<PlayResultI> m_result;
};

class ResultsManager {
public:
    // Best first: a comes before b when b is worse.
    struct BestFirst {
        bool operator()(const ResultEntry& a, const ResultEntry& b) const { return b.less(a); }
    };
    using Entries = std::multiset<ResultEntry, BestFirst>;
    using LevelResults = std::vector<boost::shared_ptr<LevelResultBase>>;

    // The name of a damaged file's copy: the file name and this.
    static constexpr const char* damaged_suffix = ".damaged";

    // Creates the folders of the path and loads the file.
    ResultsManager(std::string path, std::int32_t max_entries);
    ResultsManager(const ResultsManager&) = delete;
    ResultsManager& operator=(const ResultsManager&) = delete;
    virtual ~ResultsManager() = default;

    // Puts the entry in its place (after equal ones), keeps the best
    // `max_entries`, saves, and gives the entry's rank.
    std::int32_t add_entry(const std::string& key, const ResultEntry& entry);
    // Copies of the first n entries, best first.
    std::vector<ResultEntry> best_entries(const std::string& key, std::int32_t n) const;
    // The 1-based position of the first entry equivalent to this one; 0
    // when there is none.
    std::int32_t entry_rank(const std::string& key, const ResultEntry& entry) const;

    // Appends the result to its level's list and saves; false without a
    // result or when the save fails.
    bool add_result(const boost::shared_ptr<LevelResultBase>& result);
    // The level's score results, best first (equal scores in the order
    // added), at most n.
    LevelResults score_results(const StrDup& level_key, std::int32_t n) const;
    // The 0-based place of that very result among its level's score
    // results, or -1.
    std::int32_t result_rank(const boost::shared_ptr<LevelResultBase>& result) const;

    // Writes the whole file through a temporary file beside it; false, with
    // the old file kept, when anything fails.
    bool save(const std::string& path);
    bool flush() { return save(m_path); }
    // False when there is no file or it does not open (nothing changes), or
    // when it is damaged: it is then kept aside as "<name>.damaged", both
    // tables are emptied and the empty tables saved.
    bool load(const std::string& path);
    bool reload() { return load(m_path); }
    bool clear_and_save();

    const std::string& path() const { return m_path; }
    std::int32_t max_entries() const { return m_max_entries; }
    // Whether the file the last load read was damaged, and the copy it was
    // kept as (empty when no copy could be made).
    bool damaged() const { return m_damaged; }
    const std::string& damaged_copy() const { return m_damaged_copy; }
    const std::map<std::string, Entries>& entries() const { return m_entries; }
    const std::map<StrDup, LevelResults>& level_results() const { return m_level_results; }

private:
    void read_file(io::IStream& in);
    void write_file(io::OStream& out) const;

    std::string m_path;
    std::int32_t m_max_entries;
    std::map<std::string, Entries> m_entries;
    std::map<StrDup, LevelResults> m_level_results;
    bool m_damaged = false;
    std::string m_damaged_copy;
};

}  // namespace tovik::game::core

TOVIK_CLASS_NAME(tovik::game::core::PlayResultI, tovik::class_names::play_result_i)
TOVIK_CLASS_NAME(tovik::game::core::LevelResultBase, tovik::class_names::level_result_base)
TOVIK_CLASS_NAME(tovik::game::core::ScoreLevelResult, tovik::class_names::score_level_result)
TOVIK_CLASS_NAME(tovik::game::core::GameScoreResult, tovik::class_names::game_score_result)
TOVIK_CLASS_NAME(tovik::game::core::GameTimeResult, tovik::class_names::game_time_result)
