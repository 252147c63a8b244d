// An image that appears or vanishes along a recorded brush stroke.
//
// A soft round brush travels along a timed path; every step paints the
// segment from the brush's previous position to its new one into the alpha
// channel of a working copy of the image, which is what callers draw. Reveal
// starts from a fully transparent copy and never makes a pixel more opaque
// than the source; erase starts from the full image and never makes a pixel
// more opaque than it already is. Colour bytes are never touched.
//
// The stroke (brush settings and path) lives in a brush data file written
// through the object streams: version byte 0, the cell width and height the
// stroke was recorded on (int32), brush version byte 2, size, alpha_max and
// smooth_len (float32; alpha_max is 255 and smooth_len size / 2 for older
// brush versions), then the path as the movement form (tovik/movement.h).
// Loading rescales the stroke to the image set before.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tovik/geometry.h"

namespace Kiln {
class MemoryImage;
}

namespace tovik::game::gui {

struct BrushParams {
    float size = 0.0f;        // diameter in pixels
    float alpha_max = 255.0f;  // 0..255
    float smooth_len = 0.0f;   // width of the soft rim in pixels
};

class BrushEffect {
public:
    enum Mode { reveal = 0, erase = 1 };
    enum State { idle = 0, recording = 1, playing = 2 };

    BrushEffect();
    ~BrushEffect();
    BrushEffect(const BrushEffect&) = delete;
    BrushEffect& operator=(const BrushEffect&) = delete;

    // The source picture; the working copy becomes a copy of it.
    void set_image(const std::shared_ptr<Kiln::MemoryImage>& image);
    // The working copy (what callers draw).
    const std::shared_ptr<Kiln::MemoryImage>& image() const;

    // Reads a brush data file and rescales it to the image (set_image comes
    // first). A file that cannot be opened or ends early raises the object
    // stream's failure; a stored cell of no size is not rescaled from.
    void load(const std::string& path);
    void save(const std::string& path) const;

    // Plays the stroke from its start in `duration` seconds; a duration that
    // is not positive plays it whole at the next step.
    void start(Mode mode, float duration);
    void update_play(float dt);

    void start_record(const math::Point2<float>& point, const BrushParams& brush);
    void record_point(float dt, const math::Point2<float>& point);

    void stop();
    State state() const;
    Mode mode() const;
    bool is_finished() const;
    // The brush's current place; (0, 0) for a path without keys.
    math::Point2<float> brush_position() const;
    float duration() const;
    float path_duration() const;
    float elapsed() const;

    const BrushParams& brush() const;
    void set_brush(const BrushParams& brush);
    // The stroke's keys {time, x, y}.
    struct Key {
        float time = 0.0f;
        float x = 0.0f;
        float y = 0.0f;
    };
    std::vector<Key> path() const;

    // The brush's alpha at distance d from its centre.
    static float brush_alpha(const BrushParams& brush, float d);
    // Paints the segment p-q into the working copy in the current mode.
    void paint_segment(const math::Point2<int>& p, const math::Point2<int>& q);

private:
    struct Impl_;
    std::unique_ptr<Impl_> m;
};

}  // namespace tovik::game::gui
