// The framework's settings: values under one registry key, written into a
// demo while one is recorded and taken from it while one is played back.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "framework/app/app_base.h"
#include "platform/text.h"

namespace Kiln {

using namespace platform;

namespace {

// These numbers tag a demo's registry records. Recording and playback pass the same one for the
// same kind of call, so the two sides must agree on them.
constexpr int kRegistryReadRecord = 11;
constexpr int kRegistryWriteRecord = 12;

// Truncates toward zero, so 0.5 gives 50 and 0.509 also gives 50. The range test is written
// negated so that NaN fails it too: NaN and huge negative values give 0, huge positive ones 100,
// and the cast never sees a value that an int32 cannot hold.
std::int32_t volume_to_percent(double volume) {
    const double percent = volume * 100.0;
    if (!(percent > -2147483648.0 && percent < 2147483648.0)) return percent > 0 ? 100 : 0;
    return static_cast<std::int32_t>(percent);
}

// Stored volumes feed the mixer's arithmetic: anything outside 0..1 (a
// hand-edited or damaged store) is brought back into range.
double percent_to_volume(std::int32_t percent) { return std::clamp(percent * 0.01, 0.0, 1.0); }

}  // namespace

// Splits a setting's name at its last backslash into a subkey and a value. With the key "Foo\" and
// the name "A\B\C", path becomes "SOFTWARE\Foo\A\B" and value_name "C". An empty registry key
// gives false, and callers then return before they touch either the registry or a demo.
bool AppBase::registry_path(const std::string& name, std::string& path, std::string& value_name) const {
    if (m_registry_key.empty()) return false;
    std::string key = m_registry_key;
    if (!key.empty() && (key.back() == '\\' || key.back() == '/')) key.pop_back();
    path = "SOFTWARE\\" + key;
    const std::size_t split = name.rfind('\\');
    if (split == std::string::npos) {
        value_name = name;
    } else {
        path += "\\" + name.substr(0, split);
        value_name = name.substr(split + 1);
    }
    return true;
}

bool AppBase::registry_write_value(const std::string& name, std::uint32_t type, const std::uint8_t* data,
                                   std::uint32_t length) {
    std::string path, value_name;
    if (!registry_path(name, path, value_name)) return false;
    if (m_demo_playing) {
        // Once closing is requested, no more records are taken from the demo and the write counts
        // as done.
        if (m_close_requested) return true;
        // Playback leaves the real registry alone: the answer is the single success bit stored
        // when the demo was recorded.
        Buffer* record = demo_registry_record_to_read(kRegistryWriteRecord);
        return record && record->read_bits(1, false) == 1;
    }
    HKEY key = nullptr;
    // An existing key is opened first; creating it is the fallback for the first write under this
    // path.
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_WRITE, &key) != ERROR_SUCCESS &&
        RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, "Key", REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                        &key, nullptr) != ERROR_SUCCESS) {
        if (m_demo_recording)
            if (Buffer* record = demo_registry_record_to_write(kRegistryWriteRecord)) record->write_bits(0, 1);
        return false;
    }
    RegSetValueExA(key, value_name.c_str(), 0, type, data, length);
    RegCloseKey(key);
    if (m_demo_recording)
        if (Buffer* record = demo_registry_record_to_write(kRegistryWriteRecord)) record->write_bits(1, 1);
    return true;
}

bool AppBase::registry_write_string(const std::string& name, const std::string& text) {
    return registry_write_value(name, REG_SZ, reinterpret_cast<const std::uint8_t*>(text.data()),
                                static_cast<std::uint32_t>(text.size()));
}

// On entry length is the room in data, on success the value's size; on failure type and length
// keep what the caller passed. A null data asks for the size alone. A demo record holds one
// success bit, then 32 bits of type, 32 bits of length and the bytes, so the recording and
// playback branches must change together.
bool AppBase::registry_read_value(const std::string& name, std::uint32_t& type, std::uint8_t* data,
                                  std::uint32_t& length, HKEY root) {
    std::string path, value_name;
    if (!registry_path(name, path, value_name)) return false;
    if (m_demo_playing) {
        if (m_close_requested) return false;
        Buffer* record = demo_registry_record_to_read(kRegistryReadRecord);
        if (!record || record->read_bits(1, false) == 0) return false;
        const auto recorded_type = static_cast<std::uint32_t>(record->read_bits(32, false));
        const auto recorded_length = static_cast<std::int32_t>(record->read_bits(32, false));
        // A length that is negative, more than the stream still holds or
        // more than the caller's room cannot come from a recording of this
        // program: the demo is refused.
        // A size query (no data) was recorded without the bytes.
        const std::int64_t bits_left = record->bit_length() - record->read_position();
        // The product is taken in 64 bits because a damaged length could overflow 32: 300,000,000
        // bytes are 2,400,000,000 bits.
        if (recorded_length < 0 ||
            (data && (recorded_length * std::int64_t(8) > bits_left ||
                      static_cast<std::uint32_t>(recorded_length) > length))) {
            refuse_demo("Invalid demo file.");
            return false;
        }
        if (data) record->read_bytes(data, recorded_length);
        type = recorded_type;
        length = static_cast<std::uint32_t>(recorded_length);
        return true;
    }
    // Failed reads are recorded too, as a lone 0 bit, so that playback fails at the same call and
    // stays in step with the stream.
    auto record_failure = [&] {
        if (m_demo_recording)
            if (Buffer* record = demo_registry_record_to_write(kRegistryReadRecord)) record->write_bits(0, 1);
    };
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        record_failure();
        return false;
    }
    // The query works on local copies, since it may change the length even when it fails, for
    // example when the value is larger than the room given.
    DWORD read_type = 0, read_length = length;
    if (RegQueryValueExA(key, value_name.c_str(), nullptr, &read_type, data, &read_length) != ERROR_SUCCESS) {
        RegCloseKey(key);
        record_failure();
        return false;
    }
    type = read_type;
    length = read_length;
    if (m_demo_recording) {
        if (Buffer* record = demo_registry_record_to_write(kRegistryReadRecord)) {
            record->write_bits(1, 1);
            record->write_bits(type, 32);
            record->write_bits(length, 32);
            if (data) record->write_bytes(data, static_cast<int>(length));
        }
    }
    RegCloseKey(key);
    return true;
}

