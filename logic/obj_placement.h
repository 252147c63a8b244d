// One object chosen for one place of the marking.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "logic/position.h"

namespace tovik::game::logic {

struct ObjPlacement {
    std::string m_obj_name;
    std::string m_place_text;  // the place's shadow name
    PointF m_place_pair;       // the place's shadow offset
    Position m_position;       // the place's first position
    std::string m_dyn_obj_id;  // the place's dynamic object; empty for an ordinary place
    std::vector<Position> m_positions;
    bool m_place_flag = false;       // becomes the object's light flag
    std::int32_t m_score_group = 0;  // the place's score group
};

}  // namespace tovik::game::logic
