#include "logic/necessary_objects.h"

#include "tovik/exception.h"
#include "tovik/xml_node_reader.h"

namespace tovik::game::logic {

void NecessaryObjects::write(io::OStream& out) const {
    out.write_byte(std::uint8_t{0});
    out.write_int(m_num);
    out.write_int(m_output_group);
}

void NecessaryObjects::read(io::IStream& in) {
    std::uint8_t version = 0;
    if (in.read_byte(version) && in.read_int32(m_num)) in.read_int32(m_output_group);
}

void NecessaryObjects::load_xml(const kiln::xml::XmlNodeReader& document, const std::string& path) {
    const kiln::xml::NodePtr node = kiln::xml::find_node(document.nodes(), path);
    if (!TOVIK_EXPECT(node)) return;
    const kiln::xml::AttributeRef num = node->find_attribute("num");
    const kiln::xml::AttributeRef output_group = node->find_attribute("output_group");
    if (!expect(num && output_group, "num && output_group")) return;
    m_num = num.int_value();
    m_output_group = output_group.int_value();
}

void NecessaryObjects::apply_to_places(const ObjsDataManager&, const kiln::xml::XmlNodeReader&, const std::string&,
                                       std::vector<Place>&) {}

}  // namespace tovik::game::logic
