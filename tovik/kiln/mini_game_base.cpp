/*
 * Keeps a mini-game's play time, pause count, result word and picture source in a private record,
 * and drives the game through calculate(). A running step advances the time and clears the result
 * before the derived game's on_update(), which may set a new one for the host to read afterwards.
 */
#include "tovik/kiln/mini_game_base.h"

#include "tovik/kiln/skin.h"

namespace tovik::kiln {

struct MiniGameBase::Impl {
    float m_elapsed = 0.0f;
    int m_pause_count = 0;
    std::uint32_t m_result = 0;
    std::shared_ptr<MiniGameSettingsBase> m_settings;
    ImageLoader m_image_loader;
};

MiniGameSettingsBase::~MiniGameSettingsBase() = default;

MiniGameBase::MiniGameBase() : m_impl(std::make_unique<Impl>()) {}

// Defined where Impl is complete, as the unique_ptr's deletion requires.
MiniGameBase::~MiniGameBase() = default;

void MiniGameBase::calculate(float dt) {
    // After two pauses and one resume the count is 1, so the step is still skipped.
    if (m_impl->m_pause_count >= 1) return;
    m_impl->m_elapsed += dt;
    m_impl->m_result = 0;
    on_update(dt);
}

void MiniGameBase::set_settings(std::shared_ptr<MiniGameSettingsBase> settings) {
    m_impl->m_settings = std::move(settings);
}
const std::shared_ptr<MiniGameSettingsBase>& MiniGameBase::settings() const { return m_impl->m_settings; }

void MiniGameBase::pause() { ++m_impl->m_pause_count; }
void MiniGameBase::resume() { --m_impl->m_pause_count; }
bool MiniGameBase::paused() const { return m_impl->m_pause_count > 0; }
float MiniGameBase::elapsed() const { return m_impl->m_elapsed; }
void MiniGameBase::set_result(std::uint32_t result) { m_impl->m_result = result; }
std::uint32_t MiniGameBase::result() const { return m_impl->m_result; }

void MiniGameBase::set_image_loader(ImageLoader loader) { m_impl->m_image_loader = std::move(loader); }

std::shared_ptr<Kiln::MemoryImage> MiniGameBase::load_image(const std::string& path, bool cached) const {
    // A loader that is set has the final word: its null result is returned without trying the
    // skin, and `cached` plays no part.
    if (m_impl->m_image_loader) return m_impl->m_image_loader(path);
    if (!has_language_skin()) return nullptr;
    // The skin's flag has the opposite sense, hence the negation.
    return skin().load_image(path, !cached);
}

}  // namespace tovik::kiln
