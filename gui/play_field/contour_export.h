// The contour pictures of a level played by image: for every place whose
// second flag is set, "!contours/<presentation>.png" shows the object's
// picture and, 50 pixels to its right, the picture the tasks list shows for
// it (through the same path, Interface::task_contour_image), both centred
// on the height of the taller one. The play field writes them at the end
// of preparing a level while debug/@create_task_list_contours is on.
//
// A presentation name that could leave the working folder is skipped with
// a soft check; each file goes through a temporary file and a rename, and
// a failed write is logged ("saved") and keeps the old file.
#pragma once

#include <memory>

namespace Kiln {
class MemoryImage;
}

namespace tovik::game::logic {
class LevelMarking;
}

namespace tovik::game::core {
class ObjsDataReader;
}

namespace tovik::game::gui {

class Interface;

// The picture beside its contour picture (null when either is missing).
std::shared_ptr<Kiln::MemoryImage> contour_sheet(Kiln::MemoryImage& picture, Kiln::MemoryImage& contour);

// The number of pictures written.
int export_object_contours(const logic::LevelMarking& marking, Interface& interface, core::ObjsDataReader& objects);

}  // namespace tovik::game::gui