// Succeeds only for a four-byte REG_DWORD; otherwise value is left alone, which lets callers keep
// their defaults.
bool AppBase::registry_read_dword(const std::string& name, std::int32_t& value) {
    std::uint8_t bytes[4] = {};
    std::uint32_t type = 0, length = 4;
    if (!registry_read_value(name, type, bytes, length) || type != REG_DWORD || length != 4) return false;
    // Lowest byte first: 2C 01 00 00 gives 300. The top byte is widened to unsigned before its
    // shift, as a byte of 128 or more would not fit a signed int there.
    value = static_cast<std::int32_t>(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | std::uint32_t(bytes[3]) << 24);
    return true;
}

bool AppBase::registry_write_dword(const std::string& name, std::int32_t value) {
    const auto v = static_cast<std::uint32_t>(value);
    // The same byte order as registry_read_dword, whatever the machine's own: 300 is stored as 2C
    // 01 00 00, and -1 as four FF bytes.
    const std::uint8_t bytes[4] = {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
    return registry_write_value(name, REG_DWORD, bytes, 4);
}

bool AppBase::registry_read_boolean(const std::string& name, bool& flag) {
    std::int32_t value = 0;
    if (!registry_read_dword(name, value)) return false;
    flag = value != 0;
    return true;
}

void AppBase::registry_delete_value(const std::wstring& wide_name) {
    const std::string name = narrow_bytes(wide_name);
    std::string path, value_name;
    if (!registry_path(name, path, value_name)) return;
    HKEY key = nullptr;
    // Opened without the creating fallback of registry_write_value: if the key is missing, there
    // is nothing to delete.
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_WRITE, &key) != ERROR_SUCCESS) return;
    RegDeleteValueA(key, value_name.c_str());
    RegCloseKey(key);
}

// A setting that is missing or has the wrong type leaves its member as it was. Demo records carry
// no value names, so the order of the calls here is what matches each record to its setting during
// playback.
void AppBase::read_settings() {
    m_settings_read = true;
    // The key already set serves as the default when the string table has no "RegistryKey".
    m_registry_key = narrow_bytes(get_string("RegistryKey", widen_bytes(m_registry_key)));
    if (m_registry_key.empty()) return;

    std::int32_t value = 0;
    if (registry_read_dword("MusicVolume", value)) set_music_volume(percent_to_volume(value));
    if (registry_read_dword("SfxVolume", value)) set_sfx_volume(percent_to_volume(value));
    // Read at start-up, when nothing is muted yet: the stored flag becomes a
    // mute count of 0 or 1, set by the user.
    if (registry_read_dword("Muted", value) && value > 0 && !is_muted()) mute(false);
    if (registry_read_dword("ScreenMode", value)) m_windowed = value == 0;
    if (registry_read_dword("PreferredX", value)) m_preferred_x = value;
    if (registry_read_dword("PreferredY", value)) m_preferred_y = value;
    if (registry_read_dword("CustomCursors", value)) m_custom_cursors = value != 0;
    update_cursor();
    registry_read_boolean("WaitForVSync", m_windowed_vsync);
    // Must come before the write below, which overwrites the mark. A run that ends without
    // write_settings leaves 1 behind, and the next start then sets m_last_run_clean to false.
    if (registry_read_dword("InProgress", value)) m_last_run_clean = value == 0;
    if (!m_screen_saver_mode) registry_write_dword("InProgress", 1);
}

void AppBase::write_settings() {
    registry_write_dword("MusicVolume", volume_to_percent(music_volume()));
    registry_write_dword("SfxVolume", volume_to_percent(sfx_volume()));
    // Only mutes beyond the automatic ones are stored: a count of 2 with 1 automatic saves 1,
    // while 1 with 1 automatic saves 0.
    registry_write_dword("Muted", m_sound.mute_count() - m_sound.auto_mute_count() > 0 ? 1 : 0);
    registry_write_dword("ScreenMode", m_windowed ? 0 : 1);
    registry_write_dword("PreferredX", m_preferred_x);
    registry_write_dword("PreferredY", m_preferred_y);
    registry_write_dword("CustomCursors", m_custom_cursors ? 1 : 0);
    // Clears the mark set by read_settings, so the next start sees a clean end.
    registry_write_dword("InProgress", 0);
    registry_write_dword("WaitForVSync", m_windowed_vsync ? 1 : 0);
}

}  // namespace Kiln
