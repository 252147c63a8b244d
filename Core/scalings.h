// The scale file "scalings.dat": factors by which the junction points of
// named presentations are multiplied when they are read. An object stream
// file: the stream header, a version byte (0; read and not checked), a u32
// entry count, then per entry the presentation name (text) and the factor
// (f32). The program only reads it; the data generator and the tests write
// it with write_scalings_file.
#pragma once

#include <map>
#include <string>

namespace tovik::io {
class IStream;
class OStream;
}  // namespace tovik::io

namespace tovik::game::core {

using Scalings = std::map<std::string, float>;

// The body after the stream header.
void write_scalings(io::OStream& out, const Scalings& scalings);
// Empties `scalings`, then reads the entries. A cut file or a count that the
// data cannot hold raises tovik::io::Failure and leaves `scalings` empty.
void read_scalings(io::IStream& in, Scalings& scalings);

// The whole file, written through a temporary file.
void write_scalings_file(const std::string& path, const Scalings& scalings);
// Replaces `scalings` by the file's entries (empty when the file is
// missing). A file that cannot be read raises tovik::io::Failure and leaves
// `scalings` empty.
void read_scalings_file(const std::string& path, Scalings& scalings);

}  // namespace tovik::game::core
