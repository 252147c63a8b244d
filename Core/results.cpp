/*
 * Orders play results, keeps them in two tables and moves both between memory and one file. In
 * every comparison less() means worse, and the entry set reverses it to list the best first.
 * add_entry() and add_result() change memory first and then rewrite the whole file through save().
 * load() relies on a stream that throws: any failure inside read_file() makes it copy the file
 * aside, empty both tables and save them. save() drops the best entries once score_tampered()
 * reports true, so reading scores can affect what the next save writes.
 */
#include "Core/results.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "tovik/boost_io.h"
#include "tovik/directory.h"
#include "tovik/exception.h"
#include "tovik/file.h"
#include "tovik/file_stream.h"
#include "tovik/log.h"
#include "tovik/log_path.h"

namespace tovik::game::core {

// Only the classes that can be instantiated are registered; PlayResultI and LevelResultBase stay
// abstract because they leave equal() and less() pure.
TOVIK_REGISTER_FACTORY(ScoreLevelResult);
TOVIK_REGISTER_FACTORY(GameScoreResult);
TOVIK_REGISTER_FACTORY(GameTimeResult);

namespace {

// A text is at least its length word; a shared object at least a null
// reference and a null block.
constexpr std::size_t min_text_size = 4;
constexpr std::size_t min_shared_size = 8;
// An entry version (4), an empty name (4) and a null result (8) make 16 bytes, the size per item
// that read_file() hands to read_count().
constexpr std::size_t min_entry_size = 4 + min_text_size + min_shared_size;
// An empty key (4) and the count word behind it (4) make 8 bytes; both tables start their records
// this way.
constexpr std::size_t min_key_size = min_text_size + 4;

// Takes the version word that the write() methods put before a protected value. When it cannot be
// read or is not 0, the value keeps what it held.
void read_protected(io::IStream& in, ProtectedInt& value) {
    std::int32_t version = 0;
    if (!in.read_int32(version)) return;
    if (version == 0) value.read(in);
}

}  // namespace

// --- results ---

bool PlayResultI::class_less(const PlayResultI& a, const PlayResultI& b) {
    // Two results of unlike classes reach this test from either side, so at most one of them is
    // less. The multiset needs that strict order.
    return std::strcmp(stored_class_name(typeid(a)), stored_class_name(typeid(b))) < 0;
}

void GameScoreResult::write(io::OStream& out) const {
    out.write_int(0);
    m_score.write(out);
}

void GameScoreResult::read(io::IStream& in) { read_protected(in, m_score); }

bool GameScoreResult::equal(const PlayResultI& other) const {
    const auto* o = dynamic_cast<const GameScoreResult*>(&other);
    // A result of another class makes the cast null and so compares unequal, whatever its number.
    return o && score() == o->score();
}

bool GameScoreResult::less(const PlayResultI& other) const {
    const auto* o = dynamic_cast<const GameScoreResult*>(&other);
    return o ? score() < o->score() : class_less(*this, other);
}

void GameTimeResult::write(io::OStream& out) const {
    out.write_int(0);
    m_time.write(out);
}

void GameTimeResult::read(io::IStream& in) { read_protected(in, m_time); }

bool GameTimeResult::equal(const PlayResultI& other) const {
    const auto* o = dynamic_cast<const GameTimeResult*>(&other);
    return o && time() == o->time();
}

bool GameTimeResult::less(const PlayResultI& other) const {
    const auto* o = dynamic_cast<const GameTimeResult*>(&other);
    // Reversed against the score classes: 90 against 60 gives true, since the longer time is the
    // worse one.
    return o ? time() > o->time() : class_less(*this, other);
}

void LevelResultBase::write(io::OStream& out) const {
    out.write_int(0);
    out.write_string(m_player_name.view());
    out.write_string(m_level_key.view());
}

void LevelResultBase::read(io::IStream& in) {
    std::int32_t version = 0;
    if (!in.read_int32(version) || version != 0) return;
    // The two strings follow each other without markers, so the key is read only after the name
    // came through.
    if (io::read_string_id(in, m_player_name)) io::read_string_id(in, m_level_key);
}

void ScoreLevelResult::write(io::OStream& out) const {
    LevelResultBase::write(out);
    // This class has a version word of its own behind the base part, which already wrote one.
    out.write_int(0);
    m_score.write(out);
}

void ScoreLevelResult::read(io::IStream& in) {
    LevelResultBase::read(in);
    // On a stream that reports errors by state instead of throwing, this keeps a failed base part
    // from being followed by a score read.
    if (in.ok()) read_protected(in, m_score);
}

bool ScoreLevelResult::equal(const PlayResultI& other) const {
    const auto* o = dynamic_cast<const ScoreLevelResult*>(&other);
    // Only the score counts: results of different players or levels with the same score are equal
    // here.
    return o && score() == o->score();
}

bool ScoreLevelResult::less(const PlayResultI& other) const {
    const auto* o = dynamic_cast<const ScoreLevelResult*>(&other);
    return o ? score() < o->score() : class_less(*this, other);
}

bool ResultEntry::less(const ResultEntry& other) const {
    // Without a result on either side neither entry is less, so two empty entries are equivalent;
    // with one missing, the empty entry is the worse.
    if (!m_result || !other.m_result) return !m_result && other.m_result;
    return m_result->less(*other.m_result);
}

// --- the manager ---

ResultsManager::ResultsManager(std::string path, std::int32_t max_entries)
    : m_path(std::move(path)), m_max_entries(max_entries) {
    create_directories_for_file(m_path);
    load(m_path);
}

// The rank is looked up after the cut and the save, so it is 0 when no equivalent entry is left,
// also when save() has emptied the tables. A tie gets the place of the first equal entry: scores
// 300, 200, 200 give the second 200 rank 2.
std::int32_t ResultsManager::add_entry(const std::string& key, const ResultEntry& entry) {
    auto found = m_entries.find(key);
    if (found == m_entries.end()) {
        m_entries[key].insert(entry);
    } else {
        Entries& list = found->second;
        list.insert(entry);  // after the entries equal to it
        // The limit is clamped at 0 before the cast, because a negative number would turn into a
        // huge unsigned one and the list would not be cut.
        if (list.size() > static_cast<std::size_t>(std::max(m_max_entries, 0))) {
            auto cut = list.begin();
            // With a limit of 10 and 11 entries, cut stops at the eleventh, the worst. Erasing to
            // the end also shortens a list that was loaded longer than the limit.
            std::advance(cut, std::max(m_max_entries, 0));
            list.erase(cut, list.end());
        }
    }
    save(m_path);
    return entry_rank(key, entry);
}

std::vector<ResultEntry> ResultsManager::best_entries(const std::string& key, std::int32_t n) const {
    std::vector<ResultEntry> result;
    auto found = m_entries.find(key);
    if (found == m_entries.end()) return result;
    for (const ResultEntry& entry : found->second) {
        // Both sides are compared as signed 64-bit numbers, so n of 0 or below ends the loop at
        // once and gives an empty list.
        if (static_cast<std::int64_t>(result.size()) >= n) break;
        result.push_back(entry);
    }
    return result;
}

std::int32_t ResultsManager::entry_rank(const std::string& key, const ResultEntry& entry) const {
    auto found = m_entries.find(key);
    if (found == m_entries.end()) return 0;
    std::int32_t position = 1;
    for (const ResultEntry& listed : found->second) {
        // Equivalent means that neither is worse; the entry names are not compared, so another
        // player's equal result also matches.
        if (!listed.less(entry) && !entry.less(listed)) return position;
        ++position;
    }
    return 0;
}

bool ResultsManager::add_result(const boost::shared_ptr<LevelResultBase>& result) {
    if (!TOVIK_EXPECT(result)) return false;
    // The result is listed before the save, so it stays in memory even when false comes back from
    // a failed save.
    m_level_results[result->level_key()].push_back(result);
    return save(m_path);
}

ResultsManager::LevelResults ResultsManager::score_results(const StrDup& level_key, std::int32_t n) const {
    LevelResults scores;
    auto found = m_level_results.find(level_key);
    if (found == m_level_results.end()) return scores;
    for (const auto& result : found->second)
        if (dynamic_cast<const ScoreLevelResult*>(result.get())) scores.push_back(result);
    // The static casts rely on the dynamic_cast filter above, which let only ScoreLevelResult
    // objects through. A stable sort is needed to keep equal scores in the order added.
    std::stable_sort(scores.begin(), scores.end(), [](const auto& a, const auto& b) {
        return static_cast<const ScoreLevelResult&>(*a).score() > static_cast<const ScoreLevelResult&>(*b).score();
    });
    // A negative n means no limit, which result_rank() uses; n of 3 cuts five results to three.
    if (n >= 0 && static_cast<std::size_t>(n) < scores.size()) scores.resize(static_cast<std::size_t>(n));
    return scores;
}

std::int32_t ResultsManager::result_rank(const boost::shared_ptr<LevelResultBase>& result) const {
    if (!result) return -1;
    const LevelResults scores = score_results(result->level_key(), -1);
    // Compares pointers, not scores, so an equal result held in another object is not found.
    auto found = std::find(scores.begin(), scores.end(), result);
    return found == scores.end() ? -1 : static_cast<std::int32_t>(found - scores.begin());
}

void ResultsManager::write_file(io::OStream& out) const {
    out.write_dword(std::uint32_t{0});
    out.write_count(m_entries.size());
    for (const auto& [key, list] : m_entries) {
        out.write_string(key);
        out.write_count(list.size());
        for (const ResultEntry& entry : list) {
            out.write_int(0);
            out.write_string(entry.m_entry_name);
            io::write_shared(out, entry.m_result);
        }
    }
    out.write_count(m_level_results.size());
    for (const auto& [key, results] : m_level_results) {
        // The length stops at the first zero byte, the same rule by which read_file() trims the
        // key.
        out.write_string(key.c_str(), std::strlen(key.c_str()));
        out.write_count(results.size());
        for (const auto& result : results) io::write_shared(out, result);
    }
}

bool ResultsManager::save(const std::string& path) {
    // Once a score has been tampered with, no best result is kept.
    if (score_tampered() && !m_entries.empty()) m_entries.clear();
    try {
        io::OFStream out;
        io::open_creating_directories(out, path);
        if (!out.is_open()) {
            unnamed_error_channel().begin() << "The results could not be saved: the folder of '" << logged_path(path)
                                            << "' cannot be created" << std::endl;
            return false;
        }
        write_file(out);
        // Closed before good() is asked, so that errors raised while finishing the file count as
        // well.
        out.close();
        return out.good();
    } catch (const std::exception& e) {
        unnamed_error_channel().begin() << "The results could not be saved to '" << logged_path(path) << "': " << e.what()
                                        << std::endl;
        return false;
    }
}

// Does not check its reads: load() has switched the stream to throwing, and a throw can leave both
// tables partly filled.
void ResultsManager::read_file(io::IStream& in) {
    std::int32_t version = 0;
    in.read_int32(version);

    m_entries.clear();
    std::uint32_t keys = 0;
    in.read_count(keys, min_key_size);
    for (std::uint32_t k = 0; k < keys; ++k) {
        std::string key;
        in.read_string(key);
        // A key that occurs twice in the file adds to the same list. Inserting sorts the entries
        // again, so their order in the file matters only among equals.
        Entries& list = m_entries[key];
        std::uint32_t count = 0;
        in.read_count(count, min_entry_size);
        for (std::uint32_t i = 0; i < count; ++i) {
            std::int32_t entry_version = 0;
            ResultEntry entry;
            in.read_int32(entry_version);
            in.read_string(entry.m_entry_name);
            io::read_shared(in, entry.m_result);
            // An entry stored without a result holds nothing to show.
            if (entry.m_result) list.insert(entry);
        }
    }

    m_level_results.clear();
    std::uint32_t levels = 0;
    in.read_count(levels, min_key_size);
    for (std::uint32_t k = 0; k < levels; ++k) {
        std::string key;
        in.read_string(key);
        // Keys are stored up to their first zero byte.
        key.resize(std::strlen(key.c_str()));
        LevelResults& results = m_level_results[StrDup(key)];
        std::uint32_t count = 0;
        in.read_count(count, min_shared_size);
        for (std::uint32_t i = 0; i < count; ++i) {
            boost::shared_ptr<LevelResultBase> result;
            io::read_shared(in, result);
            if (result) results.push_back(std::move(result));
        }
    }
}

bool ResultsManager::load(const std::string& path) {
    m_damaged = false;
    m_damaged_copy.clear();
    if (!File::exists(path.c_str())) return false;
    std::string reason;
    try {
        io::IFStream in;
        in.open(path, std::ios_base::in, 0);
        if (!in.is_open() || !in.ok()) return false;
        // Set only after the open check, so a file that does not open returns false above, while
        // any later read error reaches the catch below as damage.
        in.exceptions(io::Stream::default_exceptions);
        read_file(in);
        // Scores are checked as they are read.
        for (const auto& [key, list] : m_entries)
            for (const ResultEntry& entry : list) entry_rank(key, entry);
        for (const auto& [key, results] : m_level_results) score_results(key, -1);
        return true;
    } catch (const std::exception& e) {
        reason = e.what();
    }
    // The stream went out of scope with the try block. The copy has to come before save(), which
    // writes the empty tables to this same path.
    const std::string copy = path + damaged_suffix;
    const bool kept = File::copy(path.c_str(), copy.c_str(), 1);
    m_damaged = true;
    if (kept) m_damaged_copy = copy;
    {
        auto message = unnamed_error_channel().begin();
        message << "The results file '" << logged_path(path) << "' is damaged (" << reason << ")";
        if (kept)
            message << "; it is kept as '" << logged_path(copy) << "'";
        else
            message << "; it could not be copied to '" << logged_path(copy) << "'";
        message << " and the results start empty" << std::endl;
    }
    // Whatever was read before the damage is dropped, so no half-read table gets saved.
    m_entries.clear();
    m_level_results.clear();
    save(path);
    return false;
}

bool ResultsManager::clear_and_save() {
    m_entries.clear();
    m_level_results.clear();
    return save(m_path);
}

}  // namespace tovik::game::core
