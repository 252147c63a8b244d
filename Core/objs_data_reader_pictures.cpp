// The pictures of object names and the masks of the objects data reader.
#include <cstdint>
#include <exception>

#include "Core/mask_data.h"
#include "Core/objs_data_reader.h"
#include "framework/graphics/color.h"
#include "framework/graphics/memory_image.h"
#include "logic/contour.h"
#include "tovik/boost_io.h"
#include "tovik/common_config.h"
#include "tovik/exception.h"
#include "tovik/file.h"
#include "tovik/file_stream.h"
#include "tovik/kiln/skin.h"

namespace tovik::game::core {

namespace {

using logic::PresentationData;

// A text whose fourth character from the end is "." loses its last four
// characters (image.png gives image); the image loading then tries its own
// extensions.
std::string strip_extension(std::string text) {
    // Only a three-character extension matches: tree.jpeg stays whole because its fourth character
    // from the end is j. The size test keeps the index from running below zero.
    if (text.size() >= 4 && text[text.size() - 4] == '.') text.resize(text.size() - 4);
    return text;
}

const char* representation_folder(PresentationData::Representation representation) {
    switch (representation) {
    case PresentationData::representation_icon: return "Representations/Icons/";
    case PresentationData::representation_part: return "Representations/Parts/";
    default: return "";
    }
}

// An outline of an object: black, 4 pixels, opaque beside the object and
// fading out, hard.
constexpr unsigned outline_width = 4;
constexpr unsigned outline_alpha0 = 255;
constexpr unsigned outline_alpha1 = 0;

// An entry of the mask cache holds at least a name's length and a holder's tag.
constexpr std::size_t min_mask_entry_size = 4 + 4;

}  // namespace

// --- Pictures ------------------------------------------------------------------------

ObjsDataReader::ImagePtr ObjsDataReader::object_image(const std::string& name, bool no_store) {
    // Masks come before picture files of the same name. A mask without a mask image gives an empty
    // pointer here, with no file tried and no message.
    const auto masked = m_masks.find(name);
    if (masked != m_masks.end() && masked->second) return masked->second->mask_image();
    const std::string path = strip_extension(objects_images_folder() + "/" + name);
    ImagePtr image = kiln::skin().load_image(path, no_store);
    if (!image) begin_expect() << "Could not load image: " << path << std::endl;
    return image;
}

ObjsDataReader::ImagePtr ObjsDataReader::shadow_image(const std::string& file_name, bool no_store) {
    return kiln::skin().load_image(objects_images_folder() + "/shadows/" + file_name, no_store);
}

math::Dimensions2<int> ObjsDataReader::frame_size(const std::string& name) {
    // For a mask this is the mask image, so the size follows the mask's current rectangle and
    // differs between cropped and expanded.
    const ImagePtr image = object_image(name, false);
    if (!expect(image != nullptr, "image")) return {0, 0};
    return {image->cell_width(), image->cell_height()};
}

// Icons and parts are loaded from their own files; an outline is computed from the object image
// and held in m_contour_cache. Any other representation gives an empty pointer.
ObjsDataReader::ImagePtr ObjsDataReader::image_representation(const std::string& name,
                                                              PresentationData::Representation representation,
                                                              bool no_store) {
    if (representation == PresentationData::representation_icon ||
        representation == PresentationData::representation_part) {
        // The folder goes in front before the extension is cut: the icon of tree.png is looked up
        // as Representations/Icons/tree in the images folder.
        const std::string path =
            objects_images_folder() + "/" + strip_extension(representation_folder(representation) + name);
        return kiln::skin().load_image(path, no_store);
    }
    if (representation != PresentationData::representation_contour) return {};

    const auto cached = m_contour_cache.find(name);
    if (cached != m_contour_cache.end()) return cached->second;
    const ImagePtr image = object_image(name, false);
    // Nothing is stored on this path, so the next request tries the image again, whereas a stored
    // outline is reused until reload clears the cache.
    if (!image) return {};
    // One line per outline made (a list asks for its outlines every frame;
    // a cached one is not worth a line).
    begin_log_message(unnamed_error_channel(), "ObjsDataReader::image_representation(")
        << name << ", representation_contour" << std::endl;
    ImagePtr outline = logic::create_contour(*image, 0.0f, Kiln::black_color, outline_width, outline_alpha0,
                                             outline_alpha1, false);
    if (!no_store) m_contour_cache[name] = outline;
    return outline;
}

bool ObjsDataReader::representation_exists(const std::string& name, PresentationData::Representation representation) {
    if (representation == PresentationData::representation_contour) return true;
    // Asks with no_store set, so that merely probing for an icon or part does not keep its picture
    // in the skin's cache.
    return image_representation(name, representation, true) != nullptr;
}

// --- Masks -----------------------------------------------------------------------------

ObjsDataReader::MaskPtr ObjsDataReader::mask(const std::string& name) const {
    const auto found = m_masks.find(name);
    return found != m_masks.end() ? found->second : MaskPtr();
}

void ObjsDataReader::add_mask(const MaskPtr& mask) {
    if (mask) m_masks[mask->name()] = mask;
}

void ObjsDataReader::remove_mask(const std::string& name) { m_masks.erase(name); }

// With base tree and mask_tree_0 already taken, the result is mask_tree_1. The name is not
// reserved: a second call before an object or presentation is entered under it gives the same one.
std::string ObjsDataReader::unique_mask_name(const std::string& base) const {
    for (std::uint64_t n = 0;; ++n) {
        const std::string candidate = "mask_" + base + "_" + std::to_string(n);
        if (!m_data->objects.count(candidate) && !m_data->presentations.count(candidate)) return candidate;
    }
}

void ObjsDataReader::crop_masks() {
    for (const auto& [name, mask] : m_masks)
        if (mask) mask->crop();
}

void ObjsDataReader::expand_masks() {
    for (const auto& [name, mask] : m_masks)
        if (mask) mask->expand();
}

void ObjsDataReader::read_mask_cache() {
    if (!File::exists(mask_cache_path)) {
        m_masks.clear();
        return;
    }
    io::IFStream in(mask_cache_path);
    std::uint8_t version = 0;
    std::uint32_t count = 0;
    // Entries gather here first, so a return after a failed read leaves m_masks untouched. Of two
    // entries with the same name the later one remains.
    Masks read;
    if (!in.read_byte(version) || !in.read_count(count, min_mask_entry_size)) return;
    std::string name;
    for (std::uint32_t i = 0; i < count; ++i) {
        MaskPtr mask;
        if (!in.read_string(name)) return;
        io::read_shared(in, mask);
        if (!in.ok()) return;
        read[name] = mask;
    }

    // By now all entries have been read. init enters each mask into the objects data, and the key
    // becomes the mask's own name, not the name stored beside it in the file.
    m_masks.clear();
    for (const auto& [entry, mask] : read) {
        if (!mask) continue;
        mask->init(*this);
        m_masks[mask->name()] = mask;
    }
}

void ObjsDataReader::write_mask_cache() {
    io::OFStream out;
    io::open_creating_directories(out, mask_cache_path);
    if (!out.is_open()) {
        const TextualErrorInfo cause("Cannot create the folder of", mask_cache_path);
        out.setstate(io::Stream::badbit, &cause);
    }
    out.write_byte(std::uint8_t{0});
    // The count goes ahead of the entries, and read_mask_cache reads just that many, so it must
    // match what the loop writes.
    out.write_count(m_masks.size());
    for (const auto& [name, mask] : m_masks) {
        if (!out.good()) break;
        out.write_string(name);
        io::write_shared(out, mask);  // each mask crops itself first
    }
    out.close();
}

// Runs in the destructor, and an exception leaving a noexcept function would end the program. The
// inner try is needed because writing the log message can throw as well, and then nothing is left
// to report to.
void ObjsDataReader::write_mask_cache_at_end() noexcept {
    try {
        if (!kiln::debug_cheating.value()) return;
        write_mask_cache();
    } catch (const std::exception& e) {
        try {
            begin_log_message(unnamed_error_channel(), "The mask cache was not written: ") << e.what() << std::endl;
        } catch (...) {
        }
    } catch (...) {
    }
}

}  // namespace tovik::game::core
