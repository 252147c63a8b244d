/*
 * Mixes the playing sounds into 16-bit stereo, bringing each to the output rate on the way. play()
 * puts a buffer in the mixer's voice list; a render() pass adds the voices into a float sum, drops
 * those that have ended, then scales and clamps. Positions are 32.32 fixed point, with whole
 * frames in the upper 32 bits and the fraction in the lower. The mixer's lock keeps the list and
 * the buffers' playing state steady during a pass.
 */
#include "platform/audio_mixer.h"

#include <algorithm>
#include <cmath>

#include "platform/audio_device.h"

namespace platform {

bool PcmFormat::valid() const {
    return (channels == 1 || channels == 2) && (bits == 8 || bits == 16) &&
           rate >= DSBFREQUENCY_MIN && rate <= DSBFREQUENCY_MAX;
}

// Levels are hundredths of a decibel of amplitude, so -2000 gives 0.1. The lowest level becomes
// exact silence.
double gain_from_hundredths_db(std::int32_t level) {
    if (level <= DSBVOLUME_MIN) return 0.0;
    if (level == 0) return 1.0;
    return std::pow(10.0, level / 2000.0);
}

std::int32_t hundredths_db_from_gain(double gain) {
    // Written this way round so that NaN also counts as silence; the logarithm sees only gains
    // above 0. A gain of 0.5 gives -602.
    if (!(gain > 0.0)) return DSBVOLUME_MIN;
    double level = std::round(2000.0 * std::log10(gain));
    return level <= DSBVOLUME_MIN ? DSBVOLUME_MIN : static_cast<std::int32_t>(std::min(level, 10000.0));
}

// --- SoundBuffer ---

SoundBuffer::SoundBuffer(std::shared_ptr<AudioMixer> mixer, const PcmFormat& format,
                         std::shared_ptr<std::vector<std::uint8_t>> data)
    : m_mixer(std::move(mixer)), m_format(format), m_data(std::move(data)),
      m_frames(m_data->size() / static_cast<std::size_t>(format.block_align())),
      m_frequency(format.rate) {}

// The voice list holds plain pointers, so a buffer must leave it before it dies; remove_voice
// waits for a running pass to finish.
SoundBuffer::~SoundBuffer() { m_mixer->remove_voice(this); }

// Goes on from where the sound stopped, or from the start once it has reached the end. An empty
// buffer must not become a voice: when looping, mix_into would read a frame that is not there.
int SoundBuffer::play(std::uint32_t flags) {
    std::lock_guard guard(m_mixer->lock());
    m_looping = (flags & DSBPLAY_LOOPING) != 0;
    if (m_frames == 0) return DS_OK;  // nothing to hear
    if ((m_position >> 32) >= m_frames) m_position = 0;
    m_playing = true;
    m_mixer->start_voice(this);
    return DS_OK;
}

int SoundBuffer::stop() {
    std::lock_guard guard(m_mixer->lock());
    m_playing = false;
    // Locks again, so the lock must let one thread take it twice. The position is kept for a later
    // play().
    m_mixer->remove_voice(this);
    return DS_OK;
}

int SoundBuffer::set_current_position(std::uint32_t byte_offset) {
    std::lock_guard guard(m_mixer->lock());
    // Rounds down to a whole frame: with 4-byte frames, offset 10 is frame 2. An offset past the
    // end is held at m_frames, from where play() rewinds.
    std::uint64_t frame = byte_offset / static_cast<std::uint32_t>(m_format.block_align());
    m_position = std::min(frame, m_frames) << 32;
    return DS_OK;
}

std::uint32_t SoundBuffer::current_position() const {
    std::lock_guard guard(m_mixer->lock());
    return static_cast<std::uint32_t>((m_position >> 32) * m_format.block_align());
}

std::uint32_t SoundBuffer::status() const {
    std::lock_guard guard(m_mixer->lock());
    if (!m_playing) return 0;
    return DSBSTATUS_PLAYING | (m_looping ? DSBSTATUS_LOOPING : 0);
}

int SoundBuffer::set_volume(std::int32_t hundredths_db) {
    std::lock_guard guard(m_mixer->lock());
    m_volume = hundredths_db;
    return DS_OK;
}

std::int32_t SoundBuffer::volume() const {
    std::lock_guard guard(m_mixer->lock());
    return m_volume;
}

int SoundBuffer::set_pan(std::int32_t hundredths_db) {
    std::lock_guard guard(m_mixer->lock());
    // In mix_into a negative pan quietens the right side, a positive one the left.
    m_pan = std::clamp(hundredths_db, DSBPAN_LEFT, DSBPAN_RIGHT);
    return DS_OK;
}

std::int32_t SoundBuffer::pan() const {
    std::lock_guard guard(m_mixer->lock());
    return m_pan;
}

int SoundBuffer::set_frequency(std::uint32_t hz) {
    if (hz < DSBFREQUENCY_MIN || hz > DSBFREQUENCY_MAX) return DSERR_INVALIDPARAM;
    std::lock_guard guard(m_mixer->lock());
    // Heard from the next pass on, since mix_into works out its step once at the start.
    m_frequency = hz;
    return DS_OK;
}

std::uint32_t SoundBuffer::frequency() const {
    std::lock_guard guard(m_mixer->lock());
    return m_frequency;
}

namespace {

float sample_at(const std::uint8_t* data, const PcmFormat& format, std::uint64_t frame, int channel) {
    if (format.bits == 8) {
        // 8-bit samples are unsigned around 128; this brings them to the 16-bit scale, 0 to -32768
        // and 255 to 32512.
        return static_cast<float>((static_cast<int>(data[frame * format.channels + channel]) - 128) * 256);
    }
    const std::uint8_t* p = data + (frame * format.channels + channel) * 2;
    // Put together low byte first, so neither alignment nor the machine's byte order matters.
    return static_cast<float>(static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8))));
}

}  // namespace

