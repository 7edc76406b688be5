#pragma once
// The object I/O end of a network session: messages are persistent objects
// that travel as an envelope (u32 class id, i32 addressee, then what the
// object's save writes; little-endian). A session end (MultiplayerClient,
// MultiplayerServer) implements the two sends over the network layer and
// feeds the incoming queue from its receive thread; the main thread calls
// poll, which rebuilds each queued message through the ObjectFactory and
// hands it to the handlers registered for its class id.
//
// Addressees: -1 the host only, 0 every player, otherwise one player id.
//
// Threads: the receive thread calls only enqueue_incoming (and the session
// end's enqueue_event); everything else runs on the main thread. The
// recursive mutex guards the registry and the queue for short, bounded
// spans; handlers run with it released.

#include "quellario/speeder/speederservices.h"
#include "vexlor/countedhandle.h"
#include "vexlor/persistentobject.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

// The host's player id: clients hear the host, and only the host, under it
// and send to it; the host's computer racers carry it too.
constexpr std::int32_t host_id = -1;

class BlobDataBlock;
class DataBlock;

// Told once a send was taken; the network timer waits for it before its next
// ping, the speeder drivers keep a completion flag. Not owned by the sender.
class IoCompletionHandler {
public:
    virtual void completed() = 0;

protected:
    ~IoCompletionHandler() = default;
};

// One registered handler. The registry owns it and deletes it through this
// interface. The object given to handle lives only for the call.
class IoObjectHandler {
public:
    virtual ~IoObjectHandler() = default;
    virtual void handle(std::int32_t sender, std::int32_t addressee, vlx::PersistentObject* object) = 0;
};

// Binds a target (not owned; it must outlive the registration) and one of its
// member functions; the member casts the object to its message class.
template <class T>
class obj_handler_proc : public IoObjectHandler {
public:
    using Member = void (T::*)(std::int32_t sender, std::int32_t addressee, vlx::PersistentObject* object);

    obj_handler_proc(T* target, Member member) : _target(target), _member(member) {}

    void handle(std::int32_t sender, std::int32_t addressee, vlx::PersistentObject* object) override
    {
        (_target->*_member)(sender, addressee, object);
    }

private:
    T* _target;
    Member _member;
};

// Names one registration: the handler's address and a serial that no other
// registration in the process ever gets. A default key matches nothing. A
// caller keeps the key from add_handler and asks has_handler with it, so a
// new handler that happens to reuse a deleted one's address is not taken for
// it. The key never dereferences the handler.
struct IoHandlerKey {
    const IoObjectHandler* handler = nullptr;
    std::uint64_t serial = 0;
};

// One message's envelope, ready for the network layer; owns its block.
class IoEnvelope {
public:
    const std::uint8_t* data() const;
    std::uint32_t size() const;
    DataBlock& block() const;

private:
    friend class IoInterface;
    vlx::CountedHandle<vlx::DataStore> _store;   // a BlobDataBlock
};

class IoInterface : public SpeederNetwork {
public:
    static constexpr std::uint32_t ENVELOPE_HEADER_SIZE = 8;
    // Memory one sender may hold in the queue until the next poll; more is
    // dropped (logged). A message costs its bytes, the sender id and
    // QUEUE_ENTRY_COST for the block and the queue entry.
    static constexpr std::uint64_t MAX_QUEUED_PER_SENDER = 256 * 1024;
    static constexpr std::uint64_t QUEUE_ENTRY_COST = 64;

    // Deletes every queued block undispatched, then every handler. The session
    // end has stopped its receive thread before.
    virtual ~IoInterface();

    // Wraps object in an envelope (build_envelope) and sends it; the caller
    // keeps object. completion may be null.
    virtual void send_object(std::int32_t addressee, const vlx::PersistentObject* object,
                             IoCompletionHandler* completion = nullptr) = 0;
    // Sends a block that already holds a complete envelope to the addressee in
    // its bytes 4 to 7; the caller keeps the block.
    virtual void send_block(DataBlock* block) = 0;
    // SpeederNetwork: the report as an MP_SpeederState to every player
    // through send_object, without a completion handler.
    void send_speeder_state(const SpeederStateReport& report) override;

    // Takes ownership of handler and adds it under class_id after those
    // already there. The same object must not be added twice.
    IoHandlerKey add_handler(std::uint32_t class_id, IoObjectHandler* handler);
    // Whether the registration named by key is still in place under class_id.
    bool has_handler(std::uint32_t class_id, const IoHandlerKey& key) const;
    // Deletes every handler and empties the registry. Called from a handler
    // during poll, the deletion waits until poll returns and nothing more is
    // dispatched to the removed handlers.
    void clear_handlers();

    // Receive thread: copies sender and payload (an envelope; the caller keeps
    // it) into a new incoming block at the end of the queue. An envelope under
    // 8 bytes, or one that would put the sender over MAX_QUEUED_PER_SENDER,
    // is dropped with a log line.
    void enqueue_incoming(DataBlock* payload, std::int32_t sender);

    // Main thread: dispatches everything queued before the call, in arrival
    // order; what arrives meanwhile waits for the next call. A message with no
    // handler under its class id is dropped unread. A payload its class can't
    // read exactly (short, bytes left over, a bad string or count) is dropped
    // with a log line and poll goes on. Throws std::runtime_error when a
    // class with handlers is not in the ObjectFactory; exceptions of handlers
    // pass through. Either way the rest of the batch is freed first.
    void poll();

    // Builds the envelope of object for addressee: class id, addressee and
    // the payload written by object.save through an archive "io archive".
    static IoEnvelope build_envelope(std::int32_t addressee, const vlx::PersistentObject& object);

    // Queued entries (messages and events) not yet handed to poll.
    std::size_t queued() const;

protected:
    IoInterface() = default;
    IoInterface(const IoInterface&) = delete;
    IoInterface& operator=(const IoInterface&) = delete;

    // Receive thread: queues a session event (say "player p greeted" or "player
    // p left") behind the messages already queued. poll hands it to
    // apply_event on the main thread in queue order; nothing from the wire
    // can produce one. Events are not counted against a sender's limit.
    void enqueue_event(std::int32_t kind, std::int32_t player);
    // Main thread, inside poll, mutex released. The default ignores events.
    virtual void apply_event(std::int32_t kind, std::int32_t player);

private:
    struct Registration {
        IoObjectHandler* handler;
        std::uint64_t serial;
    };
    // A queued message (block set) or session event (block null).
    struct Incoming {
        std::unique_ptr<BlobDataBlock> block;
        std::int32_t sender = 0;
        std::int32_t event_kind = 0;
        std::int32_t event_player = 0;
    };

    // Logs a dropped message; a flood writes a few lines and a count per poll.
    void note_drop(const char* why, std::int32_t sender, std::uint32_t class_id);

    void dispatch(Incoming& entry);
    void dispatch_message(std::unique_ptr<BlobDataBlock> block);
    void release_graveyard();

    std::multimap<std::uint32_t, Registration> _handlers;   // ordered as unsigned; insertion order per id
    mutable std::recursive_mutex _mutex;
    std::deque<Incoming> _incoming;
    std::unordered_map<std::int32_t, std::uint64_t> _queued_bytes;   // per sender, until poll takes them
    std::uint32_t _drops = 0;                                // since the last hand-over
    std::int32_t _dispatching = 0;                           // poll depth on the main thread
    std::vector<IoObjectHandler*> _graveyard;                // cleared during dispatch, deleted after
};
