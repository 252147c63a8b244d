// The one dispatcher of game actions: a handler list per id, called in
// connection order, synchronously. Sends may nest; a handler may connect or
// disconnect anything, itself included, while a send runs.
#pragma once

#include <array>
#include <list>
#include <memory>
#include <vector>

#include "logic/game_action.h"

namespace tovik::game::logic {

class GamePacketSender {
public:
    // Identifies one connection; it does not record the id.
    class ConnectionHandle {
    public:
        ConnectionHandle() = default;
        bool valid() const { return m_entry != nullptr; }
        friend bool operator==(const ConnectionHandle&, const ConnectionHandle&) = default;

    private:
        friend class GamePacketSender;
        explicit ConnectionHandle(const void* entry) : m_entry(entry) {}
        const void* m_entry = nullptr;
    };

    GamePacketSender() = default;
    GamePacketSender(const GamePacketSender&) = delete;
    GamePacketSender& operator=(const GamePacketSender&) = delete;
    // Sends "the sender is being destroyed" to the attached clients first.
    ~GamePacketSender();

    // Appends the handler to the list of `id`. An id outside 0..43 is
    // refused with a soft check and gives an invalid handle.
    ConnectionHandle connect(int id, GameActionHandler handler);
    // Removes that connection; an unknown handle does nothing.
    void disconnect(ConnectionHandle handle);
    // Calls the handlers of the action's id; exceptions of a handler pass
    // through. An id outside 0..43 reaches nobody.
    void send(GameAction& action);

    // The number of connections of `id` (0 for an id outside 0..43).
    std::size_t connection_count(int id) const;

private:
    struct Entry {
        // Shared so that a handler that disconnects itself lives to the end
        // of its call.
        std::shared_ptr<GameActionHandler> handler;
    };
    using List = std::list<Entry>;
    struct SendPosition {
        int id;
        List::iterator next;
    };

    std::array<List, game_action_count> m_lists;
    std::vector<SendPosition> m_send_positions;
};

// The connections of one subscriber, dropped all at once on its
// destruction or when the sender goes away.
class GamePacketClient {
public:
    explicit GamePacketClient(GamePacketSender* sender = nullptr);
    GamePacketClient(const GamePacketClient&) = delete;
    GamePacketClient& operator=(const GamePacketClient&) = delete;
    ~GamePacketClient();

    // Takes the sender and hears its destruction.
    void attach(GamePacketSender* sender);
    // Without a sender both log the soft check "m_sender" and do nothing.
    void connect(int id, GameActionHandler handler);
    void send(GameAction& action);
    void disconnect_all();

    GamePacketSender* sender() const { return m_sender; }
    std::size_t connection_count() const { return m_connections.size(); }

private:
    GamePacketSender* m_sender = nullptr;
    std::vector<GamePacketSender::ConnectionHandle> m_connections;
};

}  // namespace tovik::game::logic
