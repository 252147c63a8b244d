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

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tovik/geometry.h"

namespace Kiln {
class MemoryImage;
}

namespace tovik::io {
class IStream;
class OStream;
}  // namespace tovik::io

namespace tovik::game::gui {

// The soft round brush: a hard core of alpha `alpha_max` out to
// size / 2 - smooth_len, then a rim falling to 0 at the radius size / 2.
//
// Each reader fills all three fields or none. Outside input is held to
// finite values and a size of at most `max_size`: a reader that meets
// anything else leaves the record as it was (the stream reader fails its
// stream, the others answer false).
struct BrushParams {
    static constexpr float max_size = 1024.0f;
    // The binary form: this version byte, then size, alpha_max and
    // smooth_len as raw floats (13 bytes).
    static constexpr std::uint8_t version = 2;

    float size = 0.0f;         // diameter in pixels
    float alpha_max = 255.0f;  // alpha of the core, normally 255
    float smooth_len = 0.0f;   // width of the soft rim in pixels, inward from the radius

    // From the common skin's "size", "alpha_max" (default 255) and
    // "smooth_len" (default size / 2) at `path`; false without a "size".
    bool read_skin(const std::string& path);
    // From the attributes "size", "alpha_max" and "smooth_len" of the
    // element `path` of an XML file; false when the file does not load or
    // the element has no "size". A value that is no number raises the
    // reader's conversion error.
    bool load(const std::string& file_name, const std::string& path);
    void write(io::OStream& out) const;
    // Versions 0 and 1 derive the fields they lack: alpha_max 255,
    // smooth_len size / 2. False when the stream fails (a short record, or
    // values out of range, which fail it here).
    bool read(io::IStream& in);
    // Size and rim times k; the alpha stays.
    void scale(float k);

    // Finite fields and a size within 0..max_size: what the stamp takes.
    bool in_range() const;
    friend bool operator==(const BrushParams&, const BrushParams&) = default;
};

// The brush's weight at distance d from its centre: alpha_max in the core,
// (1 - x^2) * alpha_max across the rim (x running 0..1 outward), 0 beyond
// the radius. A rim of 0 gives a hard disc.
float brush_weight(float d, const BrushParams& brush);

// The brush sampled once at whole-pixel offsets from its centre: every
// offset whose truncated weight is at least 1, by increasing x and, within
// one x, increasing y; alphas stop at 255. Shared and never changed.
struct BrushStampEntry {
    math::Vector2<int> offset;
    int alpha = 0;
    friend bool operator==(const BrushStampEntry&, const BrushStampEntry&) = default;
};
using BrushStamp = std::vector<BrushStampEntry>;
using BrushStampPtr = std::shared_ptr<const BrushStamp>;

// A record out of range (see BrushParams::in_range) gives an empty stamp.
BrushStampPtr make_brush_stamp(const BrushParams& brush);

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

    // Paints the segment p-q into the working copy in the current mode.
    void paint_segment(const math::Point2<int>& p, const math::Point2<int>& q);

private:
    struct Impl_;
    std::unique_ptr<Impl_> m;
};

}  // namespace tovik::game::gui
