#pragma once
// A bounded window (start, size, position) onto a DataStore with checked reads
// and writes. All engine file input and output and the bodies of network
// messages pass through one. Numbers are raw little-endian values that the
// user of the archive writes and reads with checked_write and checked_read.
//
// A non-growable archive refuses to read, write or seek past its size with
// std::range_error and is left unchanged by the failed call. A growable one is
// not bounds-checked and its size follows the furthest write or seek; it is how
// files are written. A store that moves fewer bytes than asked on a write is a
// std::runtime_error (a truncated file is never reported as written).
//
// Not locked: one thread at a time. The store is shared with every
// sub-archive and deleted with the last archive that holds it.

#include "vexlor/countedhandle.h"
#include "vexlor/datastore.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace vlx {

class Archive {
public:
    // Takes ownership of store (new CountedHandle). name is used only in messages.
    Archive(std::string name, DataStore* store, std::uint32_t start, std::uint32_t size, bool growable);
    // Shares a store that others hold too.
    Archive(std::string name, CountedHandle<DataStore> store, std::uint32_t start, std::uint32_t size,
            bool growable);
    // A window inside parent at parent start + start, with the parent's name
    // and store. Allowed when the parent is growable, or when this one is not
    // growable and start + size <= the parent's size; otherwise
    // std::range_error "Attempt to grow archive beyond limits in archive '<name>'".
    Archive(const Archive& parent, std::uint32_t start, std::uint32_t size, bool growable);
    ~Archive() = default;

    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    // whence 0: offset; 1: position + offset; 2: size - offset; other: as 0
    // (32-bit unsigned arithmetic, so a negative offset converted to unsigned
    // moves back). Past the size: range_error when not growable, else the
    // size grows to the position.
    void set_position(std::uint32_t offset, int whence);

    void checked_write(const void* bytes, std::uint32_t count);
    // Reads count bytes. Should the store supply fewer (a file shrunk under
    // the archive), the position advances by what it supplied and the rest of
    // the destination is zeroed.
    void checked_read(void* destination, std::uint32_t count);

    // Text up to the next NUL, which is consumed. A non-growable archive with
    // no NUL before its end, or a growable one whose store ends first, fails
    // with std::range_error and stays unchanged.
    void read_string(std::string& text);
    // Text up to the next line feed or NUL, which is consumed; a carriage
    // return just before the terminator is dropped. The end of the archive
    // (non-growable) or of the store (growable) also ends the last line.
    void read_line(std::string& text);

    // One raw value of a plain type, as checked_write and checked_read move
    // it (so a short read leaves the value's missing bytes zero).
    template <class T>
    void write_plain(const T& value);
    template <class T>
    void read_plain(T& value);

    // A 32-bit count, then count raw records. A count of 0 leaves the array
    // as it is; a count whose records would not fit in the bytes left fails
    // with std::range_error "Archive::read(std::vector<T>*) Invalid vector size in
    // archive '<name>'".
    template <class T>
    void read(std::vector<T>* array);

    const std::string& name() const { return _name; }
    std::uint32_t start() const { return _start; }
    std::uint32_t size() const { return _size; }
    std::uint32_t position() const { return _position; }
    bool growable() const { return _growable; }
    // Bytes between the position and the end of the window (0 past the end).
    std::uint32_t remaining() const { return _position < _size ? _size - _position : 0; }

private:
    [[noreturn]] void fail(const char* operation, const char* what) const;
    // Reads up to the first byte for which is_end answers true; see read_string.
    template <class IsEnd>
    bool scan_text(std::string& text, IsEnd is_end, std::uint32_t& consumed);

    std::string _name;
    CountedHandle<DataStore> _store;
    std::uint32_t _start;
    std::uint32_t _size;
    std::uint32_t _position = 0;
    bool _growable;
};

template <class T>
void Archive::write_plain(const T& value)
{
    static_assert(std::is_trivially_copyable<T>::value, "Archive::write_plain writes raw bytes");
    checked_write(&value, sizeof value);
}

template <class T>
void Archive::read_plain(T& value)
{
    static_assert(std::is_trivially_copyable<T>::value, "Archive::read_plain reads raw bytes");
    checked_read(&value, sizeof value);
}

template <class T>
void Archive::read(std::vector<T>* array)
{
    static_assert(std::is_trivially_copyable<T>::value, "Archive::read reads raw records");
    std::uint32_t before = _position;
    std::uint32_t count = 0;
    checked_read(&count, sizeof count);
    if (count == 0)
        return;
    std::uint64_t bytes = std::uint64_t(count) * sizeof(T);
    if (bytes >= _size || bytes > remaining()) {
        _position = before;
        throw std::range_error("Archive::read(std::vector<T>*) Invalid vector size in archive '" + _name + "'");
    }
    array->assign(count, T());
    checked_read(array->data(), static_cast<std::uint32_t>(bytes));
}

}  // namespace vlx
