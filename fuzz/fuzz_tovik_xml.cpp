// The library's XML readers: the input is an XML file read both into the
// attribute-path table of XmlReader and into the node trees of
// XmlNodeReader, which are then walked.
#include "fuzz/fuzz_support.h"
#include "fuzz/xml_seeds.h"
#include "tovik/xml_node_reader.h"
#include "tovik/xml_reader.h"

namespace {

// Converts the attributes of each visited node to numbers and drops the results. Nodes are visited
// down to depth 64, the top level being 0, so a deeply nested input cannot run the recursion out
// of stack.
void walk(const tovik::kiln::xml::NodeList& nodes, int depth) {
    for (const auto& node : nodes) {
        for (const auto& [name, value] : node->attributes) node->find_attribute(name).int_value();
        if (depth < 64) walk(node->children, depth + 1);
    }
}

}  // namespace

void kiln_fuzz::make_seeds(Seeds& seeds) {
    // The byte 0xC0 is not valid UTF-8, so the copy that add_xml_seeds puts behind a UTF-8 mark
    // carries malformed text.
    add_xml_seeds(seeds, "level",
                  "<root a=\"1\" title=\"The \xC0mber Vale\">\n<level b=\"2\" speed=\"-1.5\"><plane c=\"3\"/>"
                  "<item. n=\"x\"/><item. n=\"y\"/></level>\n<level><item. n=\"z\" on=\"true\"/>text</level>\n"
                  "</root>\n");
    add_xml_seeds(seeds, "flat", "<settings volume=\"0.5\" count=\"4294967295\" name=\"\"/>");
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = kiln_fuzz::put_file("document.xml", data, size);
    tovik::kiln::XmlReader reader;
    if (reader.load(path)) {
        for (const auto& [key, value] : reader.values()) {
            // Each getter has its own try, so a value that one of them refuses by throwing still
            // reaches the others.
            try { reader.get_bool(key, false); } catch (...) {}
            try { reader.get_int(key, 0); } catch (...) {}
            try { reader.get_float(key, 0.0f); } catch (...) {}
            try { reader.uint_or(key, 0u); } catch (...) {}
        }
    }
    tovik::kiln::xml::XmlNodeReader nodes;
    if (nodes.parse(path)) {
        walk(nodes.nodes(), 0);
        std::wstring value;
        // The path follows the nesting of the "level" seed, where plane carries c="3".
        tovik::kiln::xml::get_attribute(nodes.nodes(), "root/level/plane", "c", value);
    }
    return 0;
}
