/*
 * Carries a lesson from attachment to the point where it counts as taught. Attaching reads the
 * player's record into the pending flag and binds the action client before the subclass
 * subscribes. Each later request turns the subclass's tooltips into the shown set and counts one
 * showing. Closing and marking are separate steps, so a lesson can close its tooltips and stay
 * pending.
 */
#include "tutor/tutor_lesson.h"

#include "Core/profile.h"
#include "Core/session.h"
#include "tutor/tutor_tooltip.h"

namespace tovik::game {

TutorLesson::TutorLesson(int kind) : m_kind(kind) {}

TutorLesson::~TutorLesson() = default;

bool TutorLesson::can_teach() const { return m_tutor && m_tutor->is_ready() && !m_tutor->lessons_blocked(); }

void TutorLesson::attach(Tutor& tutor) {
    m_tutor = &tutor;
    core::CampaignPlayer* player = tutor.player();
    // A negative kind has no record, so such a lesson is never pending and take_tooltips gives
    // nothing for it.
    m_pending = player && m_kind >= 0 && !player->lesson_taught(std::size_t(m_kind));
    if (core::Session* session = tutor.session()) m_actions.attach(&session->action_dispatcher());
    connect_actions();
}

TutorTooltips TutorLesson::take_tooltips() {
    if (!m_pending || !m_tutor) return {};
    core::CampaignPlayer* player = m_tutor->player();
    // Without a player the lessons stay silent.
    if (!player) return {};
    TutorTooltips tips = create_tooltips();
    if (!tips.empty()) {
        m_tooltips = tips;
        player->count_lesson_shown(std::size_t(m_kind));
    }
    return tips;
}

void TutorLesson::mark_taught() {
    if (m_tutor && m_kind >= 0)
        if (core::CampaignPlayer* player = m_tutor->player()) player->mark_lesson_taught(std::size_t(m_kind));
    m_pending = false;
}

bool TutorLesson::has_live_tooltip() const {
    for (const auto& tip : m_tooltips)
        if (tip && tip->visible()) return true;
    return false;
}

void TutorLesson::close_tooltips() {
    // A close callback may show nothing new, but the list is ours to empty.
    TutorTooltips tips;
    // Swapping first means a close callback that comes back here finds an empty list.
    tips.swap(m_tooltips);
    for (const auto& tip : tips)
        if (tip) tip->close();
}

void TutorLesson::close_and_mark_taught() {
    close_tooltips();
    mark_taught();
}

void TutorLesson::connect(int id, std::function<void(logic::GameAction&)> handler) {
    if (!m_actions.sender()) return;
    m_actions.connect(id, std::move(handler));
}

float TutorLesson::play_time() const { return m_tutor ? m_tutor->play_time() : 0.0f; }

}  // namespace tovik::game
