// A table of cells read from a skin XML node, into which a screen places its
// spots by cell name; the table's row heights and column widths follow from
// the spots' sizes, and every spot is moved to its place when the grid
// object goes (or at layout()).
//
// XML (element names are not looked at): the grid node, with an optional
// "position" (two numbers: the origin); its children are the rows, their
// children the cells. Row attributes give the default style of its cells,
// cell attributes override it: "align" (left, right, hcenter, top, bottom,
// vcenter, center), "padding_left", "padding_right", "padding_top",
// "padding_bottom", and "padding" for all four (applied last). A cell's
// "cn" is its name; neighbouring cells of one name (to the right and
// below the first) form one span, led by its top-left cell.
//
// The first row decides the number of columns: a shorter row is padded
// with empty cells of its row's style; cells beyond the count take no part
// in the columns (their paddings still count in their row's height).
#pragma once

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tovik/geometry.h"
#include "tovik/xml_node_reader.h"

namespace tovik::kiln {

class BasicSpot;
class Cell;

class GridLayout {
public:
    // The node at `node_path` of the file (each file read once per process).
    GridLayout(const std::string& file_name, const std::string& node_path);
    // The node at `node_path` in an already read document.
    GridLayout(const xml::NodeList& document, const std::string& node_path);
    // Lays the spots out unless that was done since the last set_spot.
    ~GridLayout();
    GridLayout(const GridLayout&) = delete;
    GridLayout& operator=(const GridLayout&) = delete;

    // The spot (not owned) goes into the span of that name; unknown names
    // are ignored.
    void set_spot(BasicSpot* spot, const std::string& name);
    void layout();

    std::size_t row_count() const { return m_rows.size(); }
    std::size_t column_count() const { return m_rows.empty() ? 0 : m_columns; }
    math::Point2<int> origin() const { return {m_x, m_y}; }
    // The edges of the cell (left, top, right, bottom); zeros out of range.
    std::array<int, 4> cell_edges(std::size_t row, std::size_t column) const;

private:
    using CellPtr = std::shared_ptr<Cell>;

    void build(const xml::NodePtr& node);
    int row_height(std::size_t row) const;
    int column_width(std::size_t column) const;
    std::size_t span_right_end(std::size_t row, std::size_t column) const;
    std::size_t span_bottom_end(std::size_t row, std::size_t column) const;

    std::vector<std::vector<CellPtr>> m_rows;
    std::map<std::string, Cell*> m_spans;
    std::size_t m_columns = 0;
    int m_x = 0;
    int m_y = 0;
    bool m_laid_out = false;
};

// The document of the file, read at the first request and shared until the
// program ends.
std::shared_ptr<xml::XmlNodeReader> cached_xml_document(const std::string& file_name);

}  // namespace tovik::kiln
