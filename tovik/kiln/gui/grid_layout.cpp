/*
 * Arranges spots in a table read from XML, where neighbouring cells of one name merge into a span.
 * build() turns rows into cells, links them through shared edge objects and records which cell
 * leads each name; set_spot() then hangs content on a leader, and layout() sizes rows and columns,
 * grows them for spans and positions the spots. Because neighbours hold the same edge object,
 * writing one value moves a whole row or column border. layout() has to follow the set_spot()
 * calls, and the destructor runs it when a change is still pending.
 */
#include "tovik/kiln/gui/grid_layout.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

#include "platform/text.h"
#include "tovik/kiln/gui/spot.h"
#include "tovik/kiln/skin_value.h"

namespace tovik::kiln {

namespace {

struct CellStyle {
    int h_align = 0;  // 0 left, 1 hcenter, 2 right
    int v_align = 0;  // 0 top, 1 vcenter, 2 bottom
    int padding_left = 0;
    int padding_right = 0;
    int padding_top = 0;
    int padding_bottom = 0;
};

// Overwrites only what the node specifies, so reading a row and then a cell into a copy of the
// row's style gives inheritance. One align value sets one axis, except center: a row with right
// and a cell with vcenter yield h_align 2 and v_align 1.
void read_cell_style(const xml::Node& node, CellStyle& style) {
    if (const xml::AttributeRef align = node.find_attribute("align")) {
        const std::wstring& value = align.value();
        if (value == L"left") style.h_align = 0;
        else if (value == L"hcenter") style.h_align = 1;
        else if (value == L"right") style.h_align = 2;
        else if (value == L"top") style.v_align = 0;
        else if (value == L"vcenter") style.v_align = 1;
        else if (value == L"bottom") style.v_align = 2;
        else if (value == L"center") style.h_align = style.v_align = 1;
    }
    if (const auto value = node.find_attribute("padding_left")) style.padding_left = value.int_value();
    if (const auto value = node.find_attribute("padding_right")) style.padding_right = value.int_value();
    if (const auto value = node.find_attribute("padding_top")) style.padding_top = value.int_value();
    if (const auto value = node.find_attribute("padding_bottom")) style.padding_bottom = value.int_value();
    // Read last, so a plain padding overrides any single-side value on the same node.
    if (const auto value = node.find_attribute("padding"))
        style.padding_left = style.padding_right = style.padding_top = style.padding_bottom = value.int_value();
}

using Edge = std::shared_ptr<int>;

Edge new_edge(int value) { return std::make_shared<int>(value); }

// Works in 64 bits so that adding int coordinates cannot overflow before clamp_int() brings the
// result back into range.
long long sum(long long a, long long b) { return a + b; }

int clamp_int(long long value) {
    if (value > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (value < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

}  // namespace

// One table position. A fresh cell is its own leader and its own span end; build() redirects these
// pointers for merged cells. They do not own their targets, which live as long as m_rows holds
// them.
class Cell {
public:
    enum { left = 0, top = 1, right = 2, bottom = 3 };

    Cell(std::string cell_name, const CellStyle& cell_style) : name(std::move(cell_name)), style(cell_style) {}

    math::Dimensions2<int> content_size() const { return spot ? spot->size() : math::Dimensions2<int>{0, 0}; }
    math::Dimensions2<int> required_size() const {
        math::Dimensions2<int> size = content_size();
        // Padding counts on an axis only when the cell is its own span end there, so a leader two
        // columns wide reports its width without horizontal padding.
        if (right_most == this)
            size.width = clamp_int(sum(sum(size.width, style.padding_left), style.padding_right));
        if (bottom_most == this)
            size.height = clamp_int(sum(sum(size.height, style.padding_top), style.padding_bottom));
        return size;
    }
    int edge(int which) const { return edges[which] ? *edges[which] : 0; }

    std::string name;
    CellStyle style;
    Edge edges[4];
    BasicSpot* spot = nullptr;
    Cell* leader = this;
    Cell* right_most = this;
    Cell* bottom_most = this;
    int col_span = 1;
    int row_span = 1;
};

// The lock is held while a document loads, so two threads asking for the same name share one
// reader. Entries stay for the rest of the program; if loading throws, the empty entry remains and
// the next call tries again.
std::shared_ptr<xml::XmlNodeReader> cached_xml_document(const std::string& file_name) {
    static std::mutex lock;
    static std::map<std::string, std::shared_ptr<xml::XmlNodeReader>> documents;
    std::lock_guard<std::mutex> guard(lock);
    auto& document = documents[file_name];
    if (!document) document = std::make_shared<xml::XmlNodeReader>(file_name);
    return document;
}

GridLayout::GridLayout(const std::string& file_name, const std::string& node_path) {
    build(xml::find_node(cached_xml_document(file_name)->nodes(), node_path));
}

GridLayout::GridLayout(const xml::NodeList& document, const std::string& node_path) {
    build(xml::find_node(document, node_path));
}

GridLayout::~GridLayout() {
    // Spots attached since the last layout() are placed here, so they must still exist when the
    // grid is destroyed.
    if (!m_laid_out) layout();
}

void GridLayout::build(const xml::NodePtr& node) {
    // Without a node the grid stays empty: set_spot() finds no name, layout() moves nothing and
    // cell_edges() returns zeros.
    if (!node) return;
    if (const xml::AttributeRef position = node->find_attribute("position")) {
        const std::vector<int> numbers = parse_skin_numbers(platform::cp1251_encode(position.value()), 3);
        // Any other count of numbers leaves the origin as it was.
        if (numbers.size() == 2) {
            m_x = numbers[0];
            m_y = numbers[1];
        }
    }
    for (const xml::NodePtr& row_node : node->children) {
        CellStyle row_style;
        read_cell_style(*row_node, row_style);
        std::vector<CellPtr> row;
        for (const xml::NodePtr& cell_node : row_node->children) {
            CellStyle style = row_style;
            read_cell_style(*cell_node, style);
            const xml::AttributeRef name = cell_node->find_attribute("cn");
            row.push_back(std::make_shared<Cell>(name ? platform::cp1251_encode(name.value()) : std::string(), style));
        }
        // The first row fixes the column count. Cells past it in a longer row get no edges and no
        // entry in m_spans.
        if (m_rows.empty()) m_columns = row.size();
        // A short row gets empty cells, so that every row has the columns.
        while (row.size() < m_columns) row.push_back(std::make_shared<Cell>(std::string(), row_style));
        m_rows.push_back(std::move(row));
    }
    if (m_rows.empty() || m_columns == 0) return;

    // Edges: one object per column side and per row side, shared by the
    // cells along it.
    for (std::size_t r = 0; r < m_rows.size(); ++r) {
        for (std::size_t c = 0; c < m_columns; ++c) {
            Cell& cell = *m_rows[r][c];
            // The left and top edges made here are never written again, so each layout() can
            // recompute all the other edges from the origin.
            if (r == 0 && c == 0) {
                cell.edges[Cell::left] = new_edge(m_x);
                cell.edges[Cell::right] = new_edge(m_x);
                cell.edges[Cell::top] = new_edge(m_y);
                cell.edges[Cell::bottom] = new_edge(m_y);
            } else if (c == 0) {
                const Cell& up = *m_rows[r - 1][0];
                cell.edges[Cell::left] = up.edges[Cell::left];
                cell.edges[Cell::right] = up.edges[Cell::right];
                cell.edges[Cell::top] = up.edges[Cell::bottom];
                cell.edges[Cell::bottom] = new_edge(m_y);
            } else if (r == 0) {
                const Cell& before = *m_rows[0][c - 1];
                cell.edges[Cell::top] = before.edges[Cell::top];
                cell.edges[Cell::bottom] = before.edges[Cell::bottom];
                cell.edges[Cell::left] = before.edges[Cell::right];
                cell.edges[Cell::right] = new_edge(m_x);
            } else {
                const Cell& before = *m_rows[r][c - 1];
                const Cell& up = *m_rows[r - 1][c];
                // No new objects are needed here: the left side is the left neighbour's right
                // side, and the right side is the one used by the cell above, so a column has a
                // single right border from top to bottom.
                cell.edges[Cell::left] = before.edges[Cell::right];
                cell.edges[Cell::top] = up.edges[Cell::bottom];
                cell.edges[Cell::right] = up.edges[Cell::right];
                cell.edges[Cell::bottom] = before.edges[Cell::bottom];
            }
        }
    }

    // Spans: the first cell of a name leads the run of that name to its
    // right and below it.
    for (std::size_t r = 0; r < m_rows.size(); ++r) {
        for (std::size_t c = 0; c < m_columns; ++c) {
            Cell* cell = m_rows[r][c].get();
            // A name belongs to the first cell met in row order. This skips the other members of
            // its span, and also a separate later run: in a row A, B, A the last cell stays its
            // own leader and cannot be reached by name.
            if (m_spans.count(cell->name)) continue;
            // The extent is measured along the first row and first column of the run only, so the
            // cells of one name are expected to fill a rectangle.
            const std::size_t c2 = span_right_end(r, c);
            const std::size_t r2 = span_bottom_end(r, c);
            for (std::size_t i = r; i <= r2; ++i)
                for (std::size_t j = c; j <= c2; ++j) {
                    Cell& member = *m_rows[i][j];
                    member.col_span = static_cast<int>(c2 - c + 1);
                    member.row_span = static_cast<int>(r2 - r + 1);
                    member.leader = cell;
                }
            cell->right_most = m_rows[r][c2].get();
            cell->bottom_most = m_rows[r2][c].get();
            m_spans[cell->name] = cell;
        }
    }
}

std::size_t GridLayout::span_right_end(std::size_t row, std::size_t column) const {
    const std::string& name = m_rows[row][column]->name;
    std::size_t end = column;
    while (end + 1 < m_columns && m_rows[row][end + 1]->name == name) ++end;
    return end;
}

std::size_t GridLayout::span_bottom_end(std::size_t row, std::size_t column) const {
    const std::string& name = m_rows[row][column]->name;
    std::size_t end = row;
    while (end + 1 < m_rows.size() && m_rows[end + 1][column]->name == name) ++end;
    return end;
}

void GridLayout::set_spot(BasicSpot* spot, const std::string& name) {
    const auto at = m_spans.find(name);
    if (at == m_spans.end()) return;
    // Only the leader holds the spot. Null empties the cell again, since content_size() and
    // layout() both check for it.
    at->second->spot = spot;
    m_laid_out = false;
}

int GridLayout::row_height(std::size_t row) const {
    int height = 0;
    for (const CellPtr& cell : m_rows[row]) {
        // A leader over several rows is left out, because its height is not owed to this row
        // alone; layout() spreads any shortage later. The other members hold no spot and bring in
        // only their padding.
        if (cell->leader == cell.get() && cell->row_span > 1) continue;
        height = std::max(height, cell->required_size().height);
    }
    return height;
}

int GridLayout::column_width(std::size_t column) const {
    int width = 0;
    for (const auto& row : m_rows) {
        const Cell& cell = *row[column];
        // The same rule across columns: a wide leader must not force its whole width on its first
        // column.
        if (cell.leader == &cell && cell.col_span > 1) continue;
        width = std::max(width, cell.required_size().width);
    }
    return width;
}

std::array<int, 4> GridLayout::cell_edges(std::size_t row, std::size_t column) const {
    if (row >= m_rows.size() || column >= m_columns) return {0, 0, 0, 0};
    const Cell& cell = *m_rows[row][column];
    return {cell.edge(Cell::left), cell.edge(Cell::top), cell.edge(Cell::right), cell.edge(Cell::bottom)};
}

void GridLayout::layout() {
    m_laid_out = true;
    if (m_rows.empty() || m_columns == 0) return;
    for (std::size_t r = 0; r < m_rows.size(); ++r) {
        // Rows go from top to bottom because a row's top is the previous row's bottom object. With
        // m_y 5 and heights 20 and 30, the bottoms become 25 and 55.
        Cell& first = *m_rows[r][0];
        *first.edges[Cell::bottom] = clamp_int(sum(*first.edges[Cell::top], row_height(r)));
    }
    for (std::size_t c = 0; c < m_columns; ++c) {
        Cell& top = *m_rows[0][c];
        *top.edges[Cell::right] = clamp_int(sum(*top.edges[Cell::left], column_width(c)));
    }
    // Spans wider or taller than their content: the spanned columns (rows)
    // each grow by an equal share.
    for (std::size_t r = 0; r < m_rows.size(); ++r) {
        for (std::size_t c = 0; c < m_columns; ++c) {
            Cell& cell = *m_rows[r][c];
            const Cell& lead = *cell.leader;
            const math::Dimensions2<int> content = lead.content_size();
            // Measured over the leader's whole span, whichever member is being visited. The leader
            // comes first in this order, so its widening is already done when the other members
            // are reached.
            const long long width = sum(lead.right_most->edge(Cell::right), -static_cast<long long>(lead.edge(Cell::left)));
            if (content.width > width) {
                const long long q = static_cast<long long>(
                    std::ceil(static_cast<double>(content.width - width) / static_cast<double>(cell.col_span)));
                // Edge k moves by k shares because it also carries the growth of the columns
                // before it. Columns of 30 and 41 under content of 100 lack 29, so q rounds up to
                // 15, the edges move by 15 and 30, and the widths become 45 and 56.
                long long k = 1;
                for (std::size_t j = c; j < m_columns; ++j, ++k) {
                    int& edge = *m_rows[r][j]->edges[Cell::right];
                    edge = clamp_int(sum(edge, q * k));
                    if (m_rows[r][j].get() == cell.right_most) break;
                }
            }
            const long long height =
                sum(lead.bottom_most->edge(Cell::bottom), -static_cast<long long>(lead.edge(Cell::top)));
            if (content.height > height) {
                const long long q = static_cast<long long>(
                    std::ceil(static_cast<double>(content.height - height) / static_cast<double>(cell.row_span)));
                long long k = 1;
                // Walking down one column is enough, since each bottom edge is shared by the cells
                // along its row.
                for (std::size_t i = r; i < m_rows.size(); ++i, ++k) {
                    int& edge = *m_rows[i][c]->edges[Cell::bottom];
                    edge = clamp_int(sum(edge, q * k));
                    if (m_rows[i][c].get() == cell.bottom_most) break;
                }
            }
        }
    }
    for (std::size_t r = 0; r < m_rows.size(); ++r) {
        for (std::size_t c = 0; c < m_columns; ++c) {
            const Cell& cell = *m_rows[r][c];
            // Spots sit only on leaders, so a span is placed once, with the leader's padding and
            // alignment applied against the far edges of the whole span.
            if (!cell.spot) continue;
            const long long left = sum(cell.edge(Cell::left), cell.style.padding_left);
            const long long right = sum(cell.right_most->edge(Cell::right), -static_cast<long long>(cell.style.padding_right));
            const long long top = sum(cell.edge(Cell::top), cell.style.padding_top);
            const long long bottom =
                sum(cell.bottom_most->edge(Cell::bottom), -static_cast<long long>(cell.style.padding_bottom));
            const math::Dimensions2<int> content = cell.content_size();
            long long x = left;
            // Alignment works inside the padding. With left 10, right 111 and content 40 wide,
            // right alignment gives 71 and centring gives 50 + 10 - 20 = 40, each half being
            // truncated on its own.
            if (cell.style.h_align == 2) x = right - content.width;
            else if (cell.style.h_align == 1) x = (right - left) / 2 + left - content.width / 2;
            long long y = top;
            if (cell.style.v_align == 2) y = bottom - content.height;
            else if (cell.style.v_align == 1) y = (bottom - top) / 2 + top - content.height / 2;
            cell.spot->set_position({clamp_int(x), clamp_int(y)});
        }
    }
}

}  // namespace tovik::kiln
