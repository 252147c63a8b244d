/*
 * Holds the profiles in a vector and moves them between memory and one object stream file. open()
 * sets the file name that load() and save() both work on. load() turns the damage it finds into a
 * call of keep_damaged_file(), which copies the file aside before a later save, such as the one in
 * the destructor, can replace it. add() and load() both refuse a null profile, so index_of()
 * dereferences the entries without a check.
 */
#include "Core/profile_list.h"

#include <exception>
#include <stdexcept>

#include "tovik/boost_io.h"
#include "tovik/exception.h"
#include "tovik/file.h"
#include "tovik/file_stream.h"
#include "tovik/kiln/path_manager.h"
#include "tovik/log.h"
#include "tovik/log_path.h"

namespace tovik::game::core {

namespace {

// Declared with the list; the list itself reports on the error channel.
LogChannel g_profiles_log("Core.Profiles", log_info);

// A null object reference and a null block at least.
constexpr std::size_t min_profile_size = 8;

}  // namespace

std::string ProfileList::user_file_name() { return kiln::PathManager::user_data_path("saves\\profiles.dat"); }

ProfileList::~ProfileList() { save_or_log(); }

// With an empty file name there is nowhere to save, so the result is false and nothing is logged.
bool ProfileList::save_or_log() noexcept {
    if (m_file_name.empty()) return false;
    try {
        save();
        return true;
    } catch (const std::exception& e) {
        // Logging can throw too, and an exception leaving this noexcept function would end the
        // program.
        try {
            unnamed_error_channel().begin() << "The profiles could not be saved to '" << logged_path(m_file_name)
                                            << "': " << e.what() << std::endl;
        } catch (...) {
        }
    } catch (...) {
    }
    return false;
}

// The damage state is cleared here because load() only ever sets it; a load() called directly
// keeps the state of the earlier one.
void ProfileList::open(const std::string& file_name) {
    m_file_name = file_name;
    m_damaged = false;
    m_damaged_copy.clear();
    load();
}

void ProfileList::load() {
    if (!File::exists(m_file_name.c_str())) return;
    try {
        io::IFStream in(m_file_name);
        std::int32_t version = 0;
        in.read_int32(version);
        m_profiles.clear();
        std::uint32_t count = 0;
        in.read_count(count, min_profile_size);
        m_profiles.reserve(in.reserve_hint(count));
        for (std::uint32_t i = 0; i < count; ++i) {
            boost::shared_ptr<Profile> profile;
            io::read_shared(in, profile);
            // A profile whose read failed is not added: with a count of 5 and a failure in the
            // third, two profiles stay and the damage is reported after the loop.
            if (!in.ok()) break;
            if (!profile) {
                keep_damaged_file("a profile is missing");
                return;
            }
            m_profiles.push_back(std::move(profile));
        }
        if (!in.ok())
            keep_damaged_file("the file ends early");
        else if (in.bytes_left() > 0)
            // A file of this program ends with its last profile: this one is
            // foreign or was overwritten in part.
            keep_damaged_file("unknown bytes follow the profiles");
    } catch (const Exception& e) {
        keep_damaged_file(e.what());
    } catch (const std::runtime_error& e) {
        keep_damaged_file(e.what());
    }
}

void ProfileList::keep_damaged_file(const char* reason) {
    const std::string copy = m_file_name + damaged_suffix;
    const bool kept = File::copy(m_file_name.c_str(), copy.c_str(), 1);
    m_damaged = true;
    m_damaged_copy = kept ? copy : std::string();
    auto message = unnamed_error_channel().begin();
    message << "The profiles file '" << logged_path(m_file_name) << "' is damaged (" << reason << "); " << m_profiles.size()
            << " profiles were read";
    if (kept)
        message << ", the file is kept as '" << logged_path(copy) << "'";
    else
        message << ", and it could not be copied to '" << logged_path(copy) << "'";
    message << std::endl;
}

void ProfileList::save() {
    io::OFStream out;
    io::open_creating_directories(out, m_file_name);
    if (!out.is_open()) {
        const TextualErrorInfo info("Cannot create the folder of the file", m_file_name.c_str());
        out.setstate(io::Stream::failbit, &info);
        return;
    }
    out.write_int(0);
    out.write_count(m_profiles.size());
    for (const auto& profile : m_profiles) {
        if (!out.good()) break;
        io::write_shared(out, profile);
    }
    out.close();
}

boost::shared_ptr<Profile> ProfileList::at(std::size_t index) const {
    return index < m_profiles.size() ? m_profiles[index] : boost::shared_ptr<Profile>();
}

// The size stands for "not found": contains() compares with it, and at() turns it into an empty
// pointer for find().
std::size_t ProfileList::index_of(const std::string& name) const {
    for (std::size_t i = 0; i < m_profiles.size(); ++i)
        if (m_profiles[i]->name() == name) return i;
    return m_profiles.size();
}

void ProfileList::add(const boost::shared_ptr<Profile>& profile) {
    if (!TOVIK_EXPECT(profile)) return;
    if (!contains(profile->name())) m_profiles.push_back(profile);
}

// Takes constant time but changes the order: removing index 0 from A, B, C leaves C, B. For the
// last index the entry is assigned to itself and then dropped.
void ProfileList::remove(std::size_t index) {
    if (!TOVIK_EXPECT(index < m_profiles.size())) return;
    m_profiles[index] = m_profiles.back();
    m_profiles.pop_back();
}

}  // namespace tovik::game::core
