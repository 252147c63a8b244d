#include "platform/display_window.h"

#include <SDL.h>

#include <cstring>
#include <string>

namespace platform {

struct DisplayWindow::Sdl {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int texture_w = 0, texture_h = 0;
    Uint32 texture_format = 0;
    bool video_started = false;

    ~Sdl() {
        if (texture) SDL_DestroyTexture(texture);
        if (renderer) SDL_DestroyRenderer(renderer);
        if (window) SDL_DestroyWindow(window);
        if (video_started) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
};

namespace {
// The SDL pixel format of a surface format; 0 for none that SDL shows.
Uint32 sdl_format(const DDPIXELFORMAT& f) {
    if (f == pixel_format_565) return SDL_PIXELFORMAT_RGB565;
    if (f == pixel_format_555) return SDL_PIXELFORMAT_RGB555;
    if (f == pixel_format_xrgb) return SDL_PIXELFORMAT_RGB888;
    if (f == pixel_format_xbgr) return SDL_PIXELFORMAT_BGR888;
    return 0;
}
// SDL falls back to its off-screen driver when there is no display (a text
// console, ssh without X forwarding): the window would exist but nobody
// could see it. The drivers that show nothing are used only when asked for
// by name (SDL_VIDEODRIVER, as the tests do).
bool driver_shows_nothing() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0);
}
bool invisible_driver_not_asked_for() {
    if (!driver_shows_nothing()) return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if (!asked) return true;
    // The hint may list several drivers: "x11,offscreen".
    const std::string list = std::string(",") + asked + ",";
    return list.find(std::string(",") + driver + ",") == std::string::npos;
}

// Whether the renderer is OpenGL whose driver draws with the processor
// (Mesa's llvmpipe and softpipe, as on a virtual X display). A renderer
// chosen by name (SDL_RENDER_DRIVER) is kept as it is.
bool gl_drawn_in_software(SDL_Renderer* renderer) {
    if (SDL_GetHint(SDL_HINT_RENDER_DRIVER)) return false;
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name || std::strncmp(info.name, "opengl", 6) != 0)
        return false;
    using GetString = const unsigned char* (*)(unsigned int);
    const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    constexpr unsigned int gl_renderer = 0x1F01;
    const unsigned char* name = get_string ? get_string(gl_renderer) : nullptr;
    if (!name) return false;
    const std::string text = reinterpret_cast<const char*>(name);
    for (const char* software : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast"})
        if (text.find(software) != std::string::npos) return true;
    return false;
}

}  // namespace

std::unique_ptr<DisplayWindow> DisplayWindow::create(const std::string& title_utf8, int width, int height) {
    std::unique_ptr<DisplayWindow> result(new DisplayWindow());
    result->m_sdl = std::make_unique<Sdl>();
    Sdl& sdl = *result->m_sdl;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return nullptr;
    sdl.video_started = true;
    if (invisible_driver_not_asked_for()) {
        SDL_SetError("there is no display to show the window on (DISPLAY and WAYLAND_DISPLAY are not set)");
        return nullptr;
    }
    sdl.window = SDL_CreateWindow(title_utf8.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                  SDL_WINDOW_HIDDEN);
    if (!sdl.window) return nullptr;
    sdl.renderer = SDL_CreateRenderer(sdl.window, -1, 0);
    if (sdl.renderer && gl_drawn_in_software(sdl.renderer)) {
        // OpenGL drawn by the processor (a virtual display's software GL)
        // costs more than SDL's own software renderer onto the window:
        // it converts every frame and keeps threads of its own busy.
        SDL_DestroyRenderer(sdl.renderer);
        sdl.renderer = nullptr;
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }
    if (!sdl.renderer) sdl.renderer = SDL_CreateRenderer(sdl.window, -1, SDL_RENDERER_SOFTWARE);
    if (!sdl.renderer) return nullptr;
    result->m_shows_nothing = driver_shows_nothing();
    result->m_width = width;
    result->m_height = height;
    return result;
}

