// The configuration store: the input is a configuration file; every value
// read is converted to each type and the store written back out.
#include "fuzz/fuzz_support.h"
#include "fuzz/xml_seeds.h"
#include "tovik/config_store.h"

using tovik::kiln::ConfigStore;

void kiln_fuzz::make_seeds(Seeds& seeds) {
    ConfigStore store;
    store.set("Video/Fullscreen", true);
    store.set("Video/Width", 800);
    store.set("Audio/Volume", 0.75f);
    // This value is above the largest int, 2147483647, so reading it back as int meets a number
    // out of range.
    store.set("Audio/Mask", 4000000000u);
    // The text mixes characters XML must escape, a line break and two bytes that are not valid
    // UTF-8.
    store.set_string("Player/Name", "Quote \" and <amp & line\r\nbreak \xC0\xFF");
    store.set_value("Player/Name", "a second entry");
    store.set("Top", 1);
    add_xml_seeds(seeds, "saved", store.to_file_text());
    add_xml_seeds(seeds, "nested", "<config><a x=\"1\"><b y=\"-2\"><c z=\"3.5e2\"/></b></a><a x=\"true\"/></config>");
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = kiln_fuzz::put_file("config.cfg.xml", data, size);
    ConfigStore store;
    if (!store.load(path)) return 0;
    for (const auto& [section, entries] : store.sections()) {
        for (const auto& entry : entries) {
            const std::string key = section + "/" + entry.name;
            // Each conversion has its own try block, so a value refused as one type is still tried
            // as the next. get_string and to_file_text stand outside these blocks, so an exception
            // from them ends the run as a finding.
            try { store.get<bool>(key, false); } catch (...) {}
            try { store.get<int>(key, 0); } catch (...) {}
            try { store.get<unsigned int>(key, 0u); } catch (...) {}
            try { store.get<float>(key, 0.0f); } catch (...) {}
            store.get_string(key);
        }
    }
    store.to_file_text();
    return 0;
}
