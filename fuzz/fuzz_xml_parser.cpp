// Kiln::XMLParser: the input is an XML file, read element by element.
#include "framework/foundation/xml_parser.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/xml_seeds.h"

void kiln_fuzz::make_seeds(Seeds& seeds) {
    add_xml_seeds(seeds, "elements",
                  "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!-- a comment -->\n"
                  "<root a=\"1\" b='two' c=x>\n  <child name=\"&lt;&amp;&gt;&quot;&apos;&nbsp;&cr;&bad;\"/>\n"
                  "  text with   \"quoted  spaces\" and &amp; entities\n  <empty></empty>\n"
                  "  <deep><deeper><deepest k=\"v=w\"/></deeper></deep>\n</root>\n");
    // The quote opened in x is never closed and the last tag lacks its closing bracket, so the
    // input ends inside unfinished markup.
    add_xml_seeds(seeds, "broken", "<root><a x=\"1></a><b/></root");
    seeds.add("high_bytes.xml", "<r t=\"\xC0\xE0\xFF\">\xE9\xE8</r>");
    // After the UTF-8 mark the attribute holds a two-byte, a three-byte and a four-byte sequence;
    // the last lies beyond U+FFFF and needs two units where wchar_t has 16 bits.
    seeds.add("utf8_multibyte.xml", "\xEF\xBB\xBF<r t=\"\xD0\x96\xE2\x82\xAC\xF0\x9F\x98\x80\"/>");
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = kiln_fuzz::put_file("document.xml", data, size);
    Kiln::XMLParser parser;
    if (!parser.open_file(path)) return 0;
    Kiln::XmlElementRecord record;
    while (parser.read_next_element(record)) {
        Kiln::xml_decode_entities(record.value);
        for (const auto& [name, value] : record.attributes) Kiln::xml_decode_entities(value);
        // Each read starts with an empty record, so the attributes of one element cannot mix with
        // those of the next.
        record = Kiln::XmlElementRecord();
    }
    return 0;
}
