/*
 * Checks IoInterface's receive path. Bytes arrive through enqueue_incoming as an envelope of a
 * 4-byte class id, a 4-byte addressee and the object's payload; poll later builds each object and
 * hands it to every handler registered for its class. TestIo stands in for the network end, while
 * Listener and CountedHandler record calls and deletions so the tests can check order, ownership
 * and dropping. poll works on the batch queued when it starts: messages added during dispatch wait
 * for the next poll, and an exception or clear_handlers ends the batch. The interface deletes the
 * handlers it was given on clear_handlers and when it is destroyed.
 */
#include "quellario/net/iointerface.h"

#include "quellario/net/datablock.h"
#include "quellario/net/networkmessages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// A class id that register_network_messages leaves unregistered, so poll cannot build an object
// for it.
constexpr std::uint32_t UNREGISTERED_CLASS = 0x0BADC1A5;

// A session end without a network: sends are kept, events are recorded.
class TestIo : public IoInterface {
public:
    // Serialises through build_envelope and keeps the bytes; the completion handler goes unused.
    void send_object(std::int32_t addressee, const vlx::PersistentObject* object, IoCompletionHandler*) override
    {
        IoEnvelope envelope = build_envelope(addressee, *object);
        sent.emplace_back(envelope.data(), envelope.data() + envelope.size());
    }
    void send_block(DataBlock* block) override { sent.emplace_back(block->data(), block->data() + block->size()); }

    using IoInterface::enqueue_event;
    // The using-declaration above makes the inherited enqueue_event callable from the tests.
    // apply_event runs inside poll when a queued event comes up, so the log shows the event's
    // place among the messages.
    void apply_event(std::int32_t kind, std::int32_t player) override
    {
        log.push_back("event " + std::to_string(kind) + " " + std::to_string(player));
    }

    std::vector<std::vector<std::uint8_t>> sent;
    std::vector<std::string> log;   // events and handler calls, in order
};

// Delivers an envelope as the receive thread does.
void deliver_bytes(IoInterface& io, std::int32_t sender, const std::vector<std::uint8_t>& envelope)
{
    // A read-only view over the bytes, handed over the way the receive thread does it, queued
    // under sender.
    FixedDataBlock view(static_cast<const void*>(envelope.data()), std::uint32_t(envelope.size()));
    io.enqueue_incoming(&view, sender);
}

void deliver(IoInterface& io, std::int32_t sender, std::int32_t addressee, const vlx::PersistentObject& object)
{
    IoEnvelope envelope = IoInterface::build_envelope(addressee, object);
    deliver_bytes(io, sender, std::vector<std::uint8_t>(envelope.data(), envelope.data() + envelope.size()));
}

// Lays out the header in host byte order, as build_envelope does (see
// SendBlockPassesAnEnvelopeOnUnchanged). It lets tests send classes and payloads that
// build_envelope would not produce.
std::vector<std::uint8_t> raw_envelope(std::uint32_t class_id, std::int32_t addressee, std::vector<std::uint8_t> payload)
{
    std::vector<std::uint8_t> bytes(8 + payload.size());
    std::memcpy(bytes.data(), &class_id, 4);
    std::memcpy(bytes.data() + 4, &addressee, 4);
    std::copy(payload.begin(), payload.end(), bytes.begin() + 8);
    return bytes;
}

// A handler target that writes each call into the interface's log and may
// run an action inside the call.
struct Listener {
    Listener(TestIo* io, std::string name) : io(io), name(std::move(name)) {}

    TestIo* io;
    std::string name;
    std::function<void()> action;
    std::vector<const vlx::PersistentObject*> objects;

    // dynamic_cast to a reference throws std::bad_cast when the object is of another class.
    void on_text(std::int32_t sender, std::int32_t addressee, vlx::PersistentObject* object)
    {
        auto& text = dynamic_cast<MP_TextMessage&>(*object);
        io->log.push_back(name + " " + text.text + " " + std::to_string(sender) + ">" + std::to_string(addressee));
        // The object addresses are kept so a test can compare what two handlers received.
        objects.push_back(object);
        if (action)
            action();
    }
    void on_ping(std::int32_t sender, std::int32_t, vlx::PersistentObject* object)
    {
        auto& ping = dynamic_cast<MP_Ping&>(*object);
        io->log.push_back(name + " ping " + std::to_string(ping.time) + " " + std::to_string(sender));
    }
};

