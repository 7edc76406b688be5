/*
 * Keeps the layer's process-wide state: its flags and parameters, the options, and a table of live
 * games plus a list of disposed games whose I/O threads are still running. Disposing removes a
 * game from the handle table at once, so later lookups fail, and parks its shared pointer in the
 * ending list. Each add and dispose then joins and drops the entries whose threads have finished,
 * so those joins never block. end_all_games disposes of every live game and joins them all,
 * waiting on any thread still flushing.
 */
#include "netsprocket/netlayerstate.h"

#include "netsprocket/handletable.h"

#include <algorithm>
#include <vector>

namespace nsp_internal {

namespace {

// Unread input a game may hold when NSpInitialize named no buffer size.
constexpr std::size_t kDefaultInputBudget = 1024 * 1024;

// ending_mutex is taken only around the ending list; the games table is used here without it.
struct GameTable {
    HandleTable<NetGame> games;
    std::mutex ending_mutex;
    std::vector<std::shared_ptr<NetGame>> ending;  // disposed, thread still flushing
};

GameTable& game_table()
{
    static GameTable table;
    return table;
}

// Joins and frees the ended games; the caller holds ending_mutex.
void reap_ended(GameTable& table)
{
    auto& ending = table.ending;
    for (auto it = ending.begin(); it != ending.end();) {
        // finished() is checked first so that join never waits on a thread that is still flushing;
        // erase returns the next entry, which is why only the other branch advances the iterator.
        if ((*it)->finished()) {
            (*it)->join();
            it = ending.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace

NetLayerState& net_layer_state()
{
    static NetLayerState state;
    return state;
}

std::mutex& net_layer_mutex()
{
    static std::mutex mutex;
    return mutex;
}

netlayer::Options& net_layer_options()
{
    static netlayer::Options options;
    return options;
}

bool game_settings(GameSettings& settings)
{
    std::lock_guard<std::mutex> lock(net_layer_mutex());
    const NetLayerState& state = net_layer_state();
    if (!state.openplay_running || !state.netsprocket)
        return false;
    settings.options = net_layer_options();
    settings.game_id = state.netsprocket->gameID;
    // A bufferSize of 0 gives the default budget of 1024 * 1024 = 1048576 bytes.
    settings.input_budget = state.netsprocket->bufferSize ? state.netsprocket->bufferSize : kDefaultInputBudget;
    return true;
}

NSpGameReference add_game(std::shared_ptr<NetGame> game)
{
    GameTable& table = game_table();
    {
        std::lock_guard<std::mutex> lock(table.ending_mutex);
        reap_ended(table);
    }
    return to_handle<NSpGameReference>(table.games.add(std::move(game)));
}

std::shared_ptr<NetGame> find_game(NSpGameReference game)
{
    return game_table().games.find(from_handle(game));
}

bool dispose_game(NSpGameReference reference)
{
    GameTable& table = game_table();
    // Removing first makes the handle stale before the disposal starts; a caller that already
    // holds a copy from find_game keeps the game alive until it lets go.
    std::shared_ptr<NetGame> game = table.games.remove(from_handle(reference));
    if (!game)
        return false;
    game->dispose();
    std::lock_guard<std::mutex> lock(table.ending_mutex);
    table.ending.push_back(std::move(game));
    reap_ended(table);
    return true;
}

void end_all_games()
{
    GameTable& table = game_table();
    std::vector<std::shared_ptr<NetGame>> games = table.games.remove_all();
    for (const auto& game : games)
        game->dispose();
    {
        std::lock_guard<std::mutex> lock(table.ending_mutex);
        // The games disposed just now join the parked ones, and the loop below blocks on each
        // until its thread has ended.
        games.insert(games.end(), table.ending.begin(), table.ending.end());
        table.ending.clear();
    }
    for (const auto& game : games)
        game->join();
}

}  // namespace nsp_internal
