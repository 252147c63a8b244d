/*
 * Finds out whether the graphics card can draw the 3D display: it draws small textured squares
 * into an offscreen surface, reads the pixels back and compares them with the expected blend
 * results. run_test drives everything: prepare_test opens the registry key and builds the device,
 * the render tests run in order on it, and the verdict is stored before the device and key are
 * released. The verdict is a failure reason, empty on a pass, plus a warning that does not stop 3D
 * tests. A stored pass for the same device and limits is reused without drawing. The end of the
 * code connects driver and tester to the display.
 */
#include "framework/display/d3d_tester.h"

#include <algorithm>
#include <cstring>

#include "framework/display/d3d_interface.h"
#include "framework/foundation/framework_utils.h"
#include "framework/foundation/path_utils.h"
#include "framework/foundation/string_utils.h"
#include "platform/paths.h"

namespace Kiln {

using namespace platform;

// Turns a failing HRESULT into an exception, so a run of device calls stops at its first failure
// and the operation's text ends up in the failure reason.
void check_dx_result(HRESULT hr, const char* operation) {
    if (FAILED(hr)) throw D3DTestException(std::string("DXError - ") + operation + ": " + directx_error_name(hr));
}

// Picks the reader by the surface's bits per pixel. The other depths throw while the caller still
// holds the surface lock, so the caller has to unlock on that path too.
void copy_surface_to_test_image(const DDSURFACEDESC& desc, D3DTestImage& image) {
    switch (desc.pixel_format.bit_count) {
        case 32: image.read_surface32(desc); break;
        case 16: image.read_surface16(desc); break;
        case 24: throw D3DTestException("Can't test 24-bit mode.");
        default: throw D3DTestException("Invalid Color Depth");
    }
}

D3DTester::D3DTester(std::string registry_key) : m_registry_key(std::move(registry_key)) {}

D3DTester::~D3DTester() { release(); }

void D3DTester::release() {
    // Objects go in reverse order of dependence: textures before the device, the device before its
    // render target, and DirectDraw last. Each pointer is nulled, so calling this again is
    // harmless; prepare_test, run_test and the destructor all do.
    for (DDObject** object : {reinterpret_cast<DDObject**>(&m_texture1), reinterpret_cast<DDObject**>(&m_texture2),
                              reinterpret_cast<DDObject**>(&m_device), reinterpret_cast<DDObject**>(&m_direct3d),
                              reinterpret_cast<DDObject**>(&m_render_target), reinterpret_cast<DDObject**>(&m_dd7)}) {
        if (*object) (*object)->Release();
        *object = nullptr;
    }
    if (m_key) RegCloseKey(m_key);
    m_key = nullptr;
}

bool D3DTester::fail(const TestException& e) {
    m_failure_reason = e.what();
    return false;
}

// During playback no test runs and only the sync hooks at the end are called. Otherwise the test
// runs, stores its verdict and frees its objects before the hooks see the result.
void D3DTester::run_test(HWND window, DirectDraw* dd7, int min_video_mb, int recommended_mb) {
    // Negative limits become 0; cast straight to unsigned, -1 would turn into 4294967295 MB and no
    // card could meet it.
    m_min_video_mb = std::uint32_t(std::max(min_video_mb, 0));
    m_recommended_video_mb = std::uint32_t(std::max(recommended_mb, 0));
    if (!(playing_back && playing_back())) {
        m_verdict_to_store = false;
        if (prepare_test(window, dd7)) {
            run_render_tests();
        } else if (!m_verdict_to_store) {
            // Stopped before the cache was read: the verdict is new unless
            // one was stored before.
            DWORD length = 0;
            // A null data pointer asks only whether the value exists. A pass reused from the cache
            // also arrives here, because prepare_test returns false with the flag still clear; its
            // stored reason makes it not fresh, and it is written back.
            m_fresh = !m_key || RegQueryValueExA(m_key, "FailureReason", nullptr, nullptr, nullptr, &length) !=
                                    ERROR_SUCCESS;
            m_verdict_to_store = true;
        }
        // Must come before release(), which closes the key the verdict is written to.
        if (m_verdict_to_store) write_cached_verdict();
        release();
    }
    if (sync_string) {
        sync_string(m_failure_reason);
        sync_string(m_warning);
    }
    if (sync_bool) sync_bool(m_fresh);
}

namespace {

// Called once per texture format the device offers. The codes are separate bits, so OR collects
// them (1 and 2 give 3), and a format without a code adds 0.
HRESULT collect_texture_format_into(DDPIXELFORMAT* format, void* context) {
    *static_cast<int*>(context) |= texture_format_code(*format);
    return D3DENUMRET_OK;
}

}  // namespace

// Returns true only when the device, render target and textures are ready for the render tests.
// False means either a failure, with its reason set, or a reusable stored pass, with the reason
// empty. Cheap checks come first, so a reused pass never creates a Direct3D device.
bool D3DTester::prepare_test(HWND window, DirectDraw* dd7) {
    release();
    m_driver_year = 0;
    try {
        const std::string path = "SOFTWARE\\" + remove_trailing_slash(m_registry_key) + "\\Test3D";
        if (RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, "", REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                            &m_key, nullptr) != ERROR_SUCCESS)
            m_key = nullptr;

        if (dd7) {
            // The caller keeps its own reference; this one is given back by release().
            dd7->AddRef();
            m_dd7 = dd7;
        } else if (!display_environment().has_create_ex) {
            m_failure_reason = "No DirectDrawCreateEx";
            return false;
        } else {
            void* object = nullptr;
            check_dx_result(DirectDrawCreateEx(nullptr, &object, Iid::DirectDraw7, nullptr), "DirectDrawCreateEx");
            m_dd7 = static_cast<DirectDraw*>(object);
        }

        DDDEVICEIDENTIFIER2 id;
        check_dx_result(GetDeviceIdentifier(m_dd7, &id, 0), "GetDeviceIdentifier");
        std::memcpy(m_device_guid, id.device_guid, 16);
        m_driver = id.driver;
        m_description = id.description;

        // The desktop's own surface is counted back in.
        int desk_w = 0, desk_h = 0;
        desktop_size(desk_w, desk_h);
        const std::uint32_t bits = display_environment().desktop_format.bit_count;
        std::uint32_t total = 0, free_bytes = 0;
        // When the query itself fails, the memory check is skipped rather than counted against the
        // card.
        if (SUCCEEDED(GetAvailableVidMem(m_dd7, DDSCAPS_VIDEOMEMORY, &total, &free_bytes))) {
            // For a 1024 x 768 desktop at 32 bits, 4 * 768 * 1024 adds 3 MB, so a reported total
            // of 13 MB counts as 16. The shift by 20 rounds down to whole megabytes.
            const std::uint32_t mb = (total + bits / 8 * std::uint32_t(desk_h) * std::uint32_t(desk_w)) >> 20;
            if (mb < m_min_video_mb) {
                m_failure_reason = "Not enough video memory.";
                return false;
            }
        }

        if (read_cached_verdict()) return false;
        // From here on, any outcome is a new verdict to be stored. The strings are emptied because
        // a cached failure has just been loaded into them and would otherwise survive a successful
        // retest.
        m_verdict_to_store = true;
        m_failure_reason.clear();
        m_warning.clear();

        // Has to be set before check_card_lists, which falls back on the year when no accepted
        // list exists. A card that is turned down there only gets a warning; the tests still run.
        m_driver_year = driver_file_year(m_driver);
        if (!check_card_lists(m_description))
            m_warning = format_string("Unsupported video card: %s", m_description.c_str());

        check_dx_result(Direct3DCreate(m_dd7, &m_direct3d), "QueryInterface IID_IDirect3D7");
        check_dx_result(m_dd7->SetCooperativeLevel(window, DDSCL_NORMAL), "SetCooperativeLevel");

        DDSURFACEDESC2 desc;
        desc.size = DDSURFACEDESC2_SIZE;
        desc.flags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
        desc.width = desc.height = 100;
        desc.caps[0] = DDSCAPS_3DDEVICE | DDSCAPS_OFFSCREENPLAIN;
        check_dx_result(m_dd7->CreateSurface(&desc, &m_render_target, nullptr), "CreateSurface (Primary)");
        m_test_image.allocate(100, 100);

        check_dx_result(m_direct3d->CreateDevice(m_render_target, &m_device), "CreateDevice");

        int formats = 0;
        check_dx_result(m_device->EnumTextureFormats(collect_texture_format_into, &formats), "EnumTextureFormats");
        // The blend tests need texels with alpha, so R5G6B5 or a palette is not enough. Without
        // A8R8G8B8 the test goes on in A4R4G4B4, with a warning that replaces one about the card.
        if (!(formats & TEXTURE_A8R8G8B8)) {
            m_warning = "A8R8G8B8 texture format not supported.";
            if (!(formats & TEXTURE_A4R4G4B4)) {
                m_failure_reason = "A4R4G4B4 and A8R8G8B8 texture formats not supported.";
                return false;
            }
        }
        m_textures_32 = (formats & TEXTURE_A8R8G8B8) != 0;

        DDSURFACEDESC2 tex;
        tex.size = DDSURFACEDESC2_SIZE;
        tex.flags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
        tex.width = tex.height = 64;
        tex.caps[0] = DDSCAPS_TEXTURE;
        tex.caps[1] = DDSCAPS2_TEXTUREMANAGE;
        tex.pixel_format = texture_pixel_format(m_textures_32 ? TEXTURE_A8R8G8B8 : TEXTURE_A4R4G4B4);
        check_dx_result(m_direct3d->CreateTexture(&tex, &m_texture1), "CreateSurface (TextureSurface1)");
        check_dx_result(m_direct3d->CreateTexture(&tex, &m_texture2), "CreateSurface (TextureSurfacd2)");
        return true;
    } catch (const TestException& e) {
        return fail(e);
    }
}

