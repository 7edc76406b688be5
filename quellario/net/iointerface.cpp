/*
 * Carries objects between the network thread and the thread that polls. build_envelope serialises
 * an object behind an 8-byte header of class id and addressee. The receive side copies each
 * incoming envelope behind its sender id into a queue under _mutex, with a byte budget per sender.
 * poll takes the whole queue at once, builds each object through the ObjectFactory and hands it to
 * every handler registered for its class id. Handlers removed during a poll wait in a graveyard
 * until dispatch ends.
 */
#include "quellario/net/iointerface.h"

#include "quellario/net/datablock.h"
#include "quellario/net/networkmessages.h"
#include "vexlor/debugstream.h"
#include "vexlor/objectfactory.h"

#include <atomic>
#include <cstring>
#include <stdexcept>

namespace {

// Incoming block layout: sender, then the envelope (class id, addressee, payload).
constexpr std::uint32_t INCOMING_HEADER_SIZE = 12;

// Serials of handler registrations, unique in the process; 0 is never given.
std::atomic<std::uint64_t> next_serial{1};

// Drops logged one by one between two hand-overs; the rest are counted.
constexpr std::uint32_t DROP_LINES_PER_POLL = 8;

std::int32_t read_i32(const std::uint8_t* bytes)
{
    std::int32_t value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

}  // namespace

// ---------------------------------------------------------------------------
// IoEnvelope

const std::uint8_t* IoEnvelope::data() const { return block().data(); }
std::uint32_t IoEnvelope::size() const { return block().size(); }
DataBlock& IoEnvelope::block() const { return static_cast<DataBlock&>(*_store); }

IoEnvelope IoInterface::build_envelope(std::int32_t addressee, const vlx::PersistentObject& object)
{
    IoEnvelope envelope;
    envelope._store = vlx::CountedHandle<vlx::DataStore>(new BlobDataBlock());
    // The header is written first so that the archive below starts writing the object at
    // ENVELOPE_HEADER_SIZE, right behind it.
    const std::uint32_t header[2] = {object.class_id(), static_cast<std::uint32_t>(addressee)};
    envelope._store->write(0, header, sizeof header);
    vlx::Archive archive("io archive", envelope._store, ENVELOPE_HEADER_SIZE, 0, true);
    vlx::ReferenceMap map;
    object.save(archive, map);
    return envelope;
}

// ---------------------------------------------------------------------------
// Handlers

IoInterface::~IoInterface()
{
    // Queued blocks go first; then every registered handler is deleted, and last those already
    // parked by clear_handlers.
    _incoming.clear();
    for (auto& entry : _handlers)
        delete entry.second.handler;
    release_graveyard();
}

IoHandlerKey IoInterface::add_handler(std::uint32_t class_id, IoObjectHandler* handler)
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    // The serial tells apart a new handler that reuses the address of a deleted one, so a stale
    // key never matches.
    const Registration registration{handler, next_serial.fetch_add(1)};
    _handlers.emplace(class_id, registration);
    return {registration.handler, registration.serial};
}

bool IoInterface::has_handler(std::uint32_t class_id, const IoHandlerKey& key) const
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    auto range = _handlers.equal_range(class_id);
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second.handler == key.handler && it->second.serial == key.serial)
            return true;
    }
    return false;
}

void IoInterface::clear_handlers()
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    for (auto& entry : _handlers)
        _graveyard.push_back(entry.second.handler);
    _handlers.clear();
    if (_dispatching == 0)
        release_graveyard();
}

void IoInterface::release_graveyard()
{
    std::vector<IoObjectHandler*> handlers;
    handlers.swap(_graveyard);
    for (IoObjectHandler* handler : handlers)
        delete handler;
}

// ---------------------------------------------------------------------------
// Queue

void IoInterface::enqueue_incoming(DataBlock* payload, std::int32_t sender)
{
    const std::uint32_t size = payload ? payload->size() : 0;
    if (size < ENVELOPE_HEADER_SIZE) {
        note_drop("envelope shorter than 8 bytes", sender, 0);
        return;
    }
    std::uint32_t class_id = 0;
    std::memcpy(&class_id, payload->data(), sizeof class_id);
    // Example: a 100-byte envelope costs 104 plus QUEUE_ENTRY_COST. This first test turns away a
    // message that could never fit, before any copy is made.
    const std::uint64_t cost = std::uint64_t(size) + sizeof sender + QUEUE_ENTRY_COST;
    if (cost > MAX_QUEUED_PER_SENDER) {
        note_drop("envelope too large", sender, class_id);
        return;
    }
    // Built before the lock, so the receive thread holds it only to append.
    // Sized exactly: a flood of small messages must not cost a 4 KiB step each.
    auto block = std::make_unique<BlobDataBlock>();
    // The stored block is 4 bytes longer than the envelope: the sender id at offset 0, the
    // envelope from offset 4.
    block->reserve_exact(std::uint32_t(size + sizeof sender));
    block->write(0, &sender, sizeof sender);
    block->write(sizeof sender, payload->data(), std::int32_t(size));
    Incoming entry;
    entry.block = std::move(block);
    entry.sender = sender;

    std::lock_guard<std::recursive_mutex> lock(_mutex);
    std::uint64_t& queued = _queued_bytes[sender];
    if (queued + cost > MAX_QUEUED_PER_SENDER) {
        note_drop("sender's queue full", sender, class_id);
        return;
    }
    queued += cost;
    _incoming.push_back(std::move(entry));
}

