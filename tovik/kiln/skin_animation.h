// The frames of an animation cut from one image, as the skins cache them per
// image: either one frame per cell of the image's grid, or trimmed frames
// with offsets read from the "_anim.dat" file beside the image.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tovik/geometry.h"

namespace Kiln {
class Image;
}

namespace tovik::kiln {

// Where a frame is drawn (dx, dy from the spot's position) and which part of
// the image it is (left, top, right, bottom).
struct AnimationFrame {
    std::int32_t dx = 0;
    std::int32_t dy = 0;
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    friend bool operator==(const AnimationFrame&, const AnimationFrame&) = default;
};

class AnimationData {
public:
    virtual ~AnimationData() = default;
    virtual int frame_count() const { return static_cast<int>(m_frames.size()); }
    virtual math::Dimensions2<int> size() const { return m_frame_size; }
    // A zeroed frame for an index outside the list.
    virtual AnimationFrame frame(int index) const;

    void set_frame_size(const math::Dimensions2<int>& size) { m_frame_size = size; }

protected:
    std::vector<AnimationFrame> m_frames;
    math::Dimensions2<int> m_frame_size;
};
using AnimationDataPtr = std::shared_ptr<AnimationData>;

// One frame per cell of the image, column by column.
class AnimationRegularData : public AnimationData {
public:
    explicit AnimationRegularData(const Kiln::Image& image);
};

// Trimmed frames read from an animation file.
class AnimationOptimizedData : public AnimationData {
public:
    AnimationOptimizedData() = default;
    // False when the file does not exist or cannot be opened as an object
    // stream. Otherwise the frames are read until the count is reached or
    // the data ends (frames read before a break stay) and the answer is true.
    bool load(const std::string& file_name);
};

}  // namespace tovik::kiln
