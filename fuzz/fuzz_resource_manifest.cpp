// Resource manifests: the input is a manifest file read by
// Kiln::ResourceManager; the first byte chooses a 2D or a 3D application.
#include "framework/foundation/resource_manager.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/xml_seeds.h"

namespace {

// Gives the manager the one answer it is built with. The manager gets its address, so the object
// must be made first and outlive it.
class App : public Kiln::ResourceManagerApp {
public:
    explicit App(bool three_d) : m_3d(three_d) {}
    bool is_3d_enabled() const override { return m_3d; }

private:
    bool m_3d;
};

}  // namespace

void kiln_fuzz::make_seeds(Seeds& seeds) {
    const std::string body =
        "<?xml version=\"1.0\"?>\n<ResourceManifest>\n<Resources id=\"Init\">\n"
        "  <SetDefaults path=\"images\\\" idprefix=\"IMAGE_\"/>\n  <Image path=\"ship\"/>\n"
        "  <Image id=\"Bg\" path=\"back/ground.jpg\" alphaimage=\"back/ground_a.png\" alphagrid=\"grid\" "
        "variant=\"v1\" rows=\"2\" cols=\"4\" anim=\"PingPong\" framedelay=\"50\" framemap=\"3,1\" "
        "perframedelay=\"5,0,7\" nobits3d=\"1\" alphacolor=\"FF8000\"/>\n"
        "  <Font path=\"!sys:Arial\" size=\"12\" bold=\"1\" underline=\"no\" tags=\"a, b\"/>\n"
        "  <Image path=\"!program\"/>\n  <Font id=\"big\" path=\"!ref:small\"/>\n"
        "  <Sound path=\"click.ogg\" volume=\"0.5\" pan=\"-20\"/>\n"
        "</Resources>\n<Resources id=\"Common\"><Sound id=\"s\" path=\"s\"/></Resources>\n</ResourceManifest>\n";
    // The same manifest is used for both modes. The character goes in front as the mode byte: '2'
    // is 0x32, even, for 2D, and '3' is 0x33, odd, for 3D.
    for (char mode : {'2', '3'}) add_xml_seeds(seeds, std::string("manifest") + mode, mode + body);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Without a first byte there is no mode, and size - 1 below would wrap round to a huge length.
    if (size == 0) return 0;
    // Only the lowest bit counts, so every byte value picks one of the two modes.
    App app(data[0] & 1);
    const std::string path = kiln_fuzz::put_file("resources.xml", data + 1, size - 1);
    Kiln::ResourceManager manager(&app);
    // The result is not looked at: the groups are asked for even after a failed read, and also by
    // names the manifest may lack.
    manager.read_manifest_file(path);
    for (const auto& group : {"Init", "Common", ""}) manager.group_records(group);
    return 0;
}
