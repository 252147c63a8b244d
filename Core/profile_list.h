// Every player profile of the installation, kept in one object stream file
// (the user data folder's saves\profiles.dat). The game application opens
// the list at start and destroys it at the end, which saves it.
//
// File form: the stream header, i32 version 0, the profile count, then each
// profile as a shared object (so a profile stored twice is read as one).
//
// Saving writes a new file beside the old one and puts it in place only when
// it is complete; a save that fails keeps the old file and raises the
// stream's error. A file that cannot be read whole keeps the profiles read
// before the damage; the file is first copied aside as "<name>.damaged",
// and an error line names the copy, so the next save loses nothing that
// could still be recovered.
#pragma once

#include <boost/shared_ptr.hpp>
#include <cstddef>
#include <string>
#include <vector>

#include "Core/profile.h"

namespace tovik::game::core {

class ProfileList {
public:
    // The name of a damaged file's copy: the file name and this.
    static constexpr const char* damaged_suffix = ".damaged";

    // "saves\\profiles.dat" in the user data folder.
    static std::string user_file_name();

    ProfileList() = default;
    ProfileList(const ProfileList&) = delete;
    ProfileList& operator=(const ProfileList&) = delete;
    // Saves the list (when it was opened); a failure is logged, never raised.
    ~ProfileList();

    // Remembers the file and loads it.
    void open(const std::string& file_name);
    // Reads the file; no file leaves the list unchanged.
    void load();
    // Writes the whole list; raises tovik::io::Failure when it cannot.
    void save();
    // Writes the whole list when it was opened; a failure is logged (the old
    // file stays, and the list is written again at its next save) and gives
    // false. Never raises.
    bool save_or_log() noexcept;

    std::size_t size() const { return m_profiles.size(); }
    // Empty when the index is not below the size.
    boost::shared_ptr<Profile> at(std::size_t index) const;
    // The index of the first profile of exactly that name, else the size.
    std::size_t index_of(const std::string& name) const;
    bool contains(const std::string& name) const { return index_of(name) != size(); }
    boost::shared_ptr<Profile> find(const std::string& name) const { return at(index_of(name)); }
    // Appends the profile unless one of its name is in the list.
    void add(const boost::shared_ptr<Profile>& profile);
    // The last profile takes the removed one's slot. The index must be below
    // the size (else a soft check and no change).
    void remove(std::size_t index);

    const std::string& file_name() const { return m_file_name; }
    // The copy a damaged file was kept as when the list was opened (the file
    // name with damaged_suffix); empty when the file was whole or missing,
    // or when no copy could be made.
    const std::string& damaged_copy() const { return m_damaged_copy; }
    // Whether the file that was opened was damaged.
    bool damaged() const { return m_damaged; }

private:
    void keep_damaged_file(const char* reason);

    std::vector<boost::shared_ptr<Profile>> m_profiles;
    std::string m_file_name;
    std::string m_damaged_copy;
    bool m_damaged = false;
};

}  // namespace tovik::game::core
