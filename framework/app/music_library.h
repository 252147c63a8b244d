// The two music libraries the music back ends load at run time, found by
// file name and used through entry points looked up by name, as on the
// original platform.
//
// Neither library exists here, so both are part of the program: our own
// implementations of the function sets the back ends use ("bass.dll" and
// "fmod.dll"), playing through the shared audio device's mixer. The loader
// can be replaced (tests make a library or an entry point go missing), and
// the fatal error that a missing library or entry point causes goes through a
// replaceable handler.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace Kiln {

class ProgramLibrary {
public:
    virtual ~ProgramLibrary() = default;
    // The entry point's address, or null when the library has none by that name.
    virtual void* find(std::string_view name) const = 0;
};

// The library of a file name ("folder\name.dll"; folders and letter case do
// not matter), or null when there is none.
std::unique_ptr<ProgramLibrary> load_program_library(std::string_view file_name);
using LibraryLoader = std::function<std::unique_ptr<ProgramLibrary>(std::string_view file_name)>;
// Replaces the loader; an empty one goes back to the built-in libraries.
void set_library_loader(LibraryLoader loader);
// The built-in libraries, by the file names above.
std::unique_ptr<ProgramLibrary> builtin_program_library(std::string_view file_name);

// Ends the program with an error box (title "Error"); tests install a
// handler that throws instead.
[[noreturn]] void fatal_library_error(const std::string& text);
using FatalErrorHandler = std::function<void(const std::string& text)>;
void set_fatal_library_error_handler(FatalErrorHandler handler);

// --- BASS ---

using BassHandle = std::uint32_t;

struct BASS_INSTANCE {
    explicit BASS_INSTANCE(std::string_view file_name);
    std::unique_ptr<ProgramLibrary> library;
    bool newer_interface = false;  // BASS_SetConfig is there

    bool (*Init)(int device, std::uint32_t rate, std::uint32_t flags, void* window, void* class_id) = nullptr;
    bool (*InitOlder)(int device, std::uint32_t rate, std::uint32_t flags, void* window) = nullptr;
    bool (*Free)() = nullptr;
    bool (*Stop)() = nullptr;
    bool (*Start)() = nullptr;
    bool (*SetGlobalVolumes)(int music, int sample, int stream) = nullptr;
    void* SetVolume = nullptr;
    std::uint32_t (*SetConfig)(std::uint32_t option, std::uint32_t value) = nullptr;
    std::uint32_t (*GetConfig)(std::uint32_t option) = nullptr;
    bool (*ChannelStop)(BassHandle) = nullptr;
    bool (*ChannelPlay)(BassHandle, bool restart) = nullptr;
    bool (*ChannelPause)(BassHandle) = nullptr;
    bool (*ChannelSetAttributes)(BassHandle, int frequency, int volume, int pan) = nullptr;
    bool (*ChannelSetPosition)(BassHandle, std::uint64_t position) = nullptr;
    std::uint64_t (*ChannelGetPosition)(BassHandle) = nullptr;
    std::uint32_t (*ChannelIsActive)(BassHandle) = nullptr;
    bool (*ChannelSetFlags)(BassHandle, std::uint32_t flags) = nullptr;
    BassHandle (*MusicLoad)(bool memory, const void* file, std::uint32_t offset, std::uint32_t length,
                            std::uint32_t flags, std::uint32_t frequency) = nullptr;
    BassHandle (*MusicLoadOlder)(bool memory, const void* file, std::uint32_t offset, std::uint32_t length,
                                 std::uint32_t flags) = nullptr;
    bool (*MusicFree)(BassHandle) = nullptr;
    bool (*MusicSetAttribute)(BassHandle, std::uint32_t attribute, std::uint32_t value) = nullptr;
    BassHandle (*StreamCreateFile)(bool memory, const void* file, std::uint32_t offset, std::uint32_t length,
                                   std::uint32_t flags) = nullptr;
    bool (*StreamFree)(BassHandle) = nullptr;
};

// Counts one more user and makes the process-wide instance on first use;
// a missing library or required entry point is fatal.
BASS_INSTANCE& load_bass_library();
// Counts one user less; the last one unloads the library.
void release_bass_library();

// --- FMOD ---

struct FSoundSample;
struct FMusicModule;

constexpr std::uint32_t FSOUND_LOOP_OFF = 0x01;
constexpr std::uint32_t FSOUND_LOOP_NORMAL = 0x02;
constexpr std::uint32_t FSOUND_8BITS = 0x08;
constexpr std::uint32_t FSOUND_16BITS = 0x10;
constexpr std::uint32_t FSOUND_MONO = 0x20;
constexpr std::uint32_t FSOUND_STEREO = 0x40;

struct FMOD_INSTANCE {
    explicit FMOD_INSTANCE(std::string_view file_name);
    std::unique_ptr<ProgramLibrary> library;

    bool (*SetBufferSize)(int milliseconds) = nullptr;
    bool (*SetHWND)(void* window) = nullptr;
    bool (*Init)(int rate, int channels, std::uint32_t flags) = nullptr;
    void (*Close)() = nullptr;
    FSoundSample* (*Sample_Load)(int index, const char* path, std::uint32_t mode, int offset) = nullptr;
    FSoundSample* (*Sample_Alloc)(int index, int length, std::uint32_t mode, int frequency, int volume, int pan,
                                  int priority) = nullptr;
    void (*Sample_Free)(FSoundSample*) = nullptr;
    bool (*Sample_Lock)(FSoundSample*, int offset, int length, void** first, void** second,
                        std::uint32_t* first_length, std::uint32_t* second_length) = nullptr;
    bool (*Sample_Unlock)(FSoundSample*, void* first, void* second, std::uint32_t first_length,
                          std::uint32_t second_length) = nullptr;
    bool (*Sample_SetLoopPoints)(FSoundSample*, int start, int end) = nullptr;
    std::uint32_t (*Sample_GetLength)(FSoundSample*) = nullptr;
    bool (*Sample_GetDefaults)(FSoundSample*, int* frequency, int* volume, int* pan, int* priority) = nullptr;
    std::uint32_t (*Sample_GetMode)(FSoundSample*) = nullptr;
    int (*PlaySound)(int channel, FSoundSample*) = nullptr;
    bool (*StopSound)(int channel) = nullptr;
    bool (*SetVolume)(int channel, int volume) = nullptr;
    bool (*SetPaused)(int channel, bool paused) = nullptr;
    bool (*SetLoopMode)(int channel, std::uint32_t mode) = nullptr;
    bool (*IsPlaying)(int channel) = nullptr;
    void* Stream_OpenFile = nullptr;
    void* Stream_Close = nullptr;
    void* Stream_Play = nullptr;
    FMusicModule* (*Music_LoadSong)(const char* path) = nullptr;
    bool (*Music_PlaySong)(FMusicModule*) = nullptr;
    bool (*Music_StopSong)(FMusicModule*) = nullptr;
    bool (*Music_SetLooping)(FMusicModule*, bool looping) = nullptr;
    bool (*Music_SetOrder)(FMusicModule*, int order) = nullptr;
    bool (*Music_SetPaused)(FMusicModule*, bool paused) = nullptr;
    bool (*Music_SetMasterVolume)(FMusicModule*, int volume) = nullptr;
    bool (*Music_IsPlaying)(FMusicModule*) = nullptr;
};

FMOD_INSTANCE& load_fmod_library();
void release_fmod_library();
// The instance while it has users, else null.
FMOD_INSTANCE* fmod_library();

}  // namespace Kiln
