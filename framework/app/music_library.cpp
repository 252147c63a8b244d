/*
 * Resolves the entry points of the sound libraries by name into tables of function pointers, and
 * shares one table per library among its users. The first acquire builds the table: its
 * constructor asks the loader for the library and looks up the names, and the release of the last
 * user destroys it again. A missing library or required name ends in fatal_library_error, which
 * never returns normally. The loader and the error handler are process-wide, so a replacement
 * loader must be set before the first acquire to affect that table.
 */
#include "framework/app/music_library.h"

#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "framework/app/music_builtin_libraries.h"
#include "platform/text.h"

namespace Kiln {

namespace {

class BuiltinLibrary final : public ProgramLibrary {
public:
    explicit BuiltinLibrary(const LibrarySymbols& symbols) : m_symbols(symbols) {}
    // An unknown name is an ordinary result and gives null; the caller decides whether that is
    // fatal.
    void* find(std::string_view name) const override {
        auto it = m_symbols.find(name);
        return it == m_symbols.end() ? nullptr : it->second;
    }

private:
    // Held by reference, so the symbol table must outlive the library object.
    const LibrarySymbols& m_symbols;
};

// A static inside a function is made on first use, so the loader can be set even while other
// globals are still being initialized. It starts empty, which load_program_library reads as "use
// the built-in libraries".
LibraryLoader& loader_storage() {
    static LibraryLoader loader;
    return loader;
}

FatalErrorHandler& fatal_handler_storage() {
    static FatalErrorHandler handler;
    return handler;
}

// Looks an entry point up into a typed pointer.
template <typename F>
void* lookup(const ProgramLibrary& library, const char* name, F& target) {
    // The address goes out twice: typed into the target, and raw so that the caller can pass it to
    // its required check. The type F comes from the member alone and nothing compares it with the
    // real function, so a wrong signature in the header still compiles and fails only when called.
    // An absent name leaves the target null.
    void* address = library.find(name);
    target = reinterpret_cast<F>(address);
    return address;
}

}  // namespace

std::unique_ptr<ProgramLibrary> builtin_program_library(std::string_view file_name) {
    // Cuts at the last separator of either kind: ".\bass.dll" has it at index 1, which leaves
    // "bass.dll". A name without a separator is used whole.
    std::size_t slash = file_name.find_last_of("\\/");
    const std::string name =
        platform::ascii_lower_copy(slash == std::string_view::npos ? file_name : file_name.substr(slash + 1));
    if (name == "bass.dll") return std::make_unique<BuiltinLibrary>(bass_library_symbols());
    if (name == "fmod.dll") return std::make_unique<BuiltinLibrary>(fmod_library_symbols());
    return nullptr;
}

std::unique_ptr<ProgramLibrary> load_program_library(std::string_view file_name) {
    // An installed loader replaces the built-in lookup entirely: when it returns null, the
    // built-in libraries are not tried.
    if (loader_storage()) return loader_storage()(file_name);
    return builtin_program_library(file_name);
}

void set_library_loader(LibraryLoader loader) { loader_storage() = std::move(loader); }

void fatal_library_error(const std::string& text) {
    // The handler runs first and may leave by throwing, which skips the box and the exit. If it
    // returns, control goes on to std::exit, so the noreturn promise holds either way.
    if (fatal_handler_storage()) fatal_handler_storage()(text);
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Error", text.c_str(), nullptr);
    // A missing platform library is a failed start, never a success.
    std::exit(2);
}

void set_fatal_library_error_handler(FatalErrorHandler handler) { fatal_handler_storage() = std::move(handler); }

// --- BASS ---

BASS_INSTANCE::BASS_INSTANCE(std::string_view file_name) : library(load_program_library(file_name)) {
    // Without a library the pointers stay null and no error is raised here; acquire tests the
    // library member and reports it.
    if (!library) return;
    const ProgramLibrary& lib = *library;
    // The lookup in the argument runs before this check, so the pointer is already stored when a
    // null address is reported. Names too long for the buffer are cut, not overrun.
    auto required = [&](const char* name, void* address) {
        if (!address) {
            char text[1024];
            std::snprintf(text, sizeof text, "%s function not found in bass.dll", name);
            fatal_library_error(text);
        }
    };
    // The presence of BASS_SetConfig decides which signature the entry points of the same name
    // have. Init takes five arguments in the newer interface and four in the older, so only the
    // matching pointer is filled and the other stays null. Callers must test newer_interface
    // before choosing one.
    newer_interface = lib.find("BASS_SetConfig") != nullptr;
    if (newer_interface) {
        required("BASS_Init", lookup(lib, "BASS_Init", Init));
    } else {
        required("BASS_Init", lookup(lib, "BASS_Init", InitOlder));
    }
    required("BASS_Free", lookup(lib, "BASS_Free", Free));
    required("BASS_Stop", lookup(lib, "BASS_Stop", Stop));
    required("BASS_Start", lookup(lib, "BASS_Start", Start));
    // Either volume function will do, so neither is required alone and only the lack of both is
    // fatal. Callers must test SetGlobalVolumes for null before using it.
    lookup(lib, "BASS_SetGlobalVolumes", SetGlobalVolumes);
    SetVolume = lib.find("BASS_SetVolume");
    if (!SetGlobalVolumes && !SetVolume) {
        fatal_library_error("Neither BASS_SetGlobalVolumes or BASS_SetVolume found in bass.dll");
    }
    // Both are optional. Since newer_interface tests BASS_SetConfig alone, GetConfig needs its own
    // null test.
    lookup(lib, "BASS_SetConfig", SetConfig);
    lookup(lib, "BASS_GetConfig", GetConfig);
    // These names are only checked for presence and their addresses dropped; a library lacking one
    // is refused although the table has no member for it.
    for (const char* name : {"BASS_GetVolume", "BASS_GetInfo", "BASS_GetVersion"}) required(name, lib.find(name));
    required("BASS_ChannelStop", lookup(lib, "BASS_ChannelStop", ChannelStop));
    required("BASS_ChannelPlay", lookup(lib, "BASS_ChannelPlay", ChannelPlay));
    required("BASS_ChannelPause", lookup(lib, "BASS_ChannelPause", ChannelPause));
    required("BASS_ChannelSetAttributes", lookup(lib, "BASS_ChannelSetAttributes", ChannelSetAttributes));
    required("BASS_ChannelGetAttributes", lib.find("BASS_ChannelGetAttributes"));
    required("BASS_ChannelSetPosition", lookup(lib, "BASS_ChannelSetPosition", ChannelSetPosition));
    required("BASS_ChannelGetPosition", lookup(lib, "BASS_ChannelGetPosition", ChannelGetPosition));
    required("BASS_ChannelIsActive", lookup(lib, "BASS_ChannelIsActive", ChannelIsActive));
    required("BASS_ChannelSetFlags", lookup(lib, "BASS_ChannelSetFlags", ChannelSetFlags));
    for (const char* name : {"BASS_ChannelSlideAttributes", "BASS_ChannelIsSliding", "BASS_ChannelGetLevel",
                             "BASS_ChannelSetSync", "BASS_ChannelRemoveSync", "BASS_ChannelGetData",
                             "BASS_FXSetParameters", "BASS_FXGetParameters", "BASS_ChannelSetFX",
                             "BASS_ChannelRemoveFX"}) {
        required(name, lib.find(name));
    }
    // Same split as for Init: the newer form takes a frequency as an extra last argument.
    if (newer_interface) {
        required("BASS_MusicLoad", lookup(lib, "BASS_MusicLoad", MusicLoad));
    } else {
        required("BASS_MusicLoad", lookup(lib, "BASS_MusicLoad", MusicLoadOlder));
    }
    required("BASS_MusicFree", lookup(lib, "BASS_MusicFree", MusicFree));
    required("BASS_MusicGetAttribute", lib.find("BASS_MusicGetAttribute"));
    required("BASS_MusicSetAttribute", lookup(lib, "BASS_MusicSetAttribute", MusicSetAttribute));
    required("BASS_StreamCreateFile", lookup(lib, "BASS_StreamCreateFile", StreamCreateFile));
    required("BASS_StreamFree", lookup(lib, "BASS_StreamFree", StreamFree));
    for (const char* name : {"BASS_MusicGetOrders", "BASS_MusicGetOrderPosition", "BASS_SampleLoad",
                             "BASS_SampleFree", "BASS_SampleSetInfo", "BASS_SampleGetInfo",
                             "BASS_SampleGetChannel", "BASS_SampleStop", "BASS_ErrorGetCode"}) {
        required(name, lib.find(name));
    }
}

namespace {

// A library instance shared by its users: made by the first, unloaded when
// the last one goes.
template <typename Instance>
class SharedLibrary {
public:
    // Stores the two pointers without copying the text, so they must stay valid as long as this
    // object; string literals do.
    SharedLibrary(const char* file_name, const char* missing_text) : m_file(file_name), m_missing(missing_text) {}