// Returns true only for a stored pass whose limits and device GUID match the current ones. A
// matching failure is loaded but returns false, which makes prepare_test run the test again.
bool D3DTester::read_cached_verdict() {
    m_fresh = true;
    if (!m_key) return false;
    Test3DRecord record;
    if (!record.read_matching(m_key, m_min_video_mb, m_recommended_video_mb, m_device_guid)) {
        // A failure reason read before the warning failed stays until the
        // preparation empties it.
        if (!record.failure_reason.empty()) m_failure_reason = record.failure_reason;
        return false;
    }
    m_failure_reason = record.failure_reason;
    m_warning = record.warning;
    // Only a reused pass is an old verdict; a cached failure is tested
    // again and what that gives is new.
    m_fresh = !m_failure_reason.empty();
    return m_failure_reason.empty();
}

void D3DTester::write_cached_verdict() {
    if (!m_key) return;
    Test3DRecord record;
    // The limits and GUID are stored beside the verdict because read_matching is given the same
    // three to decide whether the record still applies.
    record.min_video_mb = m_min_video_mb;
    record.recommended_video_mb = m_recommended_video_mb;
    std::memcpy(record.display_guid, m_device_guid, 16);
    record.failure_reason = m_failure_reason;
    record.warning = m_warning;
    record.write(m_key);
}

