// One lesson of the tutor: a kind id (the index of the player's lesson
// records), a pending flag (true while the player has not been taught it)
// and the tooltips of its last showing. A subclass watches the game for its
// trigger (game actions through the session's GamePacketSender) and builds
// its tooltip when the trigger holds; it decides itself when the player
// counts as taught.
#pragma once

#include <functional>
#include <memory>

#include "logic/game_packet_sender.h"
#include "tutor/tutor.h"

namespace tovik::game {

class TutorLesson : public std::enable_shared_from_this<TutorLesson> {
public:
    explicit TutorLesson(int kind);
    virtual ~TutorLesson();
    TutorLesson(const TutorLesson&) = delete;
    TutorLesson& operator=(const TutorLesson&) = delete;

    // By default: the tutor is ready and nothing hides the field.
    virtual bool can_teach() const;
    // Subscribes to the game actions the lesson hears (none by default).
    virtual void connect_actions() {}
    // The tooltips to show now; empty while the trigger does not hold.
    virtual TutorTooltips create_tooltips() = 0;

    // Takes the tutor and the pending flag from the player's records, then
    // subscribes.
    void attach(Tutor& tutor);
    // Nothing once taught or without a player; else the lesson's tooltips,
    // which become its shown ones and count one showing.
    TutorTooltips take_tooltips();
    void mark_taught();
    // A tooltip of the last showing is still visible.
    bool has_live_tooltip() const;
    // Closes the tooltips of the last showing (their callbacks run).
    void close_tooltips();
    void close_and_mark_taught();

    int kind() const { return m_kind; }
    bool pending() const { return m_pending; }
    Tutor* tutor() const { return m_tutor; }
    const TutorTooltips& tooltips() const { return m_tooltips; }

protected:
    // Hears the action id while the lesson lives.
    void connect(int id, std::function<void(logic::GameAction&)> handler);
    // A callback that runs the member only while the lesson lives.
    template <class L>
    std::function<void()> weak_call(void (L::*member)()) {
        std::weak_ptr<TutorLesson> weak = weak_from_this();
        return [weak, member] {
            if (auto self = weak.lock()) (static_cast<L*>(self.get())->*member)();
        };
    }
    float play_time() const;

private:
    Tutor* m_tutor = nullptr;
    int m_kind;
    bool m_pending = true;
    TutorTooltips m_tooltips;
    logic::GamePacketClient m_actions;
};

}  // namespace tovik::game
