// Feeds arbitrary bytes to the handlers of a network race. The first byte
// picks the way in: a client's message to the host's race, the host's
// message to a client's race, a speeder state to the host's relay, or a
// speeder state to a remote racer's driver, which then shows a few frames.
// The next four bytes are the sender, the rest the message's fields (kind
// and data, or the state's words as they stand). Dropping a message is the
// expected answer; a crash, a sanitizer finding, a racer finished twice, a
// count of racing humans below zero or a shown position that is not finite
// is a finding.
#include "../tests/quellario/race/netracepeers.h"
#include "../tests/quellario/race/racenetworksupport.h"
#include "../tests/quellario/race/scriptedfrontend.h"
#include "../tests/quellario/speeder/speederrig.h"
#include "fuzzsetup.h"
#include "quellario/base/soundclip.h"
#include "quellario/context/context.h"
#include "quellario/drivers/networkspeedercontroller.h"
#include "quellario/race/race.h"
#include "quellario/track/track.h"
#include "support/privatehome.h"
#include "tools/mkdata/sampledata.h"
#include "vexlor/engine.h"
#include "vexlor/engineclasses.h"
#include "vexlor/recordingdevice.h"
#include "vexlor/recordingsounddevice.h"
#include "vexlor/renderingenvironment.h"
#include "vexlor/soundparser.h"
#include "vexlor/timer.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

std::int64_t counter = 0;   // microseconds on the engine timer

int read_counter(std::int64_t* value)
{
    *value = counter;
    return 1;
}

// The sample data, the engine, a context and a track, and both session ends
// with their racer lists; built once.
struct Rig {
    Rig()
    {
        const std::string& data_dir = test::start_private_home("fuzz-racepayloads");
        build_sample_data(data_dir);
        vlx::set_counter_source(read_counter);
        timer = new vlx::Timer;
        engine = new vlx::Engine("render_methods.txt");
        vlx::register_engine_classes();
        vlx::register_sound_parsers();
        environment = new vlx::RenderingEnvironment;
        device = new test::RecordingRenderDevice;
        SoundClip::set_sound_device(&sounds);
        context = new Context;
        context->_render_device = device;
        context->set_sound_device(&sounds);
        track = new Track(context->_track_names.at(0), nullptr);
        layer = new test::NetLayerScope;
        server = new test::RecordingServer;
        client = new test::RecordingClient;
    }

    void fill_sessions()
    {
        for (bool host : {true, false}) {
            GameSession& session = host ? server->session() : client->session();
            session.clear();
            for (const SessionPlayer& r : test::net_session_records(host))
                session.add_player(r);
        }
        server->sent.clear();
        client->sent.clear();
    }

    vlx::Timer* timer = nullptr;
    vlx::Engine* engine = nullptr;
    vlx::RenderingEnvironment* environment = nullptr;
    test::RecordingRenderDevice* device = nullptr;
    test::RecordingSoundDevice sounds;
    Context* context = nullptr;
    Track* track = nullptr;
    test::NetLayerScope* layer = nullptr;
    test::RecordingServer* server = nullptr;
    test::RecordingClient* client = nullptr;
    test::ScriptedFrontEnd front_end;
    SpeederParameters block = test::new_pilot_parameters();
};

Rig* rig = nullptr;

// One race start on one end: the local player and a racer per other record.
struct OneRace {
    OneRace(bool host)
    {
        RaceSetup setup;
        setup.mode = host ? RaceSetup::network_host : RaceSetup::network_client;
        setup.laps = 2;
        IoInterface* io = host ? static_cast<IoInterface*>(rig->server) : rig->client;
        race = std::make_unique<Race>(setup, *rig->track, rig->front_end, io, nullptr);
        field.seat(*race, test::net_session_records(host), host, rig->block);
        if (!host) {
            remote_model = std::make_unique<test::FakeModel>(rig->block);
            remote = std::make_unique<NetworkSpeederController>(*race, *remote_model, "REMOTE", nullptr);
            remote->_player_id = 2;
        }
        reset();
    }
    // Every racer back in the race, before each input.
    void reset()
    {
        for (auto& r : field.racers) {
            r->_retired = 0;
            r->_destroyed = 0;
            r->_race_state = SpeederController::racing;
            r->_messages.clear();
            r->finishes = 0;
        }
        race->_humans_racing = 4;
        race->_pending_end = 0;
        race->_pending_end_frames = 0;
    }
    // No racer finished twice, and the count of racing humans never fell below zero.
    void check() const
    {
        for (const auto& r : field.racers)
            if (r->finishes > 1)
                std::abort();
        if (race->_humans_racing < 0)
            std::abort();
    }

