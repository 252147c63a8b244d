/*
 * Writes one key record to a stream and reads it back in the same field order.
 */
#include "logic/campaign_progress_data.h"

#include "tovik/stream.h"

namespace tovik::game::logic {

void write_key_record(tovik::io::OStream& out, const KeyRecord& record) {
    out.write_byte(std::uint8_t{0});
    out.write_string(record.key);
    out.write_int(record.count);
}

bool read_key_record(tovik::io::IStream& in, KeyRecord& record) {
    std::uint8_t version = 0;
    std::uint32_t count = 0;
    // Fields are filled as they arrive, so a failure at the count leaves the old count.
    if (!in.read_byte(version) || !in.read_string(record.key) || !in.read_dword(count)) return false;
    record.count = static_cast<std::int32_t>(count);
    return true;
}

}  // namespace tovik::game::logic
