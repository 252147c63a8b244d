#include "tovik/xml_text.h"

#include "framework/foundation/resource_file.h"
#include "framework/foundation/xml_parser.h"
#include "platform/text.h"

namespace tovik::kiln {

std::string XmlTextCodec::narrow(std::wstring_view parsed) const {
    return m_byte_wise ? platform::narrow_bytes(parsed) : platform::cp1251_encode(parsed);
}

std::wstring XmlTextCodec::wide(std::wstring_view parsed) const {
    if (!m_byte_wise) return std::wstring(parsed);
    return platform::cp1251_decode(platform::narrow_bytes(parsed));
}

namespace {

// The parser's own rule for choosing its decoding, applied to the first
// bytes of the same file through the same file layer.
bool starts_with_byte_order_mark(const std::string& file_name) {
    Kiln::ResourceFile file;
    if (!file.open(file_name, "rb")) return false;
    unsigned char head[3] = {0, 0, 0};
    std::size_t got = file.read(head, 1, 3);
    if (got >= 2 && ((head[0] == 0xFF && head[1] == 0xFE) || (head[0] == 0xFE && head[1] == 0xFF))) return true;
    return got == 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF;
}

}  // namespace

bool open_xml_file(Kiln::XMLParser& parser, const std::string& file_name, XmlTextCodec& codec) {
    if (!parser.open_file(file_name)) return false;
    codec = XmlTextCodec(!starts_with_byte_order_mark(file_name));
    return true;
}

}  // namespace tovik::kiln
