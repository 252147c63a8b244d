// A fixture of the generated data as the game reads it: the bundled
// language skin (English) over the build's data folder, the program's
// folder as the working folder (the data's paths are relative to it).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "framework/graphics/resource_host.h"
#include "framework/graphics/resource_loader.h"
#include "framework/app/sound_decode.h"
#include "tests/support/test_support.h"
#include "tests/tovik/kiln/skin_test_support.h"
#include "tovik/kiln/skin.h"

namespace game_data_test {

class BundledLanguageSkin : public ::testing::Test {
protected:
    BundledLanguageSkin() {
        using namespace tovik::kiln;
        const std::string data = KILN_GAME_DATA_DIR;
        set_language_skin_file(data + "/skin_en.xml");
        set_skin_language("en");
        set_text_table_file(data + "/en.xml");
        set_resources_file(data + "/resources.xml");
        set_data_root("data/");
        create_language_skin(resources);
    }
    ~BundledLanguageSkin() override { tovik::kiln::reset_language_skin(); }

    kiln_test::ScopedCwd cwd{KILN_PROGRAM_DIR};
    skin_test::ScopedPropertyManagers managers;
    Kiln::StandaloneResourceHost host;
    Kiln::ResourceLoader resources{&host};
};

// A generated sound (relative to the game data folder) decodes to at most a
// second of sound, more than a click.
inline void expect_short_wave(const std::string& relative) {
    SCOPED_TRACE(relative);
    const std::string bytes = kiln_test::read_file(std::string(KILN_GAME_DATA_DIR) + "/" + relative);
    Kiln::PcmSound pcm;
    ASSERT_TRUE(Kiln::decode_sound_memory(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), pcm));
    EXPECT_GT(pcm.bytes.size(), 1000u);
    EXPECT_LT(pcm.bytes.size(), 22050u * 2u) << "a second at most";
}

}  // namespace game_data_test
