/*
 * Checks how an action sender calls its handlers by having them log names, so one list of strings
 * shows both who ran and in what order. A test connects handlers, sends an action and compares the
 * result, often sending again to see what state the first pass left. The harder cases disconnect,
 * connect, send or throw from inside a running handler. The rest cover the client that owns
 * connections to a sender, and the payload that copies of an action share.
 */
#include "logic/game_packet_sender.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/tovik/log_capture.h"
#include "tovik/log.h"

namespace {

using namespace tovik::game::logic;
using Handle = GamePacketSender::ConnectionHandle;

// Records the calls of handlers by name.
struct Recorder {
    std::vector<std::string> calls;
    GameActionHandler named(std::string name) {
        return [this, name](GameAction&) { calls.push_back(name); };
    }
};

// Each call builds a fresh action, but the payload is shared, so a caller that keeps its own
// pointer can read what the handlers wrote into it.
void send(GamePacketSender& sender, int id, boost::shared_ptr<GameActionData> data = {}) {
    GameAction action(id, std::move(data));
    sender.send(action);
}

TEST(GamePacketSenderTest, HandlersRunInConnectionOrderAndOnlyForTheirId) {
    GamePacketSender sender;
    Recorder rec;
    sender.connect(9, rec.named("a"));
    sender.connect(10, rec.named("x"));
    sender.connect(9, rec.named("b"));
    sender.connect(9, rec.named("a"));  // no duplicate check
    send(sender, 9);
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"a", "b", "a"}));
    rec.calls.clear();
    send(sender, 11);  // empty list
    EXPECT_TRUE(rec.calls.empty());
}

// In each row h0 removes one of three handlers in the middle of a pass. With victim 1 the first
// send calls h0, which removes h1, and must still go on to h2: a removal may neither end the pass
// nor skip a survivor.
TEST(GamePacketSenderTest, DisconnectingDuringASend) {
    struct Case {
        const char* what;
        int victim;  // index of the handler the first handler disconnects
        std::vector<std::string> first_send;
        std::vector<std::string> second_send;
    };
    const Case cases[] = {
        {"itself", 0, {"h0", "h1", "h2"}, {"h1", "h2"}},
        {"the next", 1, {"h0", "h2"}, {"h0", "h2"}},
        {"a later one", 2, {"h0", "h1"}, {"h0", "h1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GamePacketSender sender;
        Recorder rec;
        Handle handles[3];
        bool done = false;
        // Captures by reference: h0 reads the handles only when a send runs, and by then all three
        // are filled in.
        handles[0] = sender.connect(5, [&](GameAction&) {
            rec.calls.push_back("h0");
            if (!done) {
                done = true;
                sender.disconnect(handles[c.victim]);
            }
        });
        handles[1] = sender.connect(5, rec.named("h1"));
        handles[2] = sender.connect(5, rec.named("h2"));
        send(sender, 5);
        EXPECT_EQ(rec.calls, c.first_send);
        rec.calls.clear();
        send(sender, 5);
        EXPECT_EQ(rec.calls, c.second_send);
    }
}

// The handler removes its own connection and then reads a capture. If disconnect destroyed the
// callable on the spot, that read would touch freed memory.
TEST(GamePacketSenderTest, ASelfDisconnectingHandlerFinishesItsCallWithItsCaptures) {
    GamePacketSender sender;
    auto text = std::make_shared<std::string>("still here");
    std::string seen;
    Handle self;
    // self goes in by reference because connect returns the handle only after the lambda is built;
    // text goes in by copy, so after the reset below only the callable keeps the string alive.
    self = sender.connect(3, [&sender, &self, &seen, text](GameAction&) {
        sender.disconnect(self);
        seen = *text;  // the callable must still be alive
    });
    text.reset();
    send(sender, 3);
    EXPECT_EQ(seen, "still here");
    EXPECT_EQ(sender.connection_count(3), 0u);
}

// Each pass keeps its own position. The outer send calls a and b, b starts an inner pass that runs
// a, b, c to its end, and the outer pass then goes on with c.
TEST(GamePacketSenderTest, ANestedSendOfTheSameIdResumesTheOuterSendAfterItsSender) {
    GamePacketSender sender;
    Recorder rec;
    int depth = 0;
    sender.connect(12, rec.named("a"));
    sender.connect(12, [&](GameAction& action) {
        rec.calls.push_back("b");
        if (depth++ == 0) {
            GameAction inner(action.id());
            sender.send(inner);
        }
    });
    sender.connect(12, rec.named("c"));
    send(sender, 12);
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"a", "b", "a", "b", "c", "c"}));
}

