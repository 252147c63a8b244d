// What the skin tests share: the two property managers registered for the
// test's lifetime, a resource manager over a standalone host, and a skin
// read from a file written by the test.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "framework/graphics/resource_host.h"
#include "framework/graphics/resource_loader.h"
#include "tests/support/test_support.h"
#include "tests/tovik/property_test_support.h"
#include "tovik/kiln/property_kiln.h"
#include "tovik/kiln/skin.h"

namespace skin_test {

// Registers a fresh common and language property manager; puts the
// previous ones back at the end.
class ScopedPropertyManagers {
public:
    ScopedPropertyManagers()
        : m_previous_common(tovik::kiln::common_property_manager()),
          m_previous_language(tovik::kiln::language_property_manager()) {
        tovik::kiln::set_common_property_manager(&common);
        tovik::kiln::set_language_property_manager(&language);
    }
    ~ScopedPropertyManagers() {
        tovik::kiln::set_common_property_manager(m_previous_common);
        tovik::kiln::set_language_property_manager(m_previous_language);
    }
    ScopedPropertyManagers(const ScopedPropertyManagers&) = delete;
    ScopedPropertyManagers& operator=(const ScopedPropertyManagers&) = delete;

    tovik::kiln::KilnPropertyManager common;
    tovik::kiln::KilnPropertyManager language;

private:
    tovik::kiln::KilnPropertyManager* m_previous_common;
    tovik::kiln::KilnPropertyManager* m_previous_language;
};

// The value of a property, or "<missing>".
inline std::string property_text(const tovik::kiln::KilnPropertyManager& manager, const std::string& set_name,
                                 const std::string& name) {
    const tovik::properties::Properties* set = manager.find_set(set_name);
    const tovik::properties::Property* property = set ? set->find_property(name) : nullptr;
    return property ? property->value() : "<missing>";
}

using kiln_test::put_property;

inline std::string xml_file(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n" + body;
}

// The given common skin file and a bare language skin ("<menu/>") written in
// `dir`, both made the game's skins in the language "ru", without a
// resources file.
inline void use_skins(const std::string& common_skin_file, const kiln_test::TempDir& dir,
                      Kiln::ResourceLoader& resources) {
    kiln_test::write_file(dir.file("skin_ru.xml"), xml_file("<menu/>"));
    tovik::kiln::set_common_skin_file(common_skin_file);
    tovik::kiln::create_common_skin(resources);
    tovik::kiln::set_language_skin_file(dir.file("skin_ru.xml"));
    tovik::kiln::set_skin_language("ru");
    tovik::kiln::set_resources_file("");
    tovik::kiln::create_language_skin(resources);
}

class SkinFixture : public ::testing::Test {
protected:
    kiln_test::TempDir dir;
    ScopedPropertyManagers managers;
    Kiln::StandaloneResourceHost host;
    Kiln::ResourceLoader resources{&host};

    // A skin (the language skin unless `common`) read from a file of this body.
    std::unique_ptr<tovik::kiln::Skin> make_skin(const std::string& body, bool common = false,
                                                 const std::string& texts = std::string()) {
        kiln_test::write_file(dir.file("skin.xml"), xml_file(body));
        std::string text_file;
        if (!texts.empty()) {
            text_file = dir.file("texts.xml");
            kiln_test::write_file(text_file, xml_file(texts));
        }
        auto made = std::make_unique<tovik::kiln::Skin>(common, resources, "ru");
        made->load_files(dir.file("skin.xml"), text_file);
        return made;
    }
};

}  // namespace skin_test