// Counts its deletions, so the registry's ownership shows.
struct CountedHandler : IoObjectHandler {
    explicit CountedHandler(int& deleted) : deleted(deleted) {}
    // Counts into an int outside the object, since the object is gone once the count changes.
    ~CountedHandler() override { ++deleted; }
    void handle(std::int32_t, std::int32_t, vlx::PersistentObject*) override { ++calls; }
    int& deleted;
    int calls = 0;
};

class IoInterfaceTest : public ::testing::Test {
protected:
    // Registers the message classes that each test builds and delivers.
    void SetUp() override { register_network_messages(); }

    // Each call creates and registers a new handler object, even for the same listener, and
    // returns its key.
    IoHandlerKey listen_text(Listener& listener)
    {
        return io.add_handler(MP_TextMessage::CLASS_ID,
                              new obj_handler_proc<Listener>(&listener, &Listener::on_text));
    }

    // For handlers that io deletes when it goes: declared first, so it outlives io.
    int deleted_at_teardown = 0;
    TestIo io;
};

TEST_F(IoInterfaceTest, PollDispatchesInArrivalOrderToEachHandlerInRegistrationOrder)
{
    io.poll();   // nothing queued: nothing happens
    EXPECT_TRUE(io.log.empty());

    Listener first{&io, "first"};
    Listener second{&io, "second"};
    listen_text(first);
    listen_text(second);
    io.add_handler(MP_Ping::CLASS_ID, new obj_handler_proc<Listener>(&first, &Listener::on_ping));

    MP_Ping ping;
    ping.time = 77;
    deliver(io, 3, 0, MP_TextMessage("a"));
    deliver(io, 4, -1, ping);
    deliver(io, -1, 5, MP_TextMessage("b"));
    EXPECT_EQ(io.queued(), 3u);
    io.poll();

    // Dispatch goes message by message: both text handlers run for one message before the next
    // message starts, and the ping reaches only its own class's handler.
    const std::vector<std::string> expected = {"first a 3>0", "second a 3>0", "first ping 77 4", "first b -1>5",
                                               "second b -1>5"};
    EXPECT_EQ(io.log, expected);
    EXPECT_EQ(io.queued(), 0u);
    // Both handlers of one message see the same object.
    ASSERT_EQ(first.objects.size(), 2u);
    ASSERT_EQ(second.objects.size(), 2u);
    EXPECT_EQ(first.objects[0], second.objects[0]);
}

TEST_F(IoInterfaceTest, AMessageWithoutHandlersIsDroppedUnreadEvenWhenItsClassIsUnknown)
{
    Listener listener{&io, "text"};
    listen_text(listener);
    // No object can be built for this class, but with no handler for it poll skips it without
    // trying, so nothing throws.
    deliver_bytes(io, 2, raw_envelope(UNREGISTERED_CLASS, 0, {1, 2, 3}));
    MP_Ping ping;
    deliver(io, 2, 0, ping);   // registered class, nobody listening
    deliver(io, 2, 0, MP_TextMessage("after"));
    EXPECT_NO_THROW(io.poll());
    EXPECT_EQ(io.log, std::vector<std::string>{"text after 2>0"});
}

TEST_F(IoInterfaceTest, AnUnknownClassWithHandlersThrowsAndFreesTheRestOfTheBatchOnly)
{
    Listener listener{&io, "text"};
    listen_text(listener);
    int deleted = 0;
    io.add_handler(UNREGISTERED_CLASS, new CountedHandler(deleted));

    // The first message's handler queues one more: it arrives after the hand-over.
    bool queued_late = false;
    listener.action = [&] {
        if (!queued_late) {
            queued_late = true;
            deliver(io, 7, 0, MP_TextMessage("late"));
        }
    };
    // The queue holds a buildable message, then one whose class cannot be built but has a handler,
    // then one more.
    deliver(io, 1, 0, MP_TextMessage("early"));
    deliver_bytes(io, 1, raw_envelope(UNREGISTERED_CLASS, 0, {}));
    deliver(io, 1, 0, MP_TextMessage("dropped"));

    try {
        io.poll();
        FAIL() << "poll should throw";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(),
                     "IoInterface::poll - could not create persistent object.\nIs it registerd in the ObjectFactory?");
    }
    // poll threw at the second message. "dropped" was freed unhandled, while "late", queued during
    // the first dispatch, stays for the next poll.
    EXPECT_EQ(io.log, std::vector<std::string>{"text early 1>0"});
    EXPECT_EQ(io.queued(), 1u);
    io.poll();
    EXPECT_EQ(io.log, (std::vector<std::string>{"text early 1>0", "text late 7>0"}));
}

