// Filling property managers in tests and fuzz targets.
#pragma once

#include <memory>
#include <string>

#include "tovik/property.h"

namespace kiln_test {

// Puts the value under `name` in the set `set_name`, made when missing.
inline void put_property(tovik::properties::PropertyManager& manager, const std::string& set_name,
                         const std::string& name, const std::string& value) {
    tovik::properties::Properties* set = manager.find_set(set_name);
    if (!set) set = manager.create_set(set_name);
    set->add_property(std::make_shared<tovik::properties::Property>(&manager, name, value));
}

}  // namespace kiln_test
