#include "vexlor/debugstream.h"

#include "platform/nxqutils.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace vlx {

namespace {

constexpr std::array<const char*, 3> LEVEL_TEXTS = {
    ": (ERROR) :",  // LOG_LEVEL_ERROR
    ": (WARN) :",   // LOG_LEVEL_WARNING
    ": (INFO) :",   // LOG_LEVEL_INFO
};

const char* level_text(std::int32_t level)
{
    return level >= 0 && level < static_cast<std::int32_t>(LEVEL_TEXTS.size()) ? LEVEL_TEXTS[level] : "";
}

// Guards the file and the flags across every buffer of the process.
std::mutex file_mutex;
bool file_written = false;
bool terminal_said = false;  // the terminal was told that the log goes there

// Writes one NUL-terminated text to "log.txt": the first write of the
// process truncates the file, every later one appends. Where something that
// is no regular file stands in its place (a pipe, a device), the open
// refuses it rather than wait on it, and the text goes to the standard
// error stream instead, which is told so once.
void debug_output(const char* text)
{
    std::lock_guard<std::mutex> hold(file_mutex);
    FILE* file = nxq_fopen("log.txt", file_written ? "a" : "w");
    if (file) {
        file_written = true;
        std::fprintf(file, "%s", text);
        std::fclose(file);
        return;
    }
    // No per-user directory yet, or one that can't be written: dropped.
    const std::string refused = nxq_refused_path();
    if (refused.empty())
        return;
    if (!terminal_said) {
        terminal_said = true;
        std::fprintf(stderr, "Quellarios: %s is %s: the log goes to the terminal only\n", refused.c_str(),
                     nxq_open_failure().c_str());
    }
    std::fputs(text, stderr);
}

}  // namespace

void note_log_on_terminal_said()
{
    std::lock_guard<std::mutex> hold(file_mutex);
    terminal_said = true;
}

namespace detail {

// Registered once a buffer collects text, so it runs before the statics
// that were built before it (the platform utilities') are gone.
void flush_log_at_exit()
{
    DebugBuf& buffer = *log_stream.rdbuf();
    std::lock_guard<std::recursive_mutex> hold(buffer._mutex);
    if (buffer._area && buffer._used > 0)
        buffer.output();
    // Anything logged later in the shutdown is written at once.
    buffer._area = nullptr;
    buffer._capacity = 0;
}

}  // namespace detail

template <class CharT, class Traits>
BasicDebugBuf<CharT, Traits>::BasicDebugBuf()
{
    _channels.emplace_back();
}

template <class CharT, class Traits>
BasicDebugBuf<CharT, Traits>::~BasicDebugBuf()
{
    std::lock_guard<std::recursive_mutex> hold(_mutex);
    if (_area && _used > 0)
        output();
}

template <class CharT, class Traits>
void BasicDebugBuf<CharT, Traits>::push_channel(const char* name)
{
    std::lock_guard<std::recursive_mutex> hold(_mutex);
    LogChannel channel;
    channel.name = name;
    channel.level = _channels.back().level;
    _channels.push_back(channel);
}

template <class CharT, class Traits>
void BasicDebugBuf<CharT, Traits>::set_level(std::int32_t level)
{
    std::lock_guard<std::recursive_mutex> hold(_mutex);
    _channels.back().level = level;
}

template <class CharT, class Traits>
void BasicDebugBuf<CharT, Traits>::pop_channel()
{
    std::lock_guard<std::recursive_mutex> hold(_mutex);
    if (_channels.size() > 1)
        _channels.pop_back();
}

template <class CharT, class Traits>
std::basic_streambuf<CharT, Traits>* BasicDebugBuf<CharT, Traits>::setbuf(char_type* buffer, std::streamsize length)
{
    std::lock_guard<std::recursive_mutex> hold(_mutex);
    sync();
    if (!buffer || length - 2 < 0) {
        _area = nullptr;
        _capacity = 0;
    } else {
        _area = buffer;
        _capacity = length - 2;
        static std::once_flag exit_hook;
        std::call_once(exit_hook, [] { std::atexit(detail::flush_log_at_exit); });
    }
    _used = 0;
    return this;
}

template <class CharT, class Traits>
int BasicDebugBuf<CharT, Traits>::sync()
{
    std::lock_guard<std::recursive_mutex> hold(_mutex);
    if (_area)
        output();
    return 0;
}

template <class CharT, class Traits>
typename BasicDebugBuf<CharT, Traits>::int_type BasicDebugBuf<CharT, Traits>::overflow(int_type character)
{
    std::lock_guard<std::recursive_mutex> hold(_mutex);
    if (traits_type::eq_int_type(character, traits_type::eof())) {
        if (_area && _used > 0)
            output();
        return traits_type::not_eof(character);
    }
    char_type c = traits_type::to_char_type(character);
    if (!_area) {
        char_type text[2] = {c, char_type()};
        debug_output(text);
        return character;
    }
    // The buffer has room for one character beyond its capacity and the NUL.
    _area[_used++] = c;
    if (_used > _capacity)
        output();
    return character;
}

template <class CharT, class Traits>
std::streamsize BasicDebugBuf<CharT, Traits>::xsputn(const char_type* text, std::streamsize count)
{
    std::lock_guard<std::recursive_mutex> hold(_mutex);
    if (_prefix_pending) {
        write_prefix();
        _prefix_pending = false;
    }
    for (std::streamsize i = 0; i < count; ++i) {
        overflow(traits_type::to_int_type(text[i]));
        if (traits_type::eq(text[i], char_type('\n'))) {
            if (i + 1 < count)
                write_prefix();
            else
                _prefix_pending = true;
        }
    }
    return count;
}

template <class CharT, class Traits>
void BasicDebugBuf<CharT, Traits>::write_prefix()
{
    LogChannel& channel = _channels.back();
    if (channel.dirty) {
        channel.prefix = channel.name ? channel.name : "";
        channel.name_length = static_cast<std::int32_t>(channel.prefix.size());
        channel.dirty = false;
        channel.prefix += level_text(channel.level);
        channel.prefix_level = channel.level;
    } else if (channel.prefix_level != channel.level) {
        channel.prefix.resize(static_cast<std::size_t>(channel.name_length));
        channel.prefix += level_text(channel.level);
        channel.prefix_level = channel.level;
    }
    for (char c : channel.prefix)
        overflow(traits_type::to_int_type(static_cast<char_type>(c)));
}

// Hands the collected text to the file and empties the buffer.
template <class CharT, class Traits>
void BasicDebugBuf<CharT, Traits>::output()
{
    _area[_used] = char_type();
    _used = 0;
    debug_output(_area);
}

template <class CharT, class Traits>
BasicDebugStream<CharT, Traits>::BasicDebugStream() : std::basic_iostream<CharT, Traits>(nullptr)
{
    this->init(&_buffer);
}

template class BasicDebugBuf<char>;
template class BasicDebugStream<char>;

DebugStream log_stream;

// A failed push leaves nothing to pop; the lock goes with _hold.
ScopedLogChannel::ScopedLogChannel(const char* name) : _hold(*log_stream.rdbuf())
{
    log_stream.rdbuf()->push_channel(name);
}

ScopedLogChannel::ScopedLogChannel(const char* name, std::int32_t level) : ScopedLogChannel(name)
{
    log_stream.rdbuf()->set_level(level);
}

ScopedLogChannel::~ScopedLogChannel()
{
    log_stream.rdbuf()->pop_channel();
}

}  // namespace vlx