// New connections go to the end of the list, and a running pass picks them up if it has not got
// there yet. From the last handler the pass is already over, so new waits for the next send; from
// the first, b is still to come and new follows it.
TEST(GamePacketSenderTest, AHandlerConnectedDuringASendIsCalledUnlessTheSendReachedTheEnd) {
    {
        // connected by the last handler: first called by the next send
        GamePacketSender sender;
        Recorder rec;
        sender.connect(7, rec.named("a"));
        bool once = false;
        sender.connect(7, [&](GameAction&) {
            rec.calls.push_back("last");
            if (!once) sender.connect(7, rec.named("new")), once = true;
        });
        send(sender, 7);
        EXPECT_EQ(rec.calls, (std::vector<std::string>{"a", "last"}));
        rec.calls.clear();
        send(sender, 7);
        EXPECT_EQ(rec.calls, (std::vector<std::string>{"a", "last", "new"}));
    }
    {
        // connected by an earlier handler: called in the same pass
        GamePacketSender sender;
        Recorder rec;
        bool once = false;
        sender.connect(7, [&](GameAction&) {
            rec.calls.push_back("first");
            if (!once) sender.connect(7, rec.named("new")), once = true;
        });
        sender.connect(7, rec.named("b"));
        send(sender, 7);
        EXPECT_EQ(rec.calls, (std::vector<std::string>{"first", "b", "new"}));
    }
}

// The throw ends the pass at once, so the handler behind it is not called. Throwing just once lets
// the second send show that both connections outlived the exception.
TEST(GamePacketSenderTest, AThrowingHandlerPassesItsExceptionAndTheNextSendWorks) {
    GamePacketSender sender;
    Recorder rec;
    bool thrown = false;
    sender.connect(23, [&](GameAction&) {
        if (!thrown) {
            thrown = true;
            throw std::runtime_error("boom");
        }
        rec.calls.push_back("t");
    });
    sender.connect(23, rec.named("after"));
    EXPECT_THROW(send(sender, 23), std::runtime_error);
    EXPECT_TRUE(rec.calls.empty());
    send(sender, 23);
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"t", "after"}));
    // the position of the failed send was popped: a disconnect is not
    // confused by a stale one
    Handle h = sender.connect(23, rec.named("x"));
    sender.disconnect(h);
    EXPECT_EQ(sender.connection_count(23), 2u);
}

TEST(GamePacketSenderTest, UnknownHandlesAndIdsAreHarmless) {
    GamePacketSender sender;
    sender.disconnect(Handle{});
    GamePacketSender other;
    Recorder rec;
    Handle foreign = other.connect(1, rec.named("o"));
    sender.disconnect(foreign);
    send(other, 1);
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"o"}));
    {
        tovik_test::CapturedChannel captured(tovik::unnamed_error_channel());
        // An id outside the accepted range gives an invalid handle and a logged error. Other tests
        // here connect to 43, so 44 is the first one refused.
        EXPECT_FALSE(sender.connect(44, rec.named("bad")).valid());
        EXPECT_FALSE(sender.connect(-1, rec.named("bad")).valid());
        EXPECT_NE(captured.text().find("EXPECT: "), std::string::npos);
    }
    send(sender, 44);
    send(sender, -3);
}

