/*
 * Writes small XML manifests to a temporary file, has a ResourceManager read them, and checks the
 * records and error texts that result. Images, fonts and sounds are looked up by id in separate
 * maps, while a group lists its records of all types in reading order. Records, defaults and the
 * first error stay in the manager from one manifest to the next, so table cases each use a new
 * manager and the tests of that carry-over reuse one. The last test damages a valid manifest in
 * many ways and checks that the result and the error state agree.
 */
#include "framework/foundation/resource_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

using Kiln::ResourceManager;

// Gives the manager a fixed answer to whether 3D is on. The image flag test needs both answers,
// because nobits2d and nobits3d take effect depending on it.
class ResourceApp : public Kiln::ResourceManagerApp {
public:
    explicit ResourceApp(bool three_d) : m_3d(three_d) {}
    bool is_3d_enabled() const override { return m_3d; }

private:
    bool m_3d;
};

std::string manifest(const std::string& sections) {
    return "<?xml version=\"1.0\"?>\n<ResourceManifest>\n" + sections + "</ResourceManifest>\n";
}

struct Reader {
    kiln_test::TempDir dir;
    // Members are initialised in the order of declaration, so dir has to stay above path.
    std::string path = dir.file("resources.xml");

    // Each call writes its text to the same path, so one Reader can feed many manifests in turn,
    // to one manager or to several.
    bool read(ResourceManager& rm, const std::string& text) {
        kiln_test::write_file(path, text);
        return rm.read_manifest_file(path);
    }
};