TEST_F(IoInterfaceTest, MessagesArrivingDuringPollWaitForTheNextPollInArrivalOrder)
{
    Listener listener{&io, "text"};
    listen_text(listener);
    int round = 0;
    // The first dispatch queues two more messages, which fall outside this poll's batch.
    listener.action = [&] {
        if (round++ == 0) {
            deliver(io, 8, 0, MP_TextMessage("second"));
            deliver(io, 9, 0, MP_TextMessage("third"));
        }
    };
    deliver(io, 1, 0, MP_TextMessage("first"));
    io.poll();
    EXPECT_EQ(io.log, std::vector<std::string>{"text first 1>0"});
    io.poll();
    EXPECT_EQ(io.log, (std::vector<std::string>{"text first 1>0", "text second 8>0", "text third 9>0"}));
}

TEST_F(IoInterfaceTest, AHandlerExceptionLeavesPollWithTheBatchFreedAndTheInterfaceUsable)
{
    Listener listener{&io, "text"};
    listen_text(listener);
    listener.action = [&] {
        // Only the first message throws, so "next" in the later poll gets through; "lost" was in
        // the batch that threw and is never handled.
        if (io.log.back() == "text boom 1>0")
            throw std::bad_cast();
    };
    deliver(io, 1, 0, MP_TextMessage("boom"));
    deliver(io, 1, 0, MP_TextMessage("lost"));
    EXPECT_THROW(io.poll(), std::bad_cast);
    deliver(io, 1, 0, MP_TextMessage("next"));
    io.poll();
    EXPECT_EQ(io.log, (std::vector<std::string>{"text boom 1>0", "text next 1>0"}));
}

TEST_F(IoInterfaceTest, ClearHandlersDeletesThemAndLaterMessagesAreDiscarded)
{
    int deleted = 0;
    auto* handler = new CountedHandler(deleted);
    io.add_handler(MP_TextMessage::CLASS_ID, handler);
    io.add_handler(MP_Ping::CLASS_ID, new CountedHandler(deleted));
    deliver(io, 1, 0, MP_TextMessage("x"));
    io.poll();
    // handler is read here, before clear_handlers deletes it.
    EXPECT_EQ(handler->calls, 1);

    io.clear_handlers();
    EXPECT_EQ(deleted, 2);
    deliver(io, 1, 0, MP_TextMessage("y"));
    io.poll();
    EXPECT_TRUE(io.log.empty());
}

TEST_F(IoInterfaceTest, ClearingFromInsideAHandlerStopsDispatchAndDeletesAfterPoll)
{
    Listener first{&io, "first"};
    Listener second{&io, "second"};
    listen_text(first);
    listen_text(second);
    int deleted = 0;
    io.add_handler(MP_TextMessage::CLASS_ID, new CountedHandler(deleted));
    // Clearing during dispatch skips the message's remaining handlers and the rest of the batch,
    // but the deletions wait until poll returns. Only the CountedHandler counts, hence 1 after
    // poll.
    first.action = [&] {
        io.clear_handlers();
        EXPECT_EQ(deleted, 0) << "the handlers in use outlive the dispatch";
    };
    deliver(io, 1, 0, MP_TextMessage("a"));
    deliver(io, 1, 0, MP_TextMessage("b"));
    io.poll();
    EXPECT_EQ(io.log, std::vector<std::string>{"first a 1>0"});
    EXPECT_EQ(deleted, 1);
}