// Each line is a piece of text to find anywhere in the description, ignoring case; the first hit
// ends the search. The caller keeps ownership of the file and closes it.
bool D3DTester::match_card_list_file(std::FILE* file, const std::string& description) {
    if (!file) return false;
    char line[4001];
    while (std::fgets(line, sizeof line, file)) {
        const std::string trimmed = trim_whitespace(line);
        // Blank lines are skipped, since an empty text would be found in every description.
        if (!trimmed.empty() && contains_ignore_case(description, trimmed) >= 0) return true;
    }
    return false;
}

// The refused list is consulted first and wins over the accepted one. If the accepted list can be
// opened, it decides alone; the driver's year and the name are used only without it.
bool D3DTester::check_card_lists(const std::string& description) {
    if (std::FILE* refused = open_file("vhwb.dat", "r")) {
        const bool found = match_card_list_file(refused, description);
        std::fclose(refused);
        if (found) return false;
    }
    if (std::FILE* accepted = open_file("vhw.dat", "r")) {
        const bool found = match_card_list_file(accepted, description);
        std::fclose(accepted);
        return found;
    }
    // Only drivers dated before 2002 are judged by name. The trailing space in the last search
    // keeps a word such as "compatible" from matching.
    if (m_driver_year < 2002 && contains_ignore_case(description, "nvidia") < 0 &&
        contains_ignore_case(description, "radeon") < 0)
        return contains_ignore_case(description, "ati ") >= 0;
    return true;
}