    Instance& acquire() {
        if (!m_instance) {
            // A fatal error handler that returns by throwing leaves no user behind.
            auto instance = std::make_unique<Instance>(m_file);
            // The constructor returns early without a library, so this is where that case becomes
            // fatal. On a throw, neither m_instance nor the count has changed, and the next
            // acquire starts afresh.
            if (!instance->library) fatal_library_error(m_missing);
            m_instance = std::move(instance);
        }
        ++m_users;
        return *m_instance;
    }

    void release() {
        // With two users the first release goes from 2 to 1 and keeps the instance; the second
        // reaches 0 and destroys it, after which references from acquire dangle. A surplus release
        // would give -1, so the count is set back to 0 and the next acquire counts 1 again.
        if (--m_users <= 0) {
            m_users = 0;
            m_instance.reset();
        }
    }

    Instance* get() const { return m_instance.get(); }

private:
    const char* m_file;
    const char* m_missing;
    std::atomic<int> m_users{0};
    std::unique_ptr<Instance> m_instance;
};

// Nothing is loaded when these globals are made, only at the first acquire. The file name reaches
// the loader unchanged, folder included.
SharedLibrary<BASS_INSTANCE> g_bass(".\\bass.dll", "Can't find bass.dll.");
SharedLibrary<FMOD_INSTANCE> g_fmod("fmod.dll", "Can't find fmod.dll.");

}  // namespace

BASS_INSTANCE& load_bass_library() { return g_bass.acquire(); }
void release_bass_library() { g_bass.release(); }

// --- FMOD ---

FMOD_INSTANCE::FMOD_INSTANCE(std::string_view file_name) : library(load_program_library(file_name)) {
    if (!library) return;
    const ProgramLibrary& lib = *library;
    // Every name below is required, unlike in the BASS table, so once construction succeeds with a
    // library no pointer is null.
    auto required = [&](const char* name, void* address) {
        if (!address) {
            char text[1024];
            std::snprintf(text, sizeof text, "\"%s\" function not found in fmod.dll", name);
            fatal_library_error(text);
        }
    };
    // The names carry the 32-bit stdcall decoration, where the number after @ is the size of the
    // arguments in bytes: _FSOUND_Init@12 takes three of four bytes each. The lookup compares the
    // whole string, so the suffix must match exactly.
    required("_FSOUND_SetBufferSize@4", lookup(lib, "_FSOUND_SetBufferSize@4", SetBufferSize));
    required("_FSOUND_SetHWND@4", lookup(lib, "_FSOUND_SetHWND@4", SetHWND));
    required("_FSOUND_Init@12", lookup(lib, "_FSOUND_Init@12", Init));
    required("_FSOUND_Close@0", lookup(lib, "_FSOUND_Close@0", Close));
    required("_FSOUND_Sample_Load@16", lookup(lib, "_FSOUND_Sample_Load@16", Sample_Load));
    required("_FSOUND_Sample_Alloc@28", lookup(lib, "_FSOUND_Sample_Alloc@28", Sample_Alloc));
    required("_FSOUND_Sample_Free@4", lookup(lib, "_FSOUND_Sample_Free@4", Sample_Free));
    required("_FSOUND_Sample_Lock@28", lookup(lib, "_FSOUND_Sample_Lock@28", Sample_Lock));
    required("_FSOUND_Sample_Unlock@20", lookup(lib, "_FSOUND_Sample_Unlock@20", Sample_Unlock));
    required("_FSOUND_Sample_SetLoopPoints@12", lookup(lib, "_FSOUND_Sample_SetLoopPoints@12", Sample_SetLoopPoints));
    required("_FSOUND_Sample_GetLength@4", lookup(lib, "_FSOUND_Sample_GetLength@4", Sample_GetLength));
    required("_FSOUND_Sample_GetDefaults@20", lookup(lib, "_FSOUND_Sample_GetDefaults@20", Sample_GetDefaults));
    required("_FSOUND_Sample_GetMode@4", lookup(lib, "_FSOUND_Sample_GetMode@4", Sample_GetMode));
    required("_FSOUND_PlaySound@8", lookup(lib, "_FSOUND_PlaySound@8", PlaySound));
    required("_FSOUND_StopSound@4", lookup(lib, "_FSOUND_StopSound@4", StopSound));
    required("_FSOUND_SetVolume@8", lookup(lib, "_FSOUND_SetVolume@8", SetVolume));
    required("_FSOUND_SetPaused@8", lookup(lib, "_FSOUND_SetPaused@8", SetPaused));
    required("_FSOUND_SetLoopMode@8", lookup(lib, "_FSOUND_SetLoopMode@8", SetLoopMode));
    required("_FSOUND_IsPlaying@4", lookup(lib, "_FSOUND_IsPlaying@4", IsPlaying));
    // The stream functions are kept as plain addresses, assigned within the argument itself;
    // calling one would need a cast to its signature first.
    required("_FSOUND_Stream_OpenFile@12", Stream_OpenFile = lib.find("_FSOUND_Stream_OpenFile@12"));
    required("_FSOUND_Stream_Close@4", Stream_Close = lib.find("_FSOUND_Stream_Close@4"));
    required("_FSOUND_Stream_Play@8", Stream_Play = lib.find("_FSOUND_Stream_Play@8"));
    required("_FMUSIC_LoadSong@4", lookup(lib, "_FMUSIC_LoadSong@4", Music_LoadSong));
    required("_FMUSIC_PlaySong@4", lookup(lib, "_FMUSIC_PlaySong@4", Music_PlaySong));
    required("_FMUSIC_StopSong@4", lookup(lib, "_FMUSIC_StopSong@4", Music_StopSong));
    required("_FMUSIC_SetLooping@8", lookup(lib, "_FMUSIC_SetLooping@8", Music_SetLooping));
    required("_FMUSIC_SetOrder@8", lookup(lib, "_FMUSIC_SetOrder@8", Music_SetOrder));
    required("_FMUSIC_SetPaused@8", lookup(lib, "_FMUSIC_SetPaused@8", Music_SetPaused));
    required("_FMUSIC_SetMasterVolume@8", lookup(lib, "_FMUSIC_SetMasterVolume@8", Music_SetMasterVolume));
    required("_FMUSIC_IsPlaying@4", lookup(lib, "_FMUSIC_IsPlaying@4", Music_IsPlaying));
}

FMOD_INSTANCE& load_fmod_library() { return g_fmod.acquire(); }
void release_fmod_library() { g_fmod.release(); }
// Does not count a user, so the pointer is good only while someone else holds the library.
FMOD_INSTANCE* fmod_library() { return g_fmod.get(); }

}  // namespace Kiln
