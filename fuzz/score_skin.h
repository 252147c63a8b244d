// The common skin the campaign progress reads its first score from, made
// once per process for the targets that bind a progress.
#pragma once

#include <string>

#include "framework/graphics/resource_host.h"
#include "framework/graphics/resource_loader.h"
#include "fuzz/fuzz_support.h"
#include "tovik/kiln/property_kiln.h"
#include "tovik/kiln/skin.h"

namespace kiln_fuzz {

inline void make_common_skin() {
    static const bool made = [] {
        static tovik::kiln::KilnPropertyManager common;
        static tovik::kiln::KilnPropertyManager language;
        tovik::kiln::set_common_property_manager(&common);
        tovik::kiln::set_language_property_manager(&language);
        static Kiln::StandaloneResourceHost host;
        static Kiln::ResourceLoader resources(&host);
        const std::string file =
            put_file("common_skin.xml", "<?xml version=\"1.0\"?><menu><game score_initial=\"100\"/></menu>");
        tovik::kiln::set_common_skin_file(file);
        tovik::kiln::create_common_skin(resources);
        return true;
    }();
    (void)made;
}

}  // namespace kiln_fuzz