TEST_F(IoInterfaceTest, HasHandlerNamesOneRegistrationNotAnAddress)
{
    Listener listener{&io, "text"};
    const IoHandlerKey first = listen_text(listener);
    EXPECT_TRUE(io.has_handler(MP_TextMessage::CLASS_ID, first));
    EXPECT_FALSE(io.has_handler(MP_Ping::CLASS_ID, first));
    // A default key matches no registration.
    EXPECT_FALSE(io.has_handler(MP_TextMessage::CLASS_ID, IoHandlerKey{}));

    // An equal handler (same target, same member) is another registration.
    const IoHandlerKey twin = listen_text(listener);
    EXPECT_NE(twin.serial, first.serial);
    EXPECT_TRUE(io.has_handler(MP_TextMessage::CLASS_ID, twin));

    io.clear_handlers();
    EXPECT_FALSE(io.has_handler(MP_TextMessage::CLASS_ID, first));

    // A new handler at the address of a deleted one is not taken for it.
    const IoHandlerKey renewed = listen_text(listener);
    // Pairs the live handler's address with the old serial. Both must match, so a key from before
    // a clear never finds a new handler at a reused address.
    const IoHandlerKey stale{renewed.handler, first.serial};
    EXPECT_FALSE(io.has_handler(MP_TextMessage::CLASS_ID, stale));
    EXPECT_TRUE(io.has_handler(MP_TextMessage::CLASS_ID, renewed));
}

TEST_F(IoInterfaceTest, RegisterUnlessRegisteredSurvivesAClearAndAReusedAddress)
{
    Listener listener{&io, "text"};
    IoHandlerKey key;
    // Registers only when the stored key no longer names a live text registration.
    auto ensure = [&] {
        if (!io.has_handler(MP_TextMessage::CLASS_ID, key))
            key = listen_text(listener);
    };
    for (int frame = 0; frame < 5; ++frame) {
        ensure();
        deliver(io, 1, 0, MP_TextMessage(std::to_string(frame)));
        io.poll();
        // Clearing after frame 2's poll makes frame 3's ensure register again, so each of the five
        // frames logs once.
        if (frame == 2) {
            io.clear_handlers();
            // Someone else registers; the allocator may well hand out the old address.
            io.add_handler(MP_Ping::CLASS_ID, new CountedHandler(deleted_at_teardown));
        }
    }
    EXPECT_EQ(io.log.size(), 5u) << "every frame's message handled exactly once";
}

TEST_F(IoInterfaceTest, ShortEnvelopesAreDroppedOnArrival)
{
    // Anything shorter than the 8-byte header is dropped on arrival, and so is a null block; a
    // bare header with an empty payload is enough to queue.
    for (std::uint32_t size = 0; size < 8; ++size) {
        std::vector<std::uint8_t> bytes(size, 0);
        deliver_bytes(io, 1, bytes);
    }
    io.enqueue_incoming(nullptr, 1);
    EXPECT_EQ(io.queued(), 0u);
    deliver_bytes(io, 1, raw_envelope(MP_PlayerReady::CLASS_ID, 0, {}));
    EXPECT_EQ(io.queued(), 1u);
}

TEST_F(IoInterfaceTest, EachSenderMayQueueAtMostItsShareUntilThePoll)
{
    MP_ClientMessage large;
    std::vector<std::uint8_t> data(1000, 1);
    large.set_data(data.data(), std::int32_t(data.size()));
    // The smallest envelope too: a flood of those must not cost a buffer step each.
    const MP_PlayerReady ready;
    const vlx::PersistentObject* messages[] = {&large, &ready};

    for (const vlx::PersistentObject* message : messages) {
        TestIo fresh;
        // deleted is declared before fresh, so it outlives the handler that fresh deletes at the
        // end of each pass.
        int deleted = 0;
        auto* handler = new CountedHandler(deleted);
        fresh.add_handler(message->class_id(), handler);
        IoEnvelope envelope = IoInterface::build_envelope(-1, *message);
        std::vector<std::uint8_t> bytes(envelope.data(), envelope.data() + envelope.size());

        // Each queued message is charged its envelope bytes plus 4 plus QUEUE_ENTRY_COST against
        // MAX_QUEUED_PER_SENDER. Integer division gives how many fit, and all 50 extra deliveries
        // must be refused.
        const std::size_t per_message = bytes.size() + 4 + IoInterface::QUEUE_ENTRY_COST;
        const std::size_t fit = IoInterface::MAX_QUEUED_PER_SENDER / per_message;
        for (std::size_t i = 0; i < fit + 50; ++i)
            deliver_bytes(fresh, 2, bytes);
        EXPECT_EQ(fresh.queued(), fit) << bytes.size();
        deliver_bytes(fresh, 3, bytes);   // another sender is not held back
        EXPECT_EQ(fresh.queued(), fit + 1) << bytes.size();

        fresh.poll();
        EXPECT_EQ(handler->calls, int(fit + 1)) << bytes.size();
        // The share is per sender and poll frees it, so sender 2 can queue again.
        deliver_bytes(fresh, 2, bytes);   // the poll gave the share back
        EXPECT_EQ(fresh.queued(), 1u) << bytes.size();
    }
}

