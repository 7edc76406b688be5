#include "quellario/track/trackdescription.h"

#include "quellario/base/datafolders.h"
#include "quellario/track/descriptiontarget.h"
#include "vexlor/archive.h"
#include "vexlor/archivelocator.h"
#include "vexlor/debugstream.h"

#include <algorithm>
#include <locale>
#include <map>
#include <sstream>
#include <stdexcept>
#include <utility>

std::string TrackDescription::_current_track;

namespace {

constexpr const char* blanks = " \t";

// Keyword to creator, for the whole program; filled by every load.
std::map<std::string, DescriptionItemCreator>& creators()
{
    static std::map<std::string, DescriptionItemCreator> registry;
    return registry;
}

void register_creators()
{
    std::map<std::string, DescriptionItemCreator>& registry = creators();
    registry["text"] = TextMessageItem::create;
    registry["fetchpoint"] = FetchPointItem::create;
    registry["curve"] = CurveItem::create;
    registry["straight"] = StraightItem::create;
    registry["checkpoint"] = CheckpointItem::create;
    registry["sound"] = SoundCommentItem::create;
}

// While the items of the lap a crossing left behind fire, the controller's
// turn count is that lap's: it passed them before the line, and a checkpoint
// just before the line counts for the lap it ends, not the next one.
class OnLap {
public:
    OnLap(DescriptionTarget& controller, std::int32_t lap)
        : _point(controller.description_point()), _kept(_point.wraps)
    {
        _point.wraps = lap;
    }
    ~OnLap() { _point.wraps = _kept; }
    OnLap(const OnLap&) = delete;
    OnLap& operator=(const OnLap&) = delete;

private:
    vlx::SearchResult& _point;
    std::int32_t _kept;
};

void log_skipped(const std::string& file, int line, const char* what)
{
    vlx::ScopedLogChannel channel("Quellarios:track", vlx::LOG_LEVEL_WARNING);
    vlx::log_stream << file << " line " << line << ": " << what << ", line skipped" << std::endl;
}

}  // namespace

TrackDescription::TrackDescription(const std::string& track_name)
{
    std::string mapped = track_name;
    vlx::to_file_name(mapped);
    load(mapped);
}

TrackDescription::~TrackDescription()
{
    for (std::unique_ptr<DescriptionItem>& item : _items)
        item.reset();
}

void TrackDescription::load(const std::string& mapped_name)
{
    const std::string file_name = mapped_name + ".txt";
    vlx::FileArchiveLocator locator(std::string(data_folders[folder_tracks]) + mapped_name + "\\");
    const std::unique_ptr<vlx::Archive> file = locator.find(file_name);
    if (!file)
        throw std::runtime_error("TrackDescription::TrackDescription - Could not find " + file_name);

    CheckpointItem::_count = 0;
    _current_track = mapped_name;
    register_creators();

    std::string line;
    int line_number = 0;
    while (file->position() < file->size()) {
        file->read_line(line);
        ++line_number;
        const std::size_t start = line.find_first_not_of(blanks);
        if (start == std::string::npos || line[start] == ';')
            continue;
        line.erase(0, start);

        std::istringstream fields(line);
        fields.imbue(std::locale::classic());
        float position = 0.0f;
        std::string keyword;
        if (!(fields >> position)) {
            log_skipped(file_name, line_number, "no readable position");
            continue;
        }
        if (!(fields >> keyword)) {
            log_skipped(file_name, line_number, "no keyword");
            continue;
        }
        const auto found = creators().find(keyword);
        if (found == creators().end())
            continue;
        std::string arguments = line.substr(line.find(keyword) + keyword.size());
        arguments.erase(0, std::min(arguments.find_first_not_of(blanks), arguments.size()));
        std::unique_ptr<DescriptionItem> item = found->second(position, arguments);
        if (!item) {
            log_skipped(file_name, line_number, "no readable number");
            continue;
        }
        _items.push_back(std::move(item));
    }
}

DescriptionCursor TrackDescription::trigger(const DescriptionCursor& cursor, DescriptionTarget& controller,
                                            const vlx::FrameTime& frame) const
{
    using Direction = DescriptionItem::Direction;
    const vlx::SearchResult& point = controller.description_point();
    const float d = point.param;
    const std::int32_t lap = point.wraps;
    const int n = static_cast<int>(_items.size());
    auto position = [this](int i) { return _items[static_cast<std::size_t>(i)]->_position; };
    auto fire = [&](int i, Direction direction) {
        _items[static_cast<std::size_t>(i)]->trigger(direction, controller, frame);
    };

    int index = 0;
    if (!cursor.valid) {
        // The first call places the cursor: it has passed nothing yet.
        while (index < n && !(position(index) > d))
            ++index;
        return DescriptionCursor{true, d, lap, index};
    }
    if (n == 0)
        return DescriptionCursor{false, d, lap, 0};

    // A cursor always comes from this description; the clamp only keeps a
    // stray one inside the list.
    const int previous = std::clamp(cursor.index, 0, n);
    if (lap == cursor.lap && d > cursor.position) {
        index = previous;
        for (; index < n && !(position(index) > d); ++index)
            fire(index, DescriptionItem::forwards);
    } else if (lap == cursor.lap) {
        index = previous - 1;
        for (; index >= 0 && position(index) > d; --index)
            fire(index, DescriptionItem::backwards);
        ++index;
    } else if (lap < cursor.lap) {
        // Crossed the start line forwards: the rest of the old lap, then the
        // new lap up to d.
        {
            const OnLap old_lap(controller, cursor.lap);
            for (int i = previous; i < n; ++i)
                fire(i, DescriptionItem::forwards);
        }
        for (; index < n && !(position(index) > d); ++index)
            fire(index, DescriptionItem::forwards);
    } else {
        // Crossed it backwards: back to the start of the old lap, then back
        // from the end of the new one down to d.
        {
            const OnLap old_lap(controller, cursor.lap);
            for (int i = previous - 1; i >= 0; --i)
                fire(i, DescriptionItem::backwards);
        }
        index = n - 1;
        for (; index >= 0 && position(index) > d; --index)
            fire(index, DescriptionItem::backwards);
        ++index;
    }
    return DescriptionCursor{true, d, lap, index};
}
