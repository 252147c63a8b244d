/*
 * Dispatches actions synchronously through one handler list per id, and lets a subscriber drop its
 * connections together. Each running send keeps its next position on a stack shared by nested
 * sends, so a disconnect made inside a handler can move those positions off the entry it erases. A
 * client connects through its sender, and attach() also makes it let go when the sender is
 * destroyed.
 */
#include "logic/game_packet_sender.h"

#include <exception>

#include "tovik/exception.h"
#include "tovik/log.h"

namespace tovik::game::logic {

namespace {

bool valid_id(int id) { return id >= 0 && id < game_action_count; }

}  // namespace

GamePacketSender::~GamePacketSender() {
    // A destructor is noexcept by default, so an exception leaving a handler here would end the
    // program.
    try {
        GameAction action(action_id::sender_destroyed);
        send(action);
    } catch (const std::exception& e) {
        begin_log_message(unnamed_error_channel(), "a handler of the sender's destruction threw: ")
            << e.what() << end_line;
    } catch (...) {
        begin_log_message(unnamed_error_channel(), "a handler of the sender's destruction threw") << end_line;
    }
}

GamePacketSender::ConnectionHandle GamePacketSender::connect(int id, GameActionHandler handler) {
    if (!expect(valid_id(id), "id >= 0 && id < game_action_count")) return {};
    List& list = m_lists[static_cast<std::size_t>(id)];
    list.push_back(Entry{std::make_shared<GameActionHandler>(std::move(handler))});
    // The entry's address serves as the handle: std::list nodes stay put while other entries come
    // and go.
    return ConnectionHandle(&list.back());
}

void GamePacketSender::disconnect(ConnectionHandle handle) {
    if (!handle.valid()) return;
    for (int id = 0; id < game_action_count; ++id) {
        List& list = m_lists[static_cast<std::size_t>(id)];
        for (auto it = list.begin(); it != list.end(); ++it) {
            if (&*it != handle.m_entry) continue;
            const auto next = std::next(it);
            for (SendPosition& position : m_send_positions) {
                // Any send, nested or outer, about to visit this entry is moved past it; otherwise
                // its iterator would dangle after the erase.
                if (position.id == id && position.next == it) position.next = next;
            }
            // A running call holds its own reference to the handler.
            list.erase(it);
            return;
        }
    }
}

void GamePacketSender::send(GameAction& action) {
    const int id = action.id();
    if (!valid_id(id)) return;
    List& list = m_lists[static_cast<std::size_t>(id)];
    if (list.empty()) return;
    m_send_positions.push_back(SendPosition{id, list.begin()});
    const std::size_t depth = m_send_positions.size();
    struct Pop {
        std::vector<SendPosition>& stack;
        // Runs on exceptions too, so the stack stays balanced when a handler throws.
        ~Pop() { stack.pop_back(); }
    } pop{m_send_positions};
    while (m_send_positions[depth - 1].next != list.end()) {
        // Looked up by depth on each round because a nested send may reallocate the vector; the
        // reference is not used after the handler is called.
        auto& top = m_send_positions[depth - 1].next;
        const std::shared_ptr<GameActionHandler> handler = top->handler;
        // Advancing before the call lets the handler disconnect itself without breaking the loop.
        ++top;
        (*handler)(action);
    }
}

std::size_t GamePacketSender::connection_count(int id) const {
    return valid_id(id) ? m_lists[static_cast<std::size_t>(id)].size() : 0;
}

GamePacketClient::GamePacketClient(GamePacketSender* sender) : m_sender(sender) {}

GamePacketClient::~GamePacketClient() { disconnect_all(); }

void GamePacketClient::attach(GamePacketSender* sender) {
    m_sender = sender;
    if (!m_sender) return;
    // This connection is itself among those dropped, while its own handler is running; send()
    // allows for that.
    m_connections.push_back(m_sender->connect(action_id::sender_destroyed, [this](GameAction&) { disconnect_all(); }));
}

void GamePacketClient::connect(int id, GameActionHandler handler) {
    if (!TOVIK_EXPECT(m_sender)) return;
    m_connections.push_back(m_sender->connect(id, std::move(handler)));
}

void GamePacketClient::send(GameAction& action) {
    if (!TOVIK_EXPECT(m_sender)) return;
    m_sender->send(action);
}

void GamePacketClient::disconnect_all() {
    if (!m_sender) return;
    GamePacketSender* sender = m_sender;
    // Clearing the sender and moving the handles out first turns a re-entrant call into a no-op.
    m_sender = nullptr;
    const auto connections = std::move(m_connections);
    m_connections.clear();
    for (const auto& handle : connections) sender->disconnect(handle);
}

}  // namespace tovik::game::logic
