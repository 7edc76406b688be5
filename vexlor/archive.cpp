/*
 * Implements Archive, a window onto a reference-counted DataStore given by an absolute start and a
 * size, with a position relative to that start. Each read and write is checked against the window,
 * a 2^31-1 byte transfer cap and the 32-bit store address space before the store is touched. A
 * growable archive may pass its size, which then grows to the furthest position reached. Child
 * archives share the parent's name and store, with their start offset from the parent's. Strings
 * and lines are found by scanning the store in growing chunks, and only the callers move the
 * position past them.
 */
#include "vexlor/archive.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

namespace vlx {

// Numbers are copied to and from the store as raw bytes, so this builds only on little-endian
// hosts.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "archives hold little-endian numbers as raw bytes");

namespace {

constexpr std::uint64_t STORE_SPACE = std::uint64_t(1) << 32;  // stores are addressed by 32-bit offsets
// Text is read in chunks that start small, since most texts (object names)
// are short, and double up to the largest.
constexpr std::uint32_t FIRST_TEXT_CHUNK = 32;
constexpr std::uint32_t TEXT_CHUNK = 512;
// The store's read and write take int32 counts, hence this cap.
constexpr std::uint32_t MAX_TRANSFER = std::numeric_limits<std::int32_t>::max();

}  // namespace

// A raw store pointer is wrapped in a CountedHandle, and the other constructor does the rest.
Archive::Archive(std::string name, DataStore* store, std::uint32_t start, std::uint32_t size, bool growable)
    : Archive(std::move(name), CountedHandle<DataStore>(store), start, size, growable)
{
}

Archive::Archive(std::string name, CountedHandle<DataStore> store, std::uint32_t start, std::uint32_t size,
                 bool growable)
    : _name(std::move(name)), _store(std::move(store)), _start(start), _size(size), _growable(growable)
{
}

Archive::Archive(const Archive& parent, std::uint32_t start, std::uint32_t size, bool growable)
    : _name(parent._name), _store(parent._store), _start(parent._start + start), _size(size), _growable(growable)
{
    // A growable child is never inside, so a non-growable parent accepts only a non-growable child
    // that fits: with a parent size of 50, a child at 40 of size 10 fits and one at 40 of size 11
    // throws. A growable parent accepts any child whose absolute start is below 2^32.
    bool inside = !growable && std::uint64_t(start) + size <= parent._size;
    if ((!parent._growable && !inside) || std::uint64_t(parent._start) + start >= STORE_SPACE)
        throw std::range_error("Attempt to grow archive beyond limits in archive '" + _name + "'");
}

void Archive::fail(const char* operation, const char* what) const
{
    throw std::range_error(std::string(operation) + " Attempt to " + what + " past end of archive '" + _name + "'");
}

void Archive::set_position(std::uint32_t offset, int whence)
{
    std::uint32_t target;
    // As with fseek, 0 or any other value is absolute, 1 is relative to the position and 2 counts
    // back from the size: with size 10, whence 2 and offset 3 give 7. The sums are 32-bit.
    switch (whence) {
    case 1:
        target = _position + offset;
        break;
    case 2:
        target = _size - offset;
        break;
    default:
        target = offset;
        break;
    }
    // Seeking to exactly the size is allowed; a growable archive that seeks past it grows its
    // size.
    if (!_growable && target > _size)
        fail("Archive::set_position()", "seek");
    _position = target;
    if (_position > _size)
        _size = _position;
}

void Archive::checked_write(const void* bytes, std::uint32_t count)
{
    std::uint64_t end = std::uint64_t(_position) + count;
    // All three checks come before any byte is written; the store-space check uses 64 bits so a
    // large position cannot wrap.
    if ((!_growable && end > _size) || count > MAX_TRANSFER || _start + end > STORE_SPACE)
        fail("Archive::checked_write()", "write");
    // A zero count passes the checks but never reaches the store.
    if (count == 0)
        return;
    std::int32_t written = _store->write(_start + _position, bytes, std::int32_t(count));
    // Position and size count what was written even on a short write, and only then is the error
    // thrown.
    if (written > 0)
        _position += std::uint32_t(written);
    if (_position > _size)
        _size = _position;
    if (written != std::int32_t(count))
        throw std::runtime_error("Archive::checked_write() Could not write all bytes to '" + _name + "'");
}

void Archive::checked_read(void* destination, std::uint32_t count)
{
    std::uint64_t end = std::uint64_t(_position) + count;
    if ((!_growable && end > _size) || count > MAX_TRANSFER || _start + end > STORE_SPACE)
        fail("Archive::checked_read()", "read");
    if (count == 0)
        return;
    // A negative store result counts as nothing read.
    std::int32_t got = std::max(0, _store->read(_start + _position, destination, std::int32_t(count)));
    // A short read is no error: the rest is zero-filled and the position moves only by what was
    // read, so 5 of 8 bytes leaves bytes 5 to 7 zero and the position 5 further on.
    if (std::uint32_t(got) < count)
        std::memset(static_cast<unsigned char*>(destination) + got, 0, count - std::uint32_t(got));
    _position += std::uint32_t(got);
}

// Reads from the store in chunks, from the position up to the end of the
// window (non-growable) or of the store (growable), until is_end accepts a
// byte. text receives the bytes before it; length their count.
template <class IsEnd>
bool Archive::scan_text(std::string& text, IsEnd is_end, std::uint32_t& length)
{
    std::uint64_t from = std::uint64_t(_start) + _position;
    // limit is how far the scan may go: to the end of the store space, and for a non-growable
    // archive no further than its remaining bytes.
    std::uint64_t limit = from < STORE_SPACE ? STORE_SPACE - from : 0;
    if (!_growable)
        limit = std::min<std::uint64_t>(limit, remaining());
    std::string found;
    char chunk[TEXT_CHUNK];
    std::uint64_t scanned = 0;
    std::uint32_t chunk_size = FIRST_TEXT_CHUNK;
    while (scanned < limit) {
        auto want = static_cast<std::int32_t>(std::min<std::uint64_t>(chunk_size, limit - scanned));
        // Chunk sizes run 32, 64, 128, 256, then 512 from there on.
        chunk_size = std::min(chunk_size * 2, TEXT_CHUNK);
        std::int32_t got = _store->read(std::uint32_t(from + scanned), chunk, want);
        if (got <= 0)
            break;
        for (std::int32_t i = 0; i < got; ++i) {
            if (is_end(chunk[i])) {
                found.append(chunk, std::size_t(i));
                length = std::uint32_t(scanned + std::uint64_t(i));
                text = std::move(found);
                return true;
            }
        }
        found.append(chunk, std::size_t(got));
        scanned += std::uint64_t(got);
        // A chunk shorter than requested is taken as the end of the store.
        if (got < want)
            break;
    }
    // When no terminator is found, length counts every scanned byte and text holds them all.
    length = std::uint32_t(scanned);
    text = std::move(found);
    return false;
}

void Archive::read_string(std::string& text)
{
    std::string found;
    std::uint32_t length = 0;
    // found is local, so on failure both text and the position stay unchanged.
    if (!scan_text(found, [](char c) { return c == '\0'; }, length))
        throw std::range_error("Archive::read_string() Unterminated string in archive '" + _name + "'");
    text = std::move(found);
    // The position moves past the text and its NUL.
    _position += length + 1;
}

void Archive::read_line(std::string& text)
{
    std::uint32_t length = 0;
    bool terminated = scan_text(text, [](char c) { return c == '\n' || c == '\0'; }, length);
    // An unterminated line still consumes every scanned byte; a terminator, newline or NUL, is
    // consumed but not returned.
    _position += terminated ? length + 1 : length;
    // A carriage return before the newline is dropped from the text after the position was set, so
    // it is still consumed.
    if (!text.empty() && text.back() == '\r')
        text.pop_back();
}

}  // namespace vlx