// The clients stand outside the block to outlive the sender. Two connects give a count of 3
// because attach makes a connection of its own, on 43, through which the client detaches while the
// sender is being destroyed.
TEST(GamePacketSenderTest, DestroyingTheSenderDetachesEveryClient) {
    GamePacketClient clients[3];
    int calls = 0;
    {
        GamePacketSender sender;
        for (GamePacketClient& client : clients) {
            client.attach(&sender);
            client.connect(9, [&](GameAction&) { ++calls; });
            client.connect(43, [&](GameAction&) { ++calls; });
            EXPECT_EQ(client.connection_count(), 3u);
        }
        send(sender, 9);
        EXPECT_EQ(calls, 3);
        calls = 0;
    }
    // each client's own 43 handler ran before its other 43 connection, which
    // it removed: no other handler of 43 ran
    EXPECT_EQ(calls, 0);
    for (const GamePacketClient& client : clients) {
        EXPECT_EQ(client.sender(), nullptr);
        EXPECT_EQ(client.connection_count(), 0u);
    }
}

TEST(GamePacketClientTest, DropsItsConnectionsOnDestructionAndLogsWithoutASender) {
    GamePacketSender sender;
    Recorder rec;
    {
        GamePacketClient client;
        client.attach(&sender);
        client.connect(16, rec.named("c"));
        sender.connect(16, rec.named("direct"));
        GameAction action(16);
        client.send(action);
        EXPECT_EQ(rec.calls, (std::vector<std::string>{"c", "direct"}));
    }
    rec.calls.clear();
    send(sender, 16);
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"direct"}));
    EXPECT_EQ(sender.connection_count(43), 0u);

    GamePacketClient detached;
    tovik_test::CapturedChannel captured(tovik::unnamed_error_channel());
    detached.connect(16, rec.named("never"));
    GameAction action(16);
    detached.send(action);
    EXPECT_EQ(captured.text(), "EXPECT: m_sender\nEXPECT: m_sender\n");
    detached.disconnect_all();  // nothing to do
}

// A query is an action whose payload a handler fills in. With nobody connected the pointer stays
// null, so whoever asks has to check it.
TEST(GamePacketClientTest, AnUnansweredSenderQueryLeavesThePayloadNull) {
    GamePacketSender sender;
    auto data = boost::make_shared<GameActionData_GamePacketSender>();
    send(sender, action_id::which_sender, data);
    EXPECT_EQ(data->game_packet_sender, nullptr);
    sender.connect(action_id::which_sender, [&](GameAction& action) {
        if (auto d = action.data<GameActionData_GamePacketSender>()) d->game_packet_sender = &sender;
    });
    send(sender, action_id::which_sender, data);
    EXPECT_EQ(data->game_packet_sender, &sender);
}

// A payload is returned when it has the asked type or derives from it, which is why the base type
// matches too; otherwise the result is null.
TEST(GameActionTest, DataOfAnotherKindCountsAsNoPayload) {
    GameAction action(9, boost::make_shared<GameActionData_Bool>(true));
    EXPECT_FALSE(action.data<GameActionTakeObj>());
    ASSERT_TRUE(action.data<GameActionData_Bool>());
    EXPECT_TRUE(action.data<GameActionData_Bool>()->value);
    EXPECT_TRUE(action.data<GameActionData>());
    GameAction copy = action;  // copies share the payload
    copy.data<GameActionData_Bool>()->value = false;
    EXPECT_FALSE(action.data<GameActionData_Bool>()->value);
    EXPECT_FALSE(GameAction(5).data<GameActionData>());
}

// These values are what a sender reads back when no handler touches the payload, so changing one
// changes the outcome of an unanswered action.
TEST(GameActionTest, PayloadDefaults) {
    EXPECT_TRUE(GameActionBeforeTakeObj({}, -1).allow);
    EXPECT_TRUE(GameActionData_TakeObjScorePrize(5).unclaimed);
    EXPECT_FALSE(GameActionDynObjUnlock(nullptr, {}).handled);
    const GameActionData_BadClick bad;
    EXPECT_TRUE(bad.counts && bad.reset_on_foul);
    EXPECT_TRUE(GameActionData_OnClick().pass_to_game);
    EXPECT_EQ(GameActionData_BonusGoodClicks().score_prize, 0);
    EXPECT_EQ(GameActionData_BonusWithoutTips().score_prize, 0);
}

}  // namespace
