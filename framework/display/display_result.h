// Result codes of the display's initialisation.
#pragma once

namespace Kiln {

enum DisplayResult : int {
    RESULT_OK = 0,
    RESULT_FAIL = 1,                 // the clipper could not be made
    RESULT_DD_CREATE_FAIL = 2,       // DirectDraw could not be made or asked
    RESULT_SURFACE_FAIL = 3,         // a surface could not be made
    RESULT_EXCLUSIVE_FAIL = 4,       // full-screen exclusive mode refused
    RESULT_DISPCHANGE_FAIL = 5,      // the display mode change refused
    RESULT_INVALID_COLORDEPTH = 6,   // the display is neither 16 nor 32 bits
    RESULT_3D_DEVICE_FAIL = 7,       // the 3D device could not be made
};

}  // namespace Kiln
