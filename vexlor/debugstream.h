#pragma once
// The engine's log: one global stream, log_stream, whose text goes to
// "log.txt" in the per-user directory. The file is opened and closed for
// every write; the first write of a process truncates it, later ones append.
//
// Writers name themselves with a channel and choose a level for a block:
//
//     ScopedLogChannel channel("Vexlor:render", LOG_LEVEL_WARNING);
//     log_stream << "Unable to prepare render atom - falling back." << std::endl;
//
// and the buffer puts "<channel>: (WARN) :" in front of the line. The prefix
// comes before the first multi-character write of the process and before
// text that follows a line feed written inside a multi-character write (a
// string ending in "\n" makes the next write begin with it); single
// characters, the line feed of std::endl among them, never request one.
//
// Until a buffer is given with pubsetbuf every character is written to the
// file on its own; with a buffer of n bytes, n - 2 characters are collected
// before a write. Collected text is written when the stream is flushed, when
// the process ends normally or through exit, and when the buffer goes away.
// When "log.txt" can't be opened (no per-user directory yet, or one that
// can't be written) the text is dropped; where something that is no regular
// file stands in its place (a pipe, a device, a directory) the text goes to
// the standard error stream, which is told so once: the log never waits on
// a pipe.
//
// Threads: the buffer's collected text, channel stack and file writes are
// guarded by one recursive mutex, so one multi-character write never mixes
// with another thread's. The stream object's own formatting state is not
// guarded: a thread that writes to log_stream while others may do so holds
// the buffer for the whole line (std::lock_guard over *log_stream.rdbuf(), or
// a ScopedLogChannel).

#include <cstdint>
#include <deque>
#include <istream>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>

namespace vlx {

constexpr std::int32_t LOG_LEVEL_ERROR = 0;
constexpr std::int32_t LOG_LEVEL_WARNING = 1;
constexpr std::int32_t LOG_LEVEL_INFO = 2;

// One entry of a log buffer's channel stack, with its cached prefix.
struct LogChannel {
    const char* name = nullptr;          // not owned; writers pass string literals; null: no name
    std::int32_t name_length = 0;        // length of the name part of prefix
    std::int32_t level = LOG_LEVEL_INFO;
    bool dirty = true;                   // the name changed since prefix was built
    std::string prefix;                  // name, then the level text of prefix_level
    std::int32_t prefix_level = LOG_LEVEL_INFO;
};

namespace detail {
void flush_log_at_exit();
}

// The log's stream buffer (used for char). The collected text is kept in the
// given buffer but outside the standard put area, so that every character
// reaches this buffer through its guarded virtual operations.
template <class CharT, class Traits = std::char_traits<CharT>>
class BasicDebugBuf : public std::basic_streambuf<CharT, Traits> {
public:
    using char_type = CharT;
    using traits_type = Traits;
    using int_type = typename Traits::int_type;

    // One channel without a name at information level.
    BasicDebugBuf();
    // Writes text still collected.
    ~BasicDebugBuf() override;
    BasicDebugBuf(const BasicDebugBuf&) = delete;
    BasicDebugBuf& operator=(const BasicDebugBuf&) = delete;

    // Pushes a channel with this name and the level of the channel below.
    void push_channel(const char* name);
    // Sets the level of the top channel (LOG_LEVEL_*; any other value has no level text).
    void set_level(std::int32_t level);
    // Removes the top channel; the bottom channel always stays.
    void pop_channel();

    // Holding the buffer keeps other threads' writes out of a line (recursive).
    void lock() { _mutex.lock(); }
    void unlock() { _mutex.unlock(); }

protected:
    // Flushes, then collects into the first length - 2 characters of buffer
    // (room for one more character and a NUL); length < 2 or a null buffer:
    // no collection. The buffer must outlive its use here.
    std::basic_streambuf<CharT, Traits>* setbuf(char_type* buffer, std::streamsize length) override;
    // Writes the collected text, if a buffer is set; answers 0.
    int sync() override;
    // Writes text with prefixes as described above; answers count.
    std::streamsize xsputn(const char_type* text, std::streamsize count) override;
    // Collects one character, writing the buffer when it was full; without a
    // buffer writes the character alone.
    int_type overflow(int_type character) override;

private:
    friend void detail::flush_log_at_exit();

    void write_prefix();
    void output();

    std::recursive_mutex _mutex;
    char_type* _area = nullptr;      // the given buffer; null: every character written on its own
    std::streamsize _capacity = 0;   // characters collected before a write
    std::streamsize _used = 0;
    std::deque<LogChannel> _channels;  // never empty; the top is the back
    bool _prefix_pending = true;       // the next multi-character write begins a line
};

// An input-output stream over its own BasicDebugBuf.
template <class CharT, class Traits = std::char_traits<CharT>>
class BasicDebugStream : public std::basic_iostream<CharT, Traits> {
public:
    BasicDebugStream();
    BasicDebugBuf<CharT, Traits>* rdbuf() const { return &_buffer; }

private:
    mutable BasicDebugBuf<CharT, Traits> _buffer;
};

extern template class BasicDebugBuf<char>;
extern template class BasicDebugStream<char>;

using DebugBuf = BasicDebugBuf<char>;
using DebugStream = BasicDebugStream<char>;

// The engine's log, built before main.
extern DebugStream log_stream;

// The caller has told the terminal that the log goes there (log.txt is no
// regular file and stays so): the log's own notice of it is not repeated.
void note_log_on_terminal_said();

// A block of writing to log_stream on one channel: takes the log's lock and
// pushes the channel; the destructor pops the channel and releases the lock,
// also when an exception leaves the block. Holding the lock
// keeps other threads' lines and channels out of the block (they wait), so
// any thread may log this way; keep such blocks short. Writers inside may
// change the channel's level.
class ScopedLogChannel {
public:
    // The channel keeps the level of the channel below it.
    explicit ScopedLogChannel(const char* name);
    // The channel gets this level (LOG_LEVEL_*).
    ScopedLogChannel(const char* name, std::int32_t level);
    ~ScopedLogChannel();
    ScopedLogChannel(const ScopedLogChannel&) = delete;
    ScopedLogChannel& operator=(const ScopedLogChannel&) = delete;

private:
    std::lock_guard<DebugBuf> _hold;
};

}  // namespace vlx