// --- The render tests ---

struct D3DTester::RenderTest {
    // The tests fill this struct by position, so the order of the fields must match their
    // initialiser lists.
    std::uint32_t src_blend, dest_blend;
    const char* src_text;
    const char* dest_text;
    bool modulate_alpha;
    // The fill is the texture's ARGB colour, the other the vertex colour it is drawn with; the
    // second pair is used only when `second` is set.
    std::uint32_t fill1, colour1;
    bool second;
    std::uint32_t fill2, colour2;
    std::uint32_t expected;
    // A null failure text selects the stripe test, which ignores the fills and the expected colour
    // and can only give a warning.
    const char* failure;
    const char* warning;
};

namespace {

// Gives the text for a failed SetRenderState call. Any factor other than D3DBLEND_ONE is named as
// the alpha factor of its side, so a test using another factor needs a new case here.
const char* blend_text(bool src, std::uint32_t blend) {
    if (src) return blend == D3DBLEND_ONE ? "D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE" : "D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA";
    return blend == D3DBLEND_ONE ? "D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE" : "D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA";
}

}  // namespace

void D3DTester::upload(const D3DTestImage& image, Direct3DTexture* texture) {
    DDSURFACEDESC desc;
    desc.size = DDSURFACEDESC_SIZE;
    check_dx_result(texture->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_WRITEONLY, nullptr), "Lock Texture");
    auto* texels = static_cast<std::uint8_t*>(desc.surface);
    const int w = std::min(image.width(), 64), h = std::min(image.height(), 64);
    // An image smaller than the texture leaves texels uncovered; zeroing them first makes them
    // transparent black instead of leftovers.
    if (w < 64 || h < 64) std::memset(texels, 0, std::size_t(desc.height) * std::size_t(desc.pitch));
    for (int y = 0; y < h; ++y) {
        // Rows are stepped by the pitch, which may be larger than the width times the texel size.
        std::uint8_t* row = texels + std::size_t(y) * std::size_t(desc.pitch);
        for (int x = 0; x < w; ++x) {
            const std::uint32_t c = image.pixel(x, y);
            if (m_textures_32) {
                std::memcpy(row + x * 4, &c, 4);
            } else {
                // Keeps the top four bits of each channel: 0x80FF0000 becomes 0x8F00.
                const std::uint16_t t = std::uint16_t(((c >> 16) & 0xF000) | ((c >> 12) & 0x0F00) |
                                                      ((c >> 8) & 0x00F0) | ((c >> 4) & 0x000F));
                std::memcpy(row + x * 2, &t, 2);
            }
        }
    }
    check_dx_result(texture->Unlock(nullptr), "Texture Unlock");
}