// Adds to what mix already holds and answers false once the sound is over. render() calls it with
// the lock held.
bool SoundBuffer::mix_into(float* mix, std::size_t frames) {
    const double gain = gain_from_hundredths_db(m_volume);
    const double left = gain * (m_pan > 0 ? gain_from_hundredths_db(-m_pan) : 1.0);
    const double right = gain * (m_pan < 0 ? gain_from_hundredths_db(m_pan) : 1.0);
    // The advance per output frame: 22050 Hz into 44100 is half a frame, 0x80000000.
    const std::uint64_t step = (static_cast<std::uint64_t>(m_frequency) << 32) / m_mixer->output_rate();
    const std::uint8_t* data = m_data->data();
    const int last_channel = m_format.channels - 1;

    for (std::size_t i = 0; i < frames; ++i) {
        std::uint64_t index = m_position >> 32;
        if (index >= m_frames) {
            if (!m_looping) return false;
            m_position -= m_frames << 32;
            index = m_position >> 32;
        }
        std::uint64_t next = index + 1;
        // The last frame blends into the first when looping, otherwise into itself, so that no
        // frame past the end is read.
        if (next >= m_frames) next = m_looping ? 0 : index;
        const double fraction = static_cast<double>(m_position & 0xFFFFFFFFu) / 4294967296.0;
        for (int c = 0; c < 2; ++c) {
            // A mono sound has last_channel 0 and so feeds both sides.
            int channel = std::min(c, last_channel);
            double a = sample_at(data, m_format, index, channel);
            double value = a;
            // A straight line between neighbouring frames: 100 and 300 at fraction 0.5 give 200.
            if (fraction != 0.0) value += (sample_at(data, m_format, next, channel) - a) * fraction;
            mix[i * 2 + c] += static_cast<float>(value * (c == 0 ? left : right));
        }
        m_position += step;
    }
    // A sound that has just played its last frame is over now, not at the
    // next pass.
    return m_looping || (m_position >> 32) < m_frames;
}

// --- AudioMixer ---

std::shared_ptr<AudioMixer> AudioMixer::create(std::uint32_t output_rate) {
    return std::shared_ptr<AudioMixer>(new AudioMixer(output_rate));
}

std::shared_ptr<SoundBuffer> AudioMixer::create_buffer(const PcmFormat& format, std::uint32_t bytes) {
    if (!format.valid()) return nullptr;
    auto data = std::make_shared<std::vector<std::uint8_t>>(bytes);
    return std::shared_ptr<SoundBuffer>(new SoundBuffer(shared_from_this(), format, std::move(data)));
}

// The copy reads the same sample bytes as the source but keeps its own position and playing state.
std::shared_ptr<SoundBuffer> AudioMixer::duplicate(const SoundBuffer& source) {
    auto copy = std::shared_ptr<SoundBuffer>(new SoundBuffer(shared_from_this(), source.m_format, source.m_data));
    copy->m_frequency = source.frequency();
    return copy;
}

// The caller must hold the lock, as play() does. A buffer listed twice would be mixed and moved on
// twice in a pass.
void AudioMixer::start_voice(SoundBuffer* buffer) {
    if (std::find(m_voices.begin(), m_voices.end(), buffer) == m_voices.end()) m_voices.push_back(buffer);
}

void AudioMixer::remove_voice(SoundBuffer* buffer) {
    std::lock_guard guard(m_lock);
    m_voices.erase(std::remove(m_voices.begin(), m_voices.end(), buffer), m_voices.end());
}

std::size_t AudioMixer::playing_count() const {
    std::lock_guard guard(m_lock);
    return m_voices.size();
}

void AudioMixer::render(std::int16_t* out, std::size_t frames) {
    std::lock_guard guard(m_lock);
    m_mix.assign(frames * 2, 0.0f);
    // The index stays put after an erase, because the next voice has moved into its place.
    for (std::size_t i = 0; i < m_voices.size();) {
        SoundBuffer* voice = m_voices[i];
        if (voice->mix_into(m_mix.data(), frames)) {
            ++i;
        } else {
            voice->m_playing = false;
            m_voices.erase(m_voices.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    const double system = wave_out_volume() / 65535.0;
    for (std::size_t i = 0; i < frames * 2; ++i) {
        double value = std::nearbyint(m_mix[i] * system);
        // Clamping comes after the sum and the scaling: voices at 30000 and 10000 make 40000,
        // which half volume brings to 20000 and full volume cuts to 32767.
        out[i] = static_cast<std::int16_t>(std::clamp(value, -32768.0, 32767.0));
    }
}

}  // namespace platform