TEST(ResourceManagerManifest, SetDefaultsPrefixPathsAndIds) {
    Reader r;
    ResourceManager rm;
    ASSERT_TRUE(r.read(rm, manifest(R"(<Resources id="Init">
  <SetDefaults path="images\" idprefix="IMAGE_"/>
  <Image path="ship"/>
  <Image id="Bg" path="back/ground.jpg" alphaimage="back/ground_a.png" alphagrid="grid" variant="v1"/>
  <Font path="!sys:Arial" size="12" bold="1" underline="no"/>
  <Image path="!program"/>
  <Font id="big" path="!ref:small"/>
  <Sound path="click.ogg" volume="0.5" pan="-20"/>
  <Sound id="quiet" path="q" volume="loud"/>
</Resources>
)")))
        << rm.get_error_text();
    // An image without an id takes one from its path, and the default prefix goes in front of
    // given and derived ids alike: "ship" becomes "IMAGE_ship" and "Bg" becomes "IMAGE_Bg". The
    // default path "images\" comes out with a forward slash and is also put before the alpha image
    // and the alpha grid.
    const auto& images = rm.image_records();
    ASSERT_EQ(images.count("IMAGE_ship"), 1u);
    EXPECT_EQ(images.at("IMAGE_ship")->path, "images/ship");
    EXPECT_EQ(images.at("IMAGE_ship")->group, "Init");
    const auto& bg = *images.at("IMAGE_Bg");
    EXPECT_EQ(bg.path, "images/back/ground.jpg");
    EXPECT_EQ(bg.alpha_image_path, "images/back/ground_a.png");
    EXPECT_EQ(bg.alpha_grid_path, "images/grid");
    EXPECT_EQ(bg.variant, "v1");
    // The attributes are also kept as written, under wide-character names, beside the parsed
    // fields.
    EXPECT_EQ(bg.xml_attributes.at(L"variant"), L"v1");
    ASSERT_EQ(images.count("IMAGE_!program"), 1u);
    EXPECT_TRUE(images.at("IMAGE_!program")->from_program);
    EXPECT_FALSE(bg.from_program);

    const auto& fonts = rm.font_records();
    // The id keeps the whole "!sys:Arial", while the record's path is cut to the bare font name
    // and gets no default folder. A "!ref:" path is stored unchanged and does not make a system
    // font.
    ASSERT_EQ(fonts.count("IMAGE_!sys:Arial"), 1u);
    const auto& arial = *fonts.at("IMAGE_!sys:Arial");
    EXPECT_TRUE(arial.is_system_font);
    EXPECT_EQ(arial.path, "Arial");
    EXPECT_EQ(arial.point_size, 12);
    EXPECT_TRUE(arial.bold);
    EXPECT_TRUE(arial.underline);  // present counts, whatever the value
    EXPECT_FALSE(arial.italic);
    EXPECT_EQ(fonts.at("IMAGE_big")->path, "!ref:small");
    EXPECT_FALSE(fonts.at("IMAGE_big")->is_system_font);

    const auto& sounds = rm.sound_records();
    // The derived id drops the extension, giving "IMAGE_click", but the path keeps it.
    EXPECT_EQ(sounds.at("IMAGE_click")->path, "images/click.ogg");
    EXPECT_DOUBLE_EQ(sounds.at("IMAGE_click")->volume, 0.5);
    EXPECT_EQ(sounds.at("IMAGE_click")->pan, -20);
    EXPECT_EQ(sounds.at("IMAGE_quiet")->volume, -1.0);  // does not scan: not given

    // The group lists every record in manifest order.
    const auto* group = rm.group_records("INIT");
    // The section was named "Init", so finding it as "INIT" shows that group names compare without
    // case.
    ASSERT_NE(group, nullptr);
    std::vector<std::string> ids;
    for (const auto* res : *group) ids.push_back(res->id);
    EXPECT_EQ(ids, (std::vector<std::string>{"IMAGE_ship", "IMAGE_Bg", "IMAGE_!sys:Arial", "IMAGE_!program",
                                             "IMAGE_big", "IMAGE_click", "IMAGE_quiet"}));
}

// Even nopal="0" and an empty a4r4g4b4 switch their flags, as the value is not looked at. The
// alpha color is the exception: it is read as hexadecimal, and "zz", which does not parse, leaves
// the default 0xFFFFFF.
TEST(ResourceManagerManifest, ImageFlagsCountByPresence) {
    struct Case {
        const char* attributes;
        // Decides which attribute sets purge_bits: nobits3d does so with 3D on and nobits2d with
        // 3D off, while plain nobits is tested with 3D off.
        bool three_d;
        bool palettize, a4r4g4b4, a8r8g8b8, ddsurface, purge_bits, min_subdivide;
        std::uint32_t alpha_color;
    };
    const Case cases[] = {
        {"", false, true, false, false, false, false, false, 0xFFFFFF},
        {R"(nopal="0" a4r4g4b4="" minsubdivide="x")", false, false, true, false, false, false, true, 0xFFFFFF},
        {R"(a8r8g8b8="1" ddsurface="1" alphacolor="FF8000")", false, true, false, true, true, false, false, 0xFF8000},
        {R"(nobits="1")", false, true, false, false, false, true, false, 0xFFFFFF},
        {R"(nobits3d="1")", true, true, false, false, false, true, false, 0xFFFFFF},
        {R"(nobits3d="1")", false, true, false, false, false, false, false, 0xFFFFFF},
        {R"(nobits2d="1")", false, true, false, false, false, true, false, 0xFFFFFF},
        {R"(nobits2d="1" alphacolor="zz")", true, true, false, false, false, false, false, 0xFFFFFF},
    };
    for (const Case& c : cases) {
        Reader r;
        ResourceApp app(c.three_d);
        ResourceManager rm(&app);
        ASSERT_TRUE(r.read(rm, manifest(std::string("<Resources id=\"a\"><Image id=\"i\" path=\"p\" ") +
                                        c.attributes + "/></Resources>")))
            << rm.get_error_text();
        const auto& img = *rm.image_records().at("i");
        EXPECT_EQ(img.palettize, c.palettize) << c.attributes;
        EXPECT_EQ(img.a4r4g4b4, c.a4r4g4b4) << c.attributes;
        EXPECT_EQ(img.a8r8g8b8, c.a8r8g8b8) << c.attributes;
        EXPECT_EQ(img.ddsurface, c.ddsurface) << c.attributes;
        EXPECT_EQ(img.purge_bits, c.purge_bits) << c.attributes << " 3d " << c.three_d;
        EXPECT_EQ(img.min_subdivide, c.min_subdivide) << c.attributes;
        EXPECT_EQ(img.alpha_color, c.alpha_color) << c.attributes;
    }
}

TEST(ResourceManagerManifest, AnimationRecords) {
    struct Case {
        const char* attributes;
        // The kinds are 0 for none, 1 for once, 2 for there and back and 3 for loop. The total
        // time is the sum over all frames played, so a there-and-back run counts its way back too.
        int kind, frame_count, total_time;
        // Both stay empty when they are not needed: no map when frames play in sheet order, no
        // delay list when one delay fits all frames.
        std::vector<int> frame_map, frame_delays;
    };
    // Four columns there and back give 0,1,2,3,2,1, with neither end repeated, so 6 frames of 50
    // make 300. A begin delay replaces the first frame's delay: 500 + 100 + 100 = 700. Without a
    // frame delay a frame lasts 1, hence 1 + 9 = 10 with an end delay of 9. A delay of 0 is raised
    // to 1, and delays beyond the last frame are dropped: "5,0,7" over two frames becomes 5 and 1.
    // A there-and-back animation builds its own map and ignores the one given.
    const Case cases[] = {
        {R"(cols="4" anim="PingPong" framedelay="50")", 2, 6, 300, {0, 1, 2, 3, 2, 1}, {}},
        {R"(rows="1" cols="3" anim="loop" framedelay="100" begindelay="500")", 3, 3, 700, {}, {500, 100, 100}},
        {R"(rows="2" cols="2" anim="once" enddelay="9")", 1, 2, 10, {}, {1, 9}},
        {R"(cols="4" anim="once" framemap="3,1" perframedelay="5,0,7")", 1, 2, 6, {3, 1}, {5, 1}},
        {R"(cols="4" anim="pingpong" framemap="3,3,3")", 2, 6, 6, {0, 1, 2, 3, 2, 1}, {}},
        {R"(cols="5" anim="none" framedelay="100")", 0, 1, 0, {}, {}},
        {R"(anim="loop" framedelay="0")", 3, 1, 1, {}, {}},
    };
    for (const Case& c : cases) {
        Reader r;
        ResourceManager rm;
        ASSERT_TRUE(r.read(rm, manifest(std::string("<Resources id=\"a\"><Image id=\"i\" path=\"p\" ") +
                                        c.attributes + "/></Resources>")))
            << rm.get_error_text();
        const Kiln::ImageAnimation& a = rm.image_records().at("i")->animation;
        EXPECT_EQ(a.kind, c.kind) << c.attributes;
        EXPECT_EQ(a.frame_count, c.frame_count) << c.attributes;
        EXPECT_EQ(a.total_time, c.total_time) << c.attributes;
        EXPECT_EQ(a.frame_map, c.frame_map) << c.attributes;
        EXPECT_EQ(a.frame_delays, c.frame_delays) << c.attributes;
    }
}

TEST(ResourceManagerManifest, ErrorsNameTheFirstFailureWithLineAndFile) {
    struct Case {
        const char* name;
        std::string text;
        const char* error;  // without the file suffix; "" when none is added
        int line;           // 0: no line suffix
        // No case expects more than one image, so the order in which the map is walked does not
        // matter.
        std::vector<std::string> images;  // defined afterwards
    };
    const Case cases[] = {
        {"duplicate id",
         manifest("<Resources id=\"a\">\n<Image id=\"x\" path=\"p\"/>\n<Image id=\"x\" path=\"q\"/>\n"
                  "<Image id=\"y\" path=\"r\"/>\n</Resources>\n"),
         "Resource already defined.", 5, {"x"}},
        {"element not closed at once",
         manifest("<Resources id=\"a\">\n<Image id=\"x\" path=\"p\">\n<Sound id=\"s\" path=\"s\"/>\n</Image>\n"
                  "</Resources>\n"),
         "Unexpected element found.", 5, {"x"}},
        {"other section in the root", manifest("<Groups id=\"a\"/>\n"), "Invalid Section 'Groups'", 3, {}},
        {"other element in a section", manifest("<Resources id=\"a\"><Music path=\"m\"/></Resources>\n"),
         "Invalid Section 'Music'", 3, {}},
        {"text in a section", manifest("<Resources id=\"a\">hello there</Resources>\n"),
         "Element Not Expected 'hello there'", 3, {}},
        {"text in the root", manifest("stray\n"), "Element Not Expected 'stray'", 4, {}},
        {"section without id", manifest("<Resources>\n<Image path=\"p\"/></Resources>\n"), "No id specified.", 3, {}},
        {"resource without path", manifest("<Resources id=\"a\"><Image id=\"x\"/></Resources>\n"),
         "No path specified.", 3, {}},
        {"unknown animation keeps the record", manifest("<Resources id=\"a\"><Image id=\"x\" path=\"p\" anim=\"spin\"/></Resources>\n"),
         "Invalid animation type.", 3, {"x"}},
        {"rows of zero", manifest("<Resources id=\"a\"><Image id=\"x\" path=\"p\" rows=\"0\"/></Resources>\n"),
         "Invalid rows or cols.", 3, {"x"}},
        {"negative cols", manifest("<Resources id=\"a\"><Image id=\"x\" path=\"p\" cols=\"-2\"/></Resources>\n"),
         "Invalid rows or cols.", 3, {"x"}},
        // Found by fuzzing: a there-and-back animation over a billion cells
        // asked for gigabytes.
        {"more rows than any sheet has",
         manifest("<Resources id=\"a\"><Image id=\"x\" path=\"p\" rows=\"100000\" anim=\"pingpong\"/>"
                  "</Resources>\n"),
         "Invalid rows or cols.", 3, {"x"}},
        {"frame map beyond the grid",
         manifest("<Resources id=\"a\"><Image id=\"x\" path=\"p\" cols=\"2\" anim=\"loop\" framemap=\"0,2\"/>"
                  "</Resources>\n"),
         "Invalid frame map.", 3, {"x"}},
        {"negative frame map entry",
         manifest("<Resources id=\"a\"><Image id=\"x\" path=\"p\" cols=\"2\" anim=\"loop\" framemap=\"-1\"/>"
                  "</Resources>\n"),
         "Invalid frame map.", 3, {"x"}},
        {"system font without size", manifest("<Resources id=\"a\"><Font id=\"f\" path=\"!sys:Arial\"/></Resources>\n"),
         "SysFont needs point size", 3, {}},
        {"empty file", "", "Expecting ResourceManifest tag", 1, {}},
        {"text but no start element", "just words<?pi x?>\n", "Expecting ResourceManifest tag", 2, {}},
        {"other root, body still read", "<Other/>\n<Resources id=\"a\"><Image id=\"x\" path=\"p\"/></Resources>",
         "Expecting ResourceManifest tag", 1, {"x"}},
        {"broken XML", manifest("<Resources id=\"a\">\n<Image <id=\"x\"/></Resources>\n"), "Unexpected '<'", 4, {}},
        {"cut inside a tag", "<ResourceManifest><Resources id=\"a\"><Image id=\"x\" path=\"p\"/><Image pa",
         "Unexpected End of File", 1, {"x"}},
    };
    // An error stays recorded in its manager, so a shared one would report the first case's text
    // for all the others.
    for (const Case& c : cases) {
        Reader r;
        ResourceManager rm;
        EXPECT_FALSE(r.read(rm, c.text)) << c.name;
        EXPECT_TRUE(rm.had_error()) << c.name;
        std::string expected = std::string(c.error) + (c.line > 0 ? " on Line " + std::to_string(c.line) : "") +
                               " in File '" + r.path + "'";
        EXPECT_EQ(rm.get_error_text(), expected) << c.name;
        std::vector<std::string> ids;
        for (const auto& [id, res] : rm.image_records()) ids.push_back(id);
        EXPECT_EQ(ids, c.images) << c.name;
    }
}

TEST(ResourceManagerManifest, MissingFileAndOlderErrors) {
    Reader r;
    ResourceManager rm;
    // No parsing has begun here, so the text names the path itself and has neither the line nor
    // the file suffix.
    EXPECT_FALSE(rm.read_manifest_file(r.dir.file("none.xml")));
    EXPECT_EQ(rm.get_error_text(), "Resource file not found: " + r.dir.file("none.xml"));
    // A well-formed manifest read while that error is recorded still fails,
    // keeps the first text and defines its resources.
    EXPECT_FALSE(r.read(rm, manifest("<Resources id=\"a\"><Image id=\"x\" path=\"p\"/></Resources>")));
    EXPECT_EQ(rm.get_error_text(), "Resource file not found: " + r.dir.file("none.xml"));
    EXPECT_EQ(rm.image_records().count("x"), 1u);
}

TEST(ResourceManagerManifest, ManifestsAddUpAndGroupsFoldCase) {
    Reader first, second;
    ResourceManager rm;
    ASSERT_TRUE(first.read(rm, manifest("<Resources id=\"init\"><SetDefaults path=\"gfx/\"/><Image path=\"a\"/>"
                                        "</Resources>")));
    // Defaults stay in force for later manifests.
    ASSERT_TRUE(second.read(rm, manifest("<Resources id=\"Init\"><Image path=\"b\"/><Sound path=\"a\"/></Resources>"
                                         "<Resources id=\"Common\"><Image path=\"c\"/></Resources>")));
    // Both manifests feed one group: "a" from the first, then the image "b" and the sound "a" from
    // the second, three in all. Each record keeps the spelling of its own section, and "b" gets
    // the "gfx/" set by the first manifest.
    const auto* init = rm.group_records("INIT");
    ASSERT_NE(init, nullptr);
    ASSERT_EQ(init->size(), 3u);
    EXPECT_EQ((*init)[0]->group, "init");
    EXPECT_EQ((*init)[1]->group, "Init");
    EXPECT_EQ((*init)[1]->path, "gfx/b");
    EXPECT_EQ((*init)[2]->type, ResourceManager::SOUND_RESOURCE);
    EXPECT_EQ(rm.image_records().count("a"), 1u);
    EXPECT_EQ(rm.sound_records().count("a"), 1u);  // an image and a sound may share an id
    ASSERT_NE(rm.group_records("common"), nullptr);
    EXPECT_EQ(rm.group_records("common")->size(), 1u);
    // Asking for an unknown group gives null and not an empty list, so callers have to check
    // before using the result.
    EXPECT_EQ(rm.group_records("Missing"), nullptr);
}

TEST(ResourceManagerManifest, ManifestEndingInsideASectionKeepsWhatWasRead) {
    Reader r;
    ResourceManager rm;
    // The file ends between two elements with the section and the root still open, and this counts
    // as success. An end inside a tag, by contrast, is an error in the table above.
    EXPECT_TRUE(r.read(rm, "<ResourceManifest>\n<Resources id=\"a\">\n<Image id=\"x\" path=\"p\"/>\n"));
    EXPECT_FALSE(rm.had_error());
    EXPECT_EQ(rm.image_records().count("x"), 1u);
}

TEST(ResourceManagerManifest, FontTagsSplitAtRunsOfSeparators) {
    // Commas, spaces, tabs and line ends all separate, and a run of them counts as one. No empty
    // tags arise, and a text made of separators alone gives an empty list.
    EXPECT_EQ(ResourceManager::split_font_tags("bold, \titalic"), (std::vector<std::string>{"bold", "italic"}));
    EXPECT_EQ(ResourceManager::split_font_tags(" ,\r\n"), std::vector<std::string>{});
    // No bound on the length of the list.
    std::string many;
    // The list ends in ", ", which must not add a 401st tag.
    for (int i = 0; i < 400; ++i) many += "tag" + std::to_string(i) + ", ";
    std::vector<std::string> tags = ResourceManager::split_font_tags(many);
    ASSERT_EQ(tags.size(), 400u);
    EXPECT_EQ(tags.back(), "tag399");
}

TEST(ResourceManagerManifest, DamagedManifestsFailWithAText) {
    // Every byte of a manifest set to a character that matters to the
    // parser, and every cut: the reading either succeeds or records a text.
    const std::string good = manifest(
        "<Resources id=\"a\">\n<SetDefaults path=\"g/\" idprefix=\"P_\"/>\n"
        "<Image id=\"i\" path=\"p\" rows=\"2\" cols=\"2\" anim=\"pingpong\" framemap=\"1,2\"/>\n"
        "<Font path=\"!sys:Arial\" size=\"9\" tags=\"a b\"/><Sound path=\"s\" volume=\"0.5\"/>\n</Resources>\n");
    // Twelve replacements and one cut make 13 variants for each byte of the manifest. Some
    // replacements equal the byte already there and leave the manifest valid, so the test does not
    // demand that a variant fails.
    const char values[] = {'<', '>', '"', '/', '=', ' ', '\x01', '\xFF', '&', ';', '?', '!'};
    std::vector<std::string> variants;
    for (std::size_t len = 0; len < good.size(); ++len) variants.push_back(good.substr(0, len));
    for (std::size_t pos = 0; pos < good.size(); ++pos)
        for (char v : values) {
            std::string b = good;
            b[pos] = v;
            variants.push_back(b);
        }
    Reader r;
    for (const std::string& text : variants) {
        // A new manager is needed for each variant: a recorded error makes later reads fail too,
        // and repeated ids would clash.
        ResourceManager rm;
        bool ok = r.read(rm, text);
        // The return value and the error state must tell the same story, as callers may look at
        // either.
        EXPECT_EQ(ok, !rm.had_error());
        if (!ok) {
            EXPECT_FALSE(rm.get_error_text().empty()) << text;
        }
    }
}

}  // namespace