void D3DTester::draw_tiled(D3DTestImage& image, float x, float y, std::uint32_t colour) {
    // The test images are one 64 x 64 piece.
    upload(image, m_texture1);
    const float w = 64, h = 64;
    // Direct3D 7 puts pixel centres on whole coordinates, so the half-pixel shift maps each texel
    // to exactly one pixel: at x = 0 the quad spans -0.5 to 63.5 and covers pixels 0 to 63.
    const D3DTLVERTEX strip[4] = {{x - 0.5f, y - 0.5f, 0, 1, colour, 0, 0, 0},
                                  {x - 0.5f, y - 0.5f + h, 0, 1, colour, 0, 0, 1},
                                  {x - 0.5f + w, y - 0.5f, 0, 1, colour, 0, 1, 0},
                                  {x - 0.5f + w, y - 0.5f + h, 0, 1, colour, 0, 1, 1}};
    check_dx_result(m_device->SetTexture(0, m_texture1), "SetTexture theTexture");
    check_dx_result(m_device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, strip, 4, D3DDP_WAIT),
                    "DrawPrimitive");
    check_dx_result(m_device->SetTexture(0, nullptr), "SetTexture NULL");
}

void D3DTester::copy_render_target() {
    DDSURFACEDESC desc;
    desc.size = DDSURFACEDESC_SIZE;
    check_dx_result(m_render_target->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), "CopyPrimary Lock");
    try {
        copy_surface_to_test_image(desc, m_test_image);
    } catch (...) {
        // Copying throws for unsupported depths; without this unlock the render target would stay
        // locked.
        m_render_target->Unlock(nullptr);
        throw;
    }
    m_render_target->Unlock(nullptr);
}

// Draws one test, reads the target back and judges it. False stops the remaining tests and leaves
// a failure reason; an uneven but acceptable result sets the warning and still returns true.
bool D3DTester::run_one(const RenderTest& t) {
    if (!m_device) return false;
    try {
        check_dx_result(m_device->BeginScene(), "");
        // Starting from black keeps the additive sums exact, as the first square is also blended
        // with what lies beneath.
        check_dx_result(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), "Clear");
        check_dx_result(m_device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1),
                        "D3DRENDERSTATE_ALPHABLENDENABLE, TRUE");
        check_dx_result(m_device->SetRenderState(D3DRENDERSTATE_SRCBLEND, t.src_blend), t.src_text);
        check_dx_result(m_device->SetRenderState(D3DRENDERSTATE_DESTBLEND, t.dest_blend), t.dest_text);
        // This state is not reset, so it also holds for the clipping test that follows. That test
        // draws with vertex alpha 0xFF, which modulation leaves unchanged.
        if (t.modulate_alpha)
            check_dx_result(m_device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE),
                            "D3DTSS_ALPHAOP, D3DTOP_MODULATE");
        check_dx_result(m_device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE),
                        "D3DRENDERSTATE_CULLMODE, D3DCULL_NONE");
        D3DTestImage piece;
        piece.allocate(64, 64);
        const bool stripes = t.failure == nullptr;
        if (stripes) {
            piece.fill_stripes();
            // The quad hangs two pixels over the left and top edges, so pixels 0 to 61 show texels
            // 2 to 63. That is why 62 x 62 pixels are checked below.
            draw_tiled(piece, -2, -2, t.colour1);
        } else {
            piece.fill(t.fill1);
            draw_tiled(piece, 0, 0, t.colour1);
            if (t.second) {
                piece.fill(t.fill2);
                draw_tiled(piece, 0, 0, t.colour2);
            }
        }
        // The scene has to be finished before the target is locked and read.
        m_device->EndScene();
        copy_render_target();
        if (stripes) {
            if (m_test_image.count_stripe_errors(62, 62, 0, 0) > 0) m_warning = t.warning;
            return true;
        }
        int differing = 0;
        const bool uniform = m_test_image.count_differing(t.expected, differing, 10, 10);
        if (differing > 0) {
            m_failure_reason = t.failure;
            return false;
        }
        if (!uniform) m_warning = t.warning;
        return true;
    } catch (const TestException& e) {
        // The exception may come before BeginScene succeeded or after EndScene, so the scene is
        // closed only if it is still open; the next test can then begin its own.
        if (m_device->in_scene()) m_device->EndScene();
        m_failure_reason = e.what();
        return false;
    }
}