TEST_F(IoInterfaceTest, SessionEventsKeepTheirPlaceAmongMessages)
{
    Listener listener{&io, "text"};
    listen_text(listener);
    deliver(io, 4, 0, MP_TextMessage("hello"));
    // The events go into the same queue as the messages, so poll applies each one between the
    // messages around it.
    io.enqueue_event(1, 4);
    deliver(io, 4, 0, MP_TextMessage("bye"));
    io.enqueue_event(2, 4);
    io.poll();
    const std::vector<std::string> expected = {"text hello 4>0", "event 1 4", "text bye 4>0", "event 2 4"};
    EXPECT_EQ(io.log, expected);
}

TEST_F(IoInterfaceTest, DestroyingAnInterfaceFreesQueuedBlocksUndispatchedAndItsHandlers)
{
    int deleted = 0;
    CountedHandler* handler = nullptr;
    {
        TestIo local;
        handler = new CountedHandler(deleted);
        local.add_handler(MP_TextMessage::CLASS_ID, handler);
        // Queued but never polled: destruction frees the block without calling the handler and
        // deletes the handler once.
        deliver(local, 1, 0, MP_TextMessage("never"));
        EXPECT_EQ(handler->calls, 0);
    }
    EXPECT_EQ(deleted, 1);
}

TEST_F(IoInterfaceTest, SendBlockPassesAnEnvelopeOnUnchanged)
{
    IoEnvelope envelope = IoInterface::build_envelope(6, MP_TextMessage("hi"));
    io.send_block(&envelope.block());
    ASSERT_EQ(io.sent.size(), 1u);
    // "hi" is sent with its terminating zero, a 3-byte payload after the 8-byte header.
    EXPECT_EQ(io.sent[0], raw_envelope(MP_TextMessage::CLASS_ID, 6, {'h', 'i', 0}));
}

TEST_F(IoInterfaceTest, MessagesQueuedByAReceiveThreadArriveOnceAndInOrder)
{
    std::vector<std::int32_t> times;
    struct Pings {
        std::vector<std::int32_t>* times;
        void on_ping(std::int32_t, std::int32_t, vlx::PersistentObject* object)
        {
            times->push_back(dynamic_cast<MP_Ping&>(*object).time);
        }
    } pings{&times};
    io.add_handler(MP_Ping::CLASS_ID, new obj_handler_proc<Pings>(&pings, &Pings::on_ping));

    constexpr std::int32_t count = 2000;
    // The receiver thread enqueues while this thread polls, so the queue is used from two threads
    // at once. The yields let the poller run between bursts.
    std::thread receiver([this] {
        for (std::int32_t i = 0; i < count; ++i) {
            MP_Ping ping;
            ping.time = i;
            deliver(io, 5, 0, ping);
            if (i % 100 == 0)
                std::this_thread::yield();
        }
    });
    // The deadline ends the loop if messages stop coming. The poll after join picks up whatever
    // arrived after the loop's last poll.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (times.size() < std::size_t(count) && std::chrono::steady_clock::now() < deadline) {
        io.poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    receiver.join();
    io.poll();
    ASSERT_EQ(times.size(), std::size_t(count));
    // Each ping's time is its send index, so the list must run 0, 1, 2 and on, with no gap or
    // repeat.
    for (std::int32_t i = 0; i < count; ++i)
        ASSERT_EQ(times[std::size_t(i)], i);
}

}  // namespace
