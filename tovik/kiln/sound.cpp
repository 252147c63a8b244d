/*
 * Starts sounds by path and keeps the started instances in a map under positive ids, so that a
 * later call can stop one by its number. play_sound drops ended entries, takes the manager of the
 * current front, loads the name without its extension and stores the instance with a weak handle
 * on the manager's lifetime. Code that walks the map tests that handle before it touches an
 * instance. When loading fails, a silent file may be written inside the data folder for a later
 * call to load. The map, the id counter and the installed front are globals without a lock.
 */
#include "tovik/kiln/sound.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include "framework/app/app_base.h"
#include "framework/app/sound_front.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "tovik/directory.h"

namespace tovik::kiln {
namespace {

// An instance play_sound started, with the lifetime of the manager that
// owns it: once that manager is gone the instance is gone with it.
struct PlayingSound {
    Kiln::SoundInstance* instance;
    std::weak_ptr<const void> manager_lifetime;

    bool owner_is_gone() const { return manager_lifetime.expired(); }
};

// Not owned: whoever installs a front keeps it alive until another one, or null, is installed.
Kiln::SoundFront* g_installed_front = nullptr;
std::map<int, PlayingSound> g_playing_sounds;
std::uint32_t g_last_play_id = 0;

int next_play_id() {
    ++g_last_play_id;
    // Past the largest int the count starts again at 1, so an id is neither negative nor 0, which
    // play_sound returns for failure.
    if (g_last_play_id > 0x7FFFFFFFu) g_last_play_id = 1;
    return static_cast<int>(g_last_play_id);
}

// Folder, "\" and the name without its extension.
std::string strip_extension(std::string_view path) {
    const std::size_t separator = path.find_last_of("\\/");
    const std::size_t dot = path.rfind('.');
    // A dot before the last separator belongs to a folder: "a.b\c" stays whole, while "a.b\c.ogg"
    // becomes "a.b\c".
    if (dot == std::string_view::npos || (separator != std::string_view::npos && dot < separator))
        return std::string(path);
    return std::string(path.substr(0, dot));
}

void purge_ended() {
    for (auto it = g_playing_sounds.begin(); it != g_playing_sounds.end();) {
        // This test comes first because the instance went with its manager, and asking it
        // is_playing would touch freed memory.
        if (it->second.owner_is_gone()) {
            it = g_playing_sounds.erase(it);
        } else if (!it->second.instance->is_playing()) {
            it->second.instance->release();
            it = g_playing_sounds.erase(it);
        } else {
            ++it;
        }
    }
}

// Low byte first, as WAVE files need on any machine: 22050 is 0x5622 and gives 22 56.
void put_u16(std::vector<unsigned char>& out, std::uint16_t value) {
    out.push_back(static_cast<unsigned char>(value & 0xFF));
    out.push_back(static_cast<unsigned char>(value >> 8));
}

void put_u32(std::vector<unsigned char>& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<unsigned char>((value >> shift) & 0xFF));
}

// Copies exactly four characters without the terminating zero, so a tag must have at least four.
void put_tag(std::vector<unsigned char>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

}  // namespace

Kiln::SoundFront* set_sound_front(Kiln::SoundFront* front) {
    Kiln::SoundFront* previous = g_installed_front;
    g_installed_front = front;
    return previous;
}

Kiln::SoundFront* current_sound_front() {
    if (g_installed_front) return g_installed_front;
    Kiln::AppBase* app = Kiln::gAppBase.load();
    return app ? &app->sound_front() : nullptr;
}

int play_sound(std::string_view path, bool looping) {
    std::string name(path);
    for (char& c : name)
        if (c == '/') c = '\\';
    // Runs before the manager is looked up, so ended instances are released even when this call
    // plays nothing.
    purge_ended();

    Kiln::SoundFront* front = current_sound_front();
    Kiln::SoundManager* manager = front ? front->sound_manager() : nullptr;
    if (!manager) return 0;

    const std::string stripped = strip_extension(name);
    const int sound_id = manager->load_sound_by_name(stripped);
    if (sound_id < 0) {
        write_empty_wave_file(stripped + ".wav");
        return 0;
    }
    const unsigned id = static_cast<unsigned>(sound_id);
    Kiln::SoundInstance* instance = manager->get_sound_instance(id);
    // An uninitialized manager skips this retry, so no placeholder is written for a sound that
    // merely could not be played yet.
    if (!instance && manager->is_initialized()) {
        // The manager keeps the id of a name that failed to load without
        // trying again; the placeholder written since then must play.
        if (!manager->load_sound(id, stripped)) {
            write_empty_wave_file(stripped + ".wav");
            return 0;
        }
        instance = manager->get_sound_instance(id);
    }
    if (!instance) return 0;
    instance->play(looping, false);
    const int play_id = next_play_id();
    // The lifetime is taken from the same manager that made the instance, since another front may
    // be current when the sound is stopped.
    g_playing_sounds[play_id] = PlayingSound{instance, manager->lifetime()};
    return play_id;
}

void release_playing_sounds() {
    for (auto& [play_id, playing] : g_playing_sounds) {
        (void)play_id;
        // Only the entry is dropped in this case; clear below removes it with the others.
        if (playing.owner_is_gone()) continue;
        playing.instance->stop();
        playing.instance->release();
    }
    g_playing_sounds.clear();
}

void stop_sound(int play_id) {
    const auto it = g_playing_sounds.find(play_id);
    if (it == g_playing_sounds.end()) return;
    // Copied because erase destroys the entry. The id is forgotten first, so a second stop with it
    // does nothing.
    const PlayingSound playing = it->second;
    g_playing_sounds.erase(it);
    if (playing.owner_is_gone()) return;
    playing.instance->stop();
    playing.instance->release();
}

std::size_t playing_sound_count() { return g_playing_sounds.size(); }

void set_sound_volume_percent(int percent) {
    // 50 percent becomes 0.5. Without a front the value is dropped; it is not kept for a front
    // installed later.
    if (Kiln::SoundFront* front = current_sound_front()) front->set_sfx_volume(percent * 0.01);
}

void set_music_volume_percent(int percent) {
    if (Kiln::SoundFront* front = current_sound_front()) front->set_music_volume(percent * 0.01);
}

bool lies_inside_data_folder(std::string_view path) {
    std::string normal = platform::normalize_separators(path);
    // An absolute path counts when it lies inside the working folder.
    if (!normal.empty() && normal.front() == '/') {
        const std::string working = platform::normalize_separators(platform::current_folder());
        if (normal.compare(0, working.size(), working) != 0) return false;
        normal.erase(0, working.size());
    }
    std::vector<std::string> parts;
    std::size_t start = 0;
    // The last part ends at the text's end, and start then becomes size + 1, which stops the loop.
    // An empty path runs once and adds no part.
    while (start <= normal.size()) {
        const std::size_t end = std::min(normal.find('/', start), normal.size());
        const std::string part = normal.substr(start, end - start);
        if (part == "..") {
            // ".." takes back the part before it: "data/a/../b.wav" leaves data and b.wav and
            // passes, "data/../b.wav" leaves only b.wav and fails, and a leading ".." fails at
            // once.
            if (parts.empty()) return false;
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    // The data folder itself and a name in it, at least.
    return parts.size() >= 2 && platform::ascii_lower_copy(parts.front()) == "data";
}

void write_empty_wave_file(std::string_view path) {
    // Checked before anything touches the disk, so a refused path creates no folders either.
    if (!lies_inside_data_folder(path)) return;
    const std::string target = platform::normalize_separators(path);
    if (platform::path_exists(target)) return;
    create_directories_for_file(target);

    std::vector<unsigned char> header;  // RIFF and "fmt " headers
    put_tag(header, "RIFF");
    put_u32(header, 50);
    put_tag(header, "WAVE");
    put_tag(header, "fmt ");
    put_u32(header, 18);
    std::vector<unsigned char> format;  // the format body
    put_u16(format, 1);
    put_u16(format, 1);
    // 22050 samples a second of 2 bytes each make the 44100 bytes a second below.
    put_u32(format, 22050);
    put_u32(format, 44100);
    put_u16(format, 2);
    put_u16(format, 16);
    put_u16(format, 18);
    std::vector<unsigned char> data;  // two silent samples
    put_tag(data, "data");
    // The length counts only the sample bytes that follow, here the four zero bytes of the next
    // call.
    put_u32(data, 4);
    put_u32(data, 0);

    // "x" never replaces a file that appeared meanwhile.
    std::FILE* file = platform::open_file(target, "wbx");
    if (!file) return;
    // The three pieces are 20, 18 and 12 bytes, 50 in all.
    std::fwrite(header.data(), 1, header.size(), file);
    std::fwrite(format.data(), 1, format.size(), file);
    std::fwrite(data.data(), 1, data.size(), file);
    std::fclose(file);
}

}  // namespace tovik::kiln