std::uint32_t DisplayWindow::window_id() const { return m_sdl && m_sdl->window ? SDL_GetWindowID(m_sdl->window) : 0; }

std::string DisplayWindow::last_error() { return SDL_GetError(); }

DisplayWindow::~DisplayWindow() = default;

void DisplayWindow::client_size(int& width, int& height) const {
    width = m_width;
    height = m_height;
}

void DisplayWindow::set_client_size(int width, int height) {
    if (m_full_screen) return;
    m_width = width;
    m_height = height;
    SDL_SetWindowSize(m_sdl->window, width, height);
}

void DisplayWindow::set_visible(bool visible) {
    if (visible)
        SDL_ShowWindow(m_sdl->window);
    else
        SDL_HideWindow(m_sdl->window);
}

void DisplayWindow::set_full_screen(bool on) {
    if (on == m_full_screen) return;
    m_full_screen = on;
    SDL_SetWindowFullscreen(m_sdl->window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

void DisplayWindow::set_vsync(bool on) {
    if (on == m_vsync_asked || !m_sdl->renderer) return;
    m_vsync_asked = on;
    // A renderer without vsync refuses it, and its presents do not wait.
    // (SDL would make one up for a window shown nowhere, sleeping in every
    // present.)
    m_vsync = on && !m_shows_nothing && SDL_RenderSetVSync(m_sdl->renderer, 1) == 0;
    if (!on) SDL_RenderSetVSync(m_sdl->renderer, 0);
    m_presents_wait = false;
    m_vsync_probe = m_vsync;
}

void DisplayWindow::show(const std::uint8_t* pixels, int width, int height, int pitch, const DDPIXELFORMAT& format) {
    Sdl& sdl = *m_sdl;
    const Uint32 wanted = sdl_format(format);
    if (wanted == 0 || width <= 0 || height <= 0) return;
    if (!sdl.texture || sdl.texture_w != width || sdl.texture_h != height || sdl.texture_format != wanted) {
        if (sdl.texture) SDL_DestroyTexture(sdl.texture);
        sdl.texture = SDL_CreateTexture(sdl.renderer, wanted, SDL_TEXTUREACCESS_STREAMING, width, height);
        if (!sdl.texture) return;
        sdl.texture_w = width;
        sdl.texture_h = height;
        sdl.texture_format = wanted;
        // The picture keeps its proportions inside the window.
        SDL_RenderSetLogicalSize(sdl.renderer, width, height);
    }
    SDL_UpdateTexture(sdl.texture, nullptr, pixels, pitch);
    const auto present = [&] {
        SDL_SetRenderDrawColor(sdl.renderer, 0, 0, 0, 255);
        SDL_RenderClear(sdl.renderer);
        SDL_RenderCopy(sdl.renderer, sdl.texture, nullptr, nullptr);
        SDL_RenderPresent(sdl.renderer);
    };
    present();
    ++m_frames;
    if (m_vsync_probe) {
        // Whether vsync holds the presents back: the same picture presented
        // a few times more takes at least a refresh period each where it
        // does, and next to nothing where it does not (a virtual display, a
        // driver without vsync or with it turned off).
        m_vsync_probe = false;
        SDL_DisplayMode mode;
        const int display = SDL_GetWindowDisplayIndex(sdl.window);
        const int hz = display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0
                           ? mode.refresh_rate
                           : 60;
        constexpr int probes = 4;
        const Uint64 start = SDL_GetPerformanceCounter();
        for (int i = 0; i < probes; ++i) present();
        const double seconds = double(SDL_GetPerformanceCounter() - start) / double(SDL_GetPerformanceFrequency());
        m_presents_wait = seconds * hz >= (probes - 1) * 0.5;
    }
}

bool DisplayWindow::poll_close_requested() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_QUIT) m_close_requested = true;
        if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE &&
            event.window.windowID == SDL_GetWindowID(m_sdl->window))
            m_close_requested = true;
    }
    present_pending();
    return m_close_requested;
}

}  // namespace platform
