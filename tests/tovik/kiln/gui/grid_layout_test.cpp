// The grid layout: edges from the spots' sizes, spans, alignment, paddings
// and the XML it is read from.
#include "tovik/kiln/gui/grid_layout.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_support.h"
#include "tovik/kiln/gui/spot.h"

namespace {

using tovik::kiln::BasicSpot;
using tovik::kiln::GridLayout;
using tovik::math::Point2;

// Gives each test its own temporary directory and XML reader; grids are built from the node list
// this reader holds.
struct Grid : ::testing::Test {
    kiln_test::TempDir dir;
    tovik::kiln::xml::XmlNodeReader document;

    // Writes the text to a file and parses it. The returned list belongs to the fixture's reader,
    // which the next call parses into again, so finish with one grid before reading another.
    const tovik::kiln::xml::NodeList& read(const std::string& xml) {
        kiln_test::write_file(dir.file("skin.xml"), xml);
        document.parse(dir.file("skin.xml"));
        return document.nodes();
    }
};

BasicSpot spot_of(int width, int height) {
    BasicSpot spot;
    spot.set_size({width, height});
    return spot;
}

TEST_F(Grid, TwoCellsStandSideBySideFromTheOrigin) {
    const auto& nodes = read(R"(<menu><g position="100;50"><r><c cn="a"/><c cn="b"/></r></g></menu>)");
    // Spots are declared outside the block because the grid keeps pointers to them and places them
    // again when it is destroyed; they must outlive it.
    BasicSpot a = spot_of(40, 10), b = spot_of(60, 20);
    {
        GridLayout grid(nodes, "menu/g");
        grid.set_spot(&a, "a");
        grid.set_spot(&b, "b");
        grid.layout();
        // Edges are left, top, right, bottom. The first column is 40 wide, from 100 to 140, and
        // the taller spot b gives the row its height of 20.
        EXPECT_EQ(grid.cell_edges(0, 0), (std::array<int, 4>{100, 50, 140, 70}));
        EXPECT_EQ(grid.cell_edges(0, 1), (std::array<int, 4>{140, 50, 200, 70}));
    }
    EXPECT_EQ(a.position(), (Point2<int>{100, 50}));
    EXPECT_EQ(b.position(), (Point2<int>{140, 50}));
}

TEST_F(Grid, CenterPlacesTheSpotInTheMiddleOfItsCell) {
    const auto& nodes =
        read(R"(<menu><g position="100;50"><r><c cn="a" align="center"/><c cn="b"/></r></g></menu>)");
    BasicSpot a = spot_of(40, 10), b = spot_of(60, 20);
    {
        GridLayout grid(nodes, "menu/g");
        grid.set_spot(&a, "a");
        grid.set_spot(&b, "b");
    }  // laid out when it goes
    // The row is 20 high and the spot 10, so it moves down by (20 - 10) / 2 = 5. Its column is
    // exactly as wide as the spot, so x stays at 100.
    EXPECT_EQ(a.position(), (Point2<int>{100, 55}));
}

TEST_F(Grid, PaddingWinsOverTheSingleSidesAndRowsGiveTheirCellsAStyle) {
    const auto& nodes = read(R"(<menu><g>
        <r align="right" padding_top="3"><c cn="a" padding="5" padding_left="20"/><c cn="b"/></r>
      </g></menu>)");
    BasicSpot a = spot_of(10, 10), b = spot_of(10, 4);
    {
        GridLayout grid(nodes, "menu/g");
        grid.set_spot(&a, "a");
        grid.set_spot(&b, "b");
        grid.layout();
        // With 5 on each side the cell measures 5 + 10 + 5 = 20 both ways. Neither its own
        // padding_left of 20 nor the row's padding_top of 3 counts here.
        EXPECT_EQ(grid.cell_edges(0, 0), (std::array<int, 4>{0, 0, 20, 20})) << "5 on every side";
        EXPECT_EQ(grid.cell_edges(0, 1), (std::array<int, 4>{20, 0, 30, 20}));
    }
    EXPECT_EQ(a.position(), (Point2<int>{5, 5}));
    EXPECT_EQ(b.position(), (Point2<int>{20, 3})) << "right-aligned from the row, top padding 3";
}

TEST_F(Grid, ASpanWiderThanItsColumnsWidensEachByAnEqualShare) {
    // Neighbouring cells with the same name form one span, so the single spot t covers both
    // columns of the first row.
    const auto& nodes = read(R"(<menu><g><r><c cn="t" align="hcenter"/><c cn="t"/></r>
        <r><c cn="x"/><c cn="y"/></r></g></menu>)");
    BasicSpot t = spot_of(100, 10), x = spot_of(30, 5), y = spot_of(30, 5);
    {
        GridLayout grid(nodes, "menu/g");
        grid.set_spot(&t, "t");
        grid.set_spot(&x, "x");
        grid.set_spot(&y, "y");
        grid.layout();
        // The columns need 30 + 30 = 60 for x and y, but t needs 100. The missing 40 is split
        // equally, 20 each, which puts the edges at 50 and 100.
        EXPECT_EQ(grid.cell_edges(1, 0)[2], 50) << "30 + q = 20";
        EXPECT_EQ(grid.cell_edges(1, 1)[2], 100);
    }
    EXPECT_EQ(t.position(), (Point2<int>{0, 0})) << "centred in 100 pixels";
    EXPECT_EQ(y.position(), (Point2<int>{50, 10}));
}

TEST_F(Grid, ANameUsedAgainApartStaysASingleCellThatSetSpotDoesNotReach) {
    const auto& nodes = read(R"(<menu><g><r><c cn="a"/><c cn="b"/><c cn="a"/></r></g></menu>)");
    BasicSpot a = spot_of(10, 10);
    // A starting position the layout would not produce, so the check below proves that the spot
    // was moved.
    a.set_position({-7, -7});
    GridLayout grid(nodes, "menu/g");
    grid.set_spot(&a, "a");
    grid.layout();
    EXPECT_EQ(a.position(), (Point2<int>{0, 0}));
    // Columns without a reachable spot have no width: the first ends at 10, and the other two both
    // start and end there.
    EXPECT_EQ(grid.cell_edges(0, 2), (std::array<int, 4>{10, 0, 10, 10}));
}

TEST_F(Grid, ABadPositionGivesTheOriginZero) {
    // One number, three numbers and text that is no number: each falls back to (0, 0) as a whole,
    // keeping no part of the value.
    for (const char* position : {"7", "1;2;3", "x;y"}) {
        const auto& nodes = read(std::string(R"(<menu><g position=")") + position + R"("><r><c/></r></g></menu>)");
        GridLayout grid(nodes, "menu/g");
        EXPECT_EQ(grid.origin(), (Point2<int>{0, 0})) << position;
    }
}

TEST_F(Grid, AShortRowIsPaddedWithEmptyCells) {
    const auto& nodes = read(R"(<menu><g><r><c cn="a"/><c cn="b"/><c cn="c"/></r><r><c cn="d"/></r></g></menu>)");
    BasicSpot c = spot_of(10, 10), d = spot_of(5, 30);
    {
        GridLayout grid(nodes, "menu/g");
        EXPECT_EQ(grid.column_count(), 3u);
        grid.set_spot(&c, "c");
        grid.set_spot(&d, "d");
        grid.layout();
        // Column widths are 5 from d, 0 from the empty b and 10 from c, so the third column runs
        // from 5 to 15. The second row starts below the 10 of c and is 30 high.
        EXPECT_EQ(grid.cell_edges(1, 2), (std::array<int, 4>{5, 10, 15, 40}));
    }
    EXPECT_EQ(d.position(), (Point2<int>{0, 10}));
}

TEST_F(Grid, AMissingNodeGivesAnEmptyGridThatPlacesNothing) {
    const auto& nodes = read(R"(<menu><g><r><c cn="a"/></r></g></menu>)");
    BasicSpot a = spot_of(10, 10);
    a.set_position({3, 4});
    {
        GridLayout grid(nodes, "menu/none");
        // Naming a cell that the grid does not have is harmless: the spot is not placed, even when
        // the grid is destroyed.
        grid.set_spot(&a, "a");
        EXPECT_EQ(grid.row_count(), 0u);
    }
    EXPECT_EQ(a.position(), (Point2<int>{3, 4}));
}

TEST_F(Grid, AFileIsReadOnceAndSharedByLaterGrids) {
    kiln_test::write_file(dir.file("cached.xml"), R"(<menu><g position="5;6"><r><c cn="a"/></r></g></menu>)");
    const auto first = tovik::kiln::cached_xml_document(dir.file("cached.xml"));
    // The new content has no g node, so a grid that read the file again would be empty and leave
    // the spot where it was.
    kiln_test::write_file(dir.file("cached.xml"), "<menu/>");
    EXPECT_EQ(tovik::kiln::cached_xml_document(dir.file("cached.xml")), first);
    BasicSpot a = spot_of(1, 1);
    { GridLayout(dir.file("cached.xml"), "menu/g").set_spot(&a, "a"); }
    // The temporary grid is destroyed at the end of its statement, and that is what placed the
    // spot at 5;6 from the first content.
    EXPECT_EQ(a.position(), (Point2<int>{5, 6}));
}

}  // namespace
