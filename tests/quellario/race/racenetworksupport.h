#pragma once
// The field of a network race as the race's own tests and its payload fuzz
// target build it: the sessions of the host and of a client as the lobby
// leaves them, and racers on a real race that count their finishes, seated
// as play_race seats them (the local player first, then one per other
// record).

#include "../speeder/speederrig.h"
#include "quellario/net/gamesession.h"
#include "quellario/race/race.h"
#include "quellario/speeder/speedercontroller.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace test {

// A racer that counts its finishes. A remote one (kind network) reports its
// finish to the race as the network driver does, and so does the local
// player (kind player); a computer racer does not.
class NetRacer : public SpeederController {
public:
    NetRacer(Race& race, FakeModel& model, int kind, std::int32_t player_id, std::int32_t ai_index)
        : SpeederController(race, model, "RACER", nullptr), k(kind)
    {
        _player_id = player_id;
        _ai_index = ai_index;
        _race_state = racing;
    }
    int kind() const override { return k; }
    void finish() override
    {
        ++finishes;
        _retired = 1;
        if (k != computer)
            _race.report_speeder_event(*this);
    }

    int k;
    int finishes = 0;
};

// A racer's record as the lobby leaves it: seated, named after its id.
inline SessionPlayer net_record(std::int32_t player_id, std::int32_t ai_index, bool ai)
{
    SessionPlayer r;
    r.player_id = player_id;
    r.ai_index = ai_index;
    r.ai_flag = ai;
    r.accepted = true;
    r.pilot_name = "P" + std::to_string(player_id);
    return r;
}

// The host (-1) with a computer racer (-1, 1) and three clients 1, 2, 3; or
// a client's view of that session: the host, its computer racer and the
// clients 2 and 3 (its own record is not in its list). Every record is
// ready, as when the race has started.
inline std::vector<SessionPlayer> net_session_records(bool host)
{
    std::vector<SessionPlayer> records =
        host ? std::vector<SessionPlayer>{net_record(-1, 0, false), net_record(-1, 1, true), net_record(1, 0, false),
                                          net_record(2, 0, false), net_record(3, 0, false)}
             : std::vector<SessionPlayer>{net_record(-1, 0, false), net_record(-1, 1, true), net_record(2, 0, false),
                                          net_record(3, 0, false)};
    for (SessionPlayer& record : records)
        record.ready_flag = true;
    return records;
}

// The racers of one race and their models; they must go before the race.
struct NetRaceField {
    // The local player (the host's id on the host, 0 on a client), then a
    // computer or network racer per other record.
    void seat(Race& race, const std::vector<SessionPlayer>& records, bool host, const SpeederParameters& block)
    {
        add(race, SpeederController::player, host ? -1 : 0, 0, block);
        for (const SessionPlayer& r : records)
            if (!(host && r.player_id == -1 && r.ai_index == 0))
                add(race, r.ai_flag ? SpeederController::computer : SpeederController::network, r.player_id,
                    r.ai_index, block);
    }

    NetRacer& add(Race& race, int kind, std::int32_t player_id, std::int32_t ai_index, const SpeederParameters& block)
    {
        models.push_back(std::make_unique<FakeModel>(block));
        racers.push_back(std::make_unique<NetRacer>(race, *models.back(), kind, player_id, ai_index));
        race._controllers.push_back(racers.back().get());
        return *racers.back();
    }

    void clear()
    {
        racers.clear();
        models.clear();
    }

    std::vector<std::unique_ptr<FakeModel>> models;
    std::vector<std::unique_ptr<NetRacer>> racers;
};

}  // namespace test