// Red with alpha 0x80 over opaque blue leaves about half of each, hence the expected 0x7F007F.
bool D3DTester::test_alpha_blend() {
    return run_one({D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, blend_text(true, D3DBLEND_SRCALPHA),
                    blend_text(false, D3DBLEND_INVSRCALPHA), false, 0xFF0000FF, 0xFFFFFFFF, true, 0x80FF0000,
                    0xFFFFFFFF, 0x7F007F, "Alpha blend Not Supported", "Alpha blend test not uniform."});
}

// Both factors are one, so the channels simply add up: 0x40 + 0x40 = 0x80.
bool D3DTester::test_additive_blend() {
    return run_one({D3DBLEND_ONE, D3DBLEND_ONE, blend_text(true, D3DBLEND_ONE), blend_text(false, D3DBLEND_ONE),
                    false, 0xFF404040, 0xFFFFFFFF, true, 0xFF404040, 0xFFFFFFFF, 0x808080,
                    "Additive blend not supported.", "Additive blend test not uniform."});
}

// The second square is scaled by its alpha before being added: 0x80 * 0x80 / 0xFF is about 0x40,
// and with the 0x40 already there gives 0x80.
bool D3DTester::test_alpha_add_blend() {
    return run_one({D3DBLEND_SRCALPHA, D3DBLEND_ONE, blend_text(true, D3DBLEND_SRCALPHA),
                    blend_text(false, D3DBLEND_ONE), false, 0xFF404040, 0xFFFFFFFF, true, 0x80808080, 0xFFFFFFFF,
                    0x808080, "AlphaAdd blend not supported.", "AlphaAdd blend test not uniform."});
}

// Expects the same mix as the plain alpha test, but the red texels are opaque and the half alpha
// comes from the vertex colour. A device that ignores the modulation would leave solid red.
bool D3DTester::test_alpha_modulated_blend() {
    return run_one({D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, blend_text(true, D3DBLEND_SRCALPHA),
                    blend_text(false, D3DBLEND_INVSRCALPHA), true, 0xFF0000FF, 0xFFFFFFFF, true, 0xFFFF0000,
                    0x80FFFFFF, 0x7F007F, "AlphaModulated blend not supported.",
                    "AlphaModulated blend test not uniform."});
}

bool D3DTester::test_clipping() {
    return run_one({D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, blend_text(true, D3DBLEND_SRCALPHA),
                    blend_text(false, D3DBLEND_INVSRCALPHA), false, 0, 0xFFFFFFFF, false, 0, 0, 0, nullptr,
                    "Clip problem detected."});
}

// Stops at the first failure, so its reason is not overwritten by a later test.
bool D3DTester::run_render_tests() {
    return test_alpha_blend() && test_additive_blend() && test_alpha_add_blend() && test_alpha_modulated_blend() &&
           test_clipping();
}

// --- Wiring ---

void install_direct3d(DDInterface& display, const std::string& registry_key,
                      std::function<void(const std::string&, const std::string&)> write_registry_string,
                      std::function<bool()> minimized) {
    auto d3d = std::make_unique<D3DInterface>();
    d3d->write_registry_string = std::move(write_registry_string);
    d3d->minimized = std::move(minimized);
    display.d3d = std::move(d3d);
    // The key is captured by value, because the display may call this long after the function has
    // returned. Each call makes a new tester owned by the caller.
    display.make_tester = [registry_key]() -> std::unique_ptr<D3DTesterPort> {
        return std::make_unique<D3DTester>(registry_key);
    };
}

}  // namespace Kiln