    std::unique_ptr<Race> race;
    test::NetRaceField field;
    std::unique_ptr<test::FakeModel> remote_model;
    std::unique_ptr<NetworkSpeederController> remote;   // a client's view of player 2
};

// Building a race loads its display: the two races live for a while, and
// what a racer's first report fixes is forgotten with them.
constexpr long inputs_per_race = 200;
long inputs = 0;
std::unique_ptr<OneRace> host_race;
std::unique_ptr<OneRace> client_race;

// Reads the input front to back; past its end, zeros.
class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : _data(data), _size(size) {}
    std::uint32_t word()
    {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value |= std::uint32_t(byte()) << (8 * i);
        return value;
    }
    std::uint8_t byte() { return _at < _size ? _data[_at++] : 0; }
    float number()
    {
        const std::uint32_t bits = word();
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    std::vector<std::uint8_t> rest() const
    {
        return std::vector<std::uint8_t>(_data + std::min(_at, _size), _data + _size);
    }

private:
    const std::uint8_t* _data;
    std::size_t _size;
    std::size_t _at = 0;
};

void read_block(Bytes& in, SpeederNetState& block)
{
    block.reserved = in.word();
    block.events = in.word();
    for (float& v : block.position)
        v = in.number();
    for (float& v : block.orientation)
        v = in.number();
    for (float& v : block.velocity)
        v = in.number();
    block.turn_count = static_cast<std::int32_t>(in.word());
    block.curve_parameter = in.number();
}

MP_SpeederState read_state(Bytes& in)
{
    MP_SpeederState state;
    state.has_previous = in.byte();
    read_block(in, state.previous);
    read_block(in, state.current);
    state.player_id = static_cast<std::int32_t>(in.word());
    state.ai_index = static_cast<std::int32_t>(in.word());
    state.time_step = in.number();
    state.time_stamp = in.number();
    return state;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::use_plain_scheduler(argc, argv);
    rig = new Rig;   // for the whole run
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    rig->fill_sessions();
    if (inputs++ % inputs_per_race == 0) {
        host_race.reset();
        client_race.reset();
        host_race = std::make_unique<OneRace>(true);
        client_race = std::make_unique<OneRace>(false);
    }
    OneRace& host = *host_race;
    OneRace& client = *client_race;
    host.reset();
    client.reset();
    Bytes in(data, size);
    const int way = in.byte() % 4;
    const auto sender = static_cast<std::int32_t>(in.word());
    switch (way) {
    case 0: {
        MP_ClientMessage message;
        message.kind = static_cast<std::int32_t>(in.word());
        const std::vector<std::uint8_t> payload = in.rest();
        message.set_data(payload.data(), static_cast<std::int32_t>(payload.size()));
        host.race->on_client_message(sender, -1, &message);
        host.race->on_client_message(sender, -1, &message);   // a repeat counts for nothing
        host.check();
        break;
    }
    case 1: {
        MP_ServerMessage message;
        message.kind = static_cast<std::int32_t>(in.word());
        const std::vector<std::uint8_t> payload = in.rest();
        message.set_data(payload.data(), static_cast<std::int32_t>(payload.size()));
        client.race->on_server_message(sender, 0, &message);
        client.race->on_server_message(sender, 0, &message);
        client.check();
        break;
    }
    case 2: {
        MP_SpeederState state = read_state(in);
        counter += 1000000;   // a second later: every sender's budget is full again
        rig->timer->update();
        for (int i = 0; i < 8; ++i)
            host.race->on_speeder_state(sender, -1, &state);
        // At most a burst of relays, to the other clients only.
        if (rig->server->sent.size() > std::size_t(Race::relay_burst) * 2)
            std::abort();
        for (const test::SentMessage& m : rig->server->sent)
            if (m.addressee == sender || m.addressee == -1)
                std::abort();
        break;
    }
    default: {
        NetworkSpeederController& remote = *client.remote;
        MP_SpeederState state = read_state(in);
        vlx::FrameTime frame;
        frame.delta = 1.0 / 60.0;
        for (int i = 0; i < 4; ++i) {
            remote.on_speeder_state(sender, 0, &state);
            frame.time = 15.0 + i * 0.01;
            remote.update(frame);
            const vlx::Vector3& p = remote._state.position;
            if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
                std::abort();
            for (float m : remote._state.orientation.m)
                if (!std::isfinite(m))
                    std::abort();
            state.has_previous = 0;
        }
        break;
    }
    }
    return 0;
}