void IoInterface::enqueue_event(std::int32_t kind, std::int32_t player)
{
    Incoming entry;
    entry.event_kind = kind;
    entry.event_player = player;
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    _incoming.push_back(std::move(entry));
}

void IoInterface::apply_event(std::int32_t, std::int32_t) {}

std::size_t IoInterface::queued() const
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    return _incoming.size();
}

// ---------------------------------------------------------------------------
// Dispatch

void IoInterface::note_drop(const char* why, std::int32_t sender, std::uint32_t class_id)
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    // Example: eleven drops before a poll log eight lines here, and the poll then logs that 3 more
    // were dropped.
    if (++_drops > DROP_LINES_PER_POLL)
        return;
    vlx::ScopedLogChannel channel("Quellarios:net", vlx::LOG_LEVEL_WARNING);
    vlx::log_stream << "IoInterface: dropped a message from player " << sender << " (class 0x" << std::hex
                    << class_id << std::dec << "): " << why << std::endl;
}

void IoInterface::poll()
{
    std::deque<Incoming> batch;
    {
        std::lock_guard<std::recursive_mutex> lock(_mutex);
        // The whole queue is taken in one swap, so the receive thread can go on enqueuing while
        // this batch is dispatched.
        batch.swap(_incoming);
        // What poll has taken no longer counts against its sender.
        _queued_bytes.clear();
        if (_drops > DROP_LINES_PER_POLL) {
            vlx::ScopedLogChannel channel("Quellarios:net", vlx::LOG_LEVEL_WARNING);
            vlx::log_stream << "IoInterface: " << (_drops - DROP_LINES_PER_POLL) << " more messages dropped"
                            << std::endl;
        }
        _drops = 0;
        // A counter, so the graveyard is released only when every running poll has ended;
        // DispatchScope lowers it even when a dispatch throws.
        ++_dispatching;
    }
    struct DispatchScope {
        IoInterface& io;
        ~DispatchScope()
        {
            std::lock_guard<std::recursive_mutex> lock(io._mutex);
            if (--io._dispatching == 0)
                io.release_graveyard();
        }
    } scope{*this};

    // An exception leaves with the batch's remaining blocks freed by batch.
    while (!batch.empty()) {
        // Taken off the batch before dispatching, so an entry is never dispatched twice and an
        // exception frees only what is still queued.
        Incoming entry = std::move(batch.front());
        batch.pop_front();
        dispatch(entry);
    }
}

void IoInterface::dispatch(Incoming& entry)
{
    if (!entry.block) {
        apply_event(entry.event_kind, entry.event_player);
        return;
    }
    dispatch_message(std::move(entry.block));
}

void IoInterface::dispatch_message(std::unique_ptr<BlobDataBlock> block)
{
    const std::uint8_t* bytes = block->data();
    // The offsets follow enqueue_incoming: sender at 0, then the envelope's class id at 4 and
    // addressee at 8.
    const std::int32_t sender = read_i32(bytes);
    const std::uint32_t class_id = static_cast<std::uint32_t>(read_i32(bytes + 4));
    const std::int32_t addressee = read_i32(bytes + 8);

    // The handlers as registered now; one removed by an earlier handler of
    // this message is skipped below.
    std::vector<Registration> handlers;
    {
        std::lock_guard<std::recursive_mutex> lock(_mutex);
        auto range = _handlers.equal_range(class_id);
        for (auto it = range.first; it != range.second; ++it)
            handlers.push_back(it->second);
    }
    if (handlers.empty())
        return;

    std::unique_ptr<vlx::PersistentObject> object(vlx::ObjectFactory::instance().create(class_id));
    if (!object) {
        // Unlike the other failures, this one is thrown and leaves poll together with the rest of
        // its batch.
        throw std::runtime_error(
            "IoInterface::poll - could not create persistent object.\nIs it registerd in the ObjectFactory?");
    }

    // Never negative: enqueue_incoming queues only envelopes of 8 bytes or more, so every block
    // holds at least 12.
    const std::uint32_t payload_size = block->size() - INCOMING_HEADER_SIZE;
    try {
        // Bounded to the payload: a short one fails the read, extra bytes are left over.
        vlx::Archive archive("io_archive", block.release(), INCOMING_HEADER_SIZE, payload_size, false);
        vlx::ReferenceMap map;
        object->load(archive, map);
        // A payload longer than what the object reads is dropped too, not delivered.
        if (archive.remaining() != 0) {
            note_drop("bytes left over after the payload", sender, class_id);
            return;
        }
    } catch (const std::runtime_error& error) {
        note_drop(error.what(), sender, class_id);
        return;
    }

    for (const Registration& registration : handlers) {
        if (!has_handler(class_id, {registration.handler, registration.serial}))
            continue;
        // The object is deleted when this method returns, so a handler copies what it keeps.
        registration.handler->handle(sender, addressee, object.get());
    }
}

void IoInterface::send_speeder_state(const SpeederStateReport& report)
{
    MP_SpeederState message;
    // Assigns through the base reference, so only the report's part of the message is filled; the
    // rest keeps what its constructor set.
    static_cast<SpeederStateReport&>(message) = report;
    send_object(0, &message);
}
