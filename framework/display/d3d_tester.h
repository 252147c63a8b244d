// The 3D capability test: identifies the adapter, checks its video memory,
// looks the card up in the optional card lists ("vhw.dat" accepted, "vhwb.dat"
// refused), makes a 3D device on a 100 x 100 off-screen surface, checks the
// texture formats and renders five small scenes whose pixels it reads back.
// The verdict (a failure reason, a warning, and whether it was made now) is
// kept in the settings store's Test3D record and reused while the thresholds
// and the adapter stay the same.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "framework/display/dd_interface.h"
#include "framework/display/display_test_records.h"
#include "platform/d3d_device.h"
#include "platform/registry.h"

namespace Kiln {

// Throws D3DTestException "DXError - <operation>: <error name>" on failure.
void check_dx_result(platform::HRESULT hr, const char* operation);

class D3DTester : public D3DTesterPort {
public:
    using TestException = D3DTestException;

    // `registry_key`: the application's key below "SOFTWARE\".
    explicit D3DTester(std::string registry_key);
    ~D3DTester() override;
    D3DTester(const D3DTester&) = delete;
    D3DTester& operator=(const D3DTester&) = delete;

    // D3DTesterPort.
    void run_test(platform::HWND window, platform::DirectDraw* dd7, int min_video_mb, int recommended_mb) override;
    bool verdict_fresh() const override { return m_fresh; }
    std::string failure_reason() const override { return m_failure_reason; }
    std::string warning() const override { return m_warning; }

    bool prepare_test(platform::HWND window, platform::DirectDraw* dd7);
    bool run_render_tests();
    bool test_alpha_blend();
    bool test_additive_blend();
    bool test_alpha_add_blend();
    bool test_alpha_modulated_blend();
    bool test_clipping();
    bool read_cached_verdict();
    void write_cached_verdict();
    bool check_card_lists(const std::string& description);
    static bool match_card_list_file(std::FILE* file, const std::string& description);
    void copy_render_target();
    void release();
    bool fail(const TestException& e);

    // Demo recording and playback: whether a demo is played back (the test
    // does not run then), and the hand-over of the verdict's three parts.
    std::function<bool()> playing_back;
    std::function<void(std::string&)> sync_string;
    std::function<void(bool&)> sync_bool;

    // Whether the test textures are 32-bit.
    bool uses_32bit_textures() const { return m_textures_32; }

private:
    struct RenderTest;
    bool run_one(const RenderTest& test);
    void draw_tiled(D3DTestImage& image, float x, float y, std::uint32_t colour);
    void upload(const D3DTestImage& image, platform::Direct3DTexture* texture);

    std::string m_registry_key;
    platform::DirectDraw* m_dd7 = nullptr;
    platform::DirectDrawSurface* m_render_target = nullptr;
    platform::Direct3DTexture* m_texture1 = nullptr;
    platform::Direct3DTexture* m_texture2 = nullptr;
    platform::Direct3D* m_direct3d = nullptr;
    platform::Direct3DDevice* m_device = nullptr;
    platform::HKEY m_key = nullptr;
    std::uint8_t m_device_guid[16] = {};
    std::string m_driver;
    std::string m_description;
    D3DTestImage m_test_image;
    std::string m_failure_reason;
    std::string m_warning;
    std::uint32_t m_min_video_mb = 6, m_recommended_video_mb = 14;
    bool m_verdict_to_store = false;
    bool m_fresh = false;
    int m_driver_year = 0;
    bool m_textures_32 = true;
};

// Copies a locked render target into the test image: 32 and 16 bits per
// pixel; throws "Can't test 24-bit mode." at 24 and "Invalid Color Depth" at
// any other depth.
void copy_surface_to_test_image(const platform::DDSURFACEDESC& desc, D3DTestImage& image);

}  // namespace Kiln
