#pragma once
// The engine's platform layer: files, directory searches, time, threads and a
// few memory helpers, shaped like the services of the system the engine was
// first written for (handles with access bits and creation codes, a search
// with a result record, a microsecond counter, detached threads).
//
// Paths inside the engine use the backslash as separator; every function here
// turns it into a slash. File opens go through the platform utilities'
// redirection (nxq_open), which decides whether a name is looked for in the
// per-user directory or in the data directory; searches run below the data
// directory and match names without regard to case.
//
// Failures are reported by the answers (null, false, -1); nothing throws.
// Everything here may be called from any thread; a handle must not be used by
// two threads at once.

#include <cstddef>
#include <cstdint>
#include <ios>
#include <string>

namespace vlx {

// Access bits of open_file.
constexpr std::uint32_t FILE_ACCESS_READ = 0x100;
constexpr std::uint32_t FILE_ACCESS_WRITE = 0x1000;

// Creation codes of open_file. Codes 1 and 3 behave alike.
constexpr std::uint32_t FILE_CREATE_OR_OPEN = 1;    // create a missing file (0600), keep an existing one
constexpr std::uint32_t FILE_CREATE_NEW = 2;        // create the file (0600); fail when it exists
constexpr std::uint32_t FILE_OPEN_OR_CREATE = 3;    // same as FILE_CREATE_OR_OPEN
constexpr std::uint32_t FILE_OPEN_EXISTING = 4;     // open an existing file unchanged (also any unknown code)
constexpr std::uint32_t FILE_TRUNCATE_EXISTING = 5; // open an existing file and empty it

// Origins of seek_file.
constexpr int FILE_SEEK_BEGIN = 0;
constexpr int FILE_SEEK_CURRENT = 1;
constexpr int FILE_SEEK_END = 2;

// An open file; made by open_file, freed by close_file.
struct FileHandle;

// Opens a file. Share mode and security attributes are ignored. With neither
// access bit the answer is null and nothing is logged; a failed open writes
// "ERROR: could not open <path> (<reason>)" to the log and answers null. An
// open for reading only never waits on a pipe or a device: it opens regular
// files alone (nxq_open's checked open), and the reason then names the kind
// ("a pipe, not a regular file").
FileHandle* open_file(const char* path, std::uint32_t access, std::uint32_t share_mode, void* security,
                      std::uint32_t creation);

// Closes the file and frees the handle. True when the descriptor closed
// without error. A handle that is not an open file gives false and is kept.
bool close_file(FileHandle* handle);

// Moves the file position (origin FILE_SEEK_*) and answers the new position,
// or -1. The high part, when given, is set to 0.
std::int64_t seek_file(FileHandle* handle, std::int64_t offset, std::int32_t* high_part, int origin);

// True with the count written, or false with 0.
bool write_file(FileHandle* handle, const void* bytes, std::uint32_t count, std::uint32_t* written);

// True with the count read when at least one byte was read; false with 0 at
// the end of the file and on error.
bool read_file(FileHandle* handle, void* buffer, std::uint32_t count, std::uint32_t* read_count);

// The file's size in bytes (high part 0), or -1.
std::int64_t file_size(FileHandle* handle, std::int32_t* high_part);

// Where the open file really lies (the per-user or the data directory's
// copy, whichever the redirection chose), as an absolute path; empty when
// the system can't tell. For messages.
std::string file_path(FileHandle* handle);

// Forces the file's data to the disk.
bool flush_file(FileHandle* handle);

// "<per-user directory>/<name>" with backslashes turned into slashes; empty
// while the per-user directory is unknown.
std::string user_file_path(const char* name);

// What the per-user directory holds under a name (backslashes allowed),
// looked for as the reading opens look for it: the name as given, then in
// lower case. A player's file that is there but can't be read whole (a
// directory, a device or a link to one, a link that can't be followed or
// leads into a folder that is missing, a file that can't be opened) is
// unreadable: its reader must not open it, and nothing may be written in
// its place before it was set aside. A link to a file not there yet, in a
// folder that is, is missing: a write makes the file where it leads.
// Nothing is opened but a regular file, so a pipe or a device can't hold
// the caller.
struct UserFileCheck {
    enum State { missing, readable, unreadable };
    State state = missing;
    std::string path;    // the file found, empty when missing
    std::string reason;  // why an unreadable file can't be read ("a directory")
};
UserFileCheck check_user_file(const char* name);

// Moves a file of the per-user directory (a path check_user_file found)
// aside, so that the player can still recover it: to path + ".damaged", or,
// where that name is taken, ".damaged.1", ".damaged.2", ... (never
// replacing an earlier copy; see nxq_set_aside_file, also for a file the
// player links from elsewhere, which is set aside beside itself while the
// link stays). Answers the path the copy got, or "" with the reason in
// error when it can't be moved.
std::string set_aside_user_file(const std::string& path, std::string* error);

// For open_user_file: the name its stream opens. A mode that reads gets
// the per-user file opened by the checked open (nxq_open_regular), held
// open while the stream opens it again as "/proc/self/fd/<n>", so that
// nothing put in its place meanwhile is opened; a missing file only where
// the mode creates one. Empty when the stream must not open anything.
class UserFileOpening {
public:
    UserFileOpening(const char* name, std::ios_base::openmode mode);
    ~UserFileOpening();
    UserFileOpening(const UserFileOpening&) = delete;
    UserFileOpening& operator=(const UserFileOpening&) = delete;

    const std::string& path() const { return _path; }

private:
    int _checked = -1;
    std::string _path;
};

// Opens the stream's file buffer on the per-user file of this name (the file
// streams of the standard library qualify). A failed open sets the stream's
// fail state and leaves it otherwise untouched. A mode that reads opens
// only a regular file, and never waits on a pipe or a device.
template <class FileStream>
void open_user_file(FileStream& stream, const char* name, std::ios_base::openmode mode)
{
    const UserFileOpening opening(name, mode);
    if (opening.path().empty() || !stream.rdbuf()->open(opening.path().c_str(), mode))
        stream.setstate(std::ios_base::failbit);
}

// Kinds of FindData entries.
constexpr std::uint32_t FIND_KIND_DIRECTORY = 1;
constexpr std::uint32_t FIND_KIND_OTHER = 2;

// One entry of a directory search, filled by find_first_file and find_next_file.
struct FindData {
    std::uint32_t kind = 0;  // FIND_KIND_*
    char name[256] = {};     // at most 255 characters and a NUL
};

// An open directory search; made by find_first_file, freed by find_close.
struct SearchHandle;

// Starts a search for "<data directory>/<pattern path>", the last component
// being an fnmatch pattern matched without regard to case; the directory part
// is matched without regard to case too. Answers null when the directory
// can't be opened or nothing matches; otherwise the first entry is in result.
// Entries come in byte-wise order of their names, the same on every machine.
SearchHandle* find_first_file(const char* pattern_path, FindData* result);

// True with the next matching entry in result; false when none is left.
// Entries whose status can't be read are skipped.
bool find_next_file(SearchHandle* handle, FindData* result);

// Ends the search and frees the handle.
bool find_close(SearchHandle* handle);

// Copies the path into destination (size bytes), turning backslashes into
// slashes and runs of separators into one slash, then replaces each component
// by the spelling on disk of the first directory entry equal to it without
// regard to case, stopping at the first component that can't be matched (the
// rest stays as given). A null source leaves the destination untouched and
// answers false; a result that does not fit leaves an empty string and
// answers false.
bool resolve_path_case(const char* source, char* destination, std::size_t size);

// The performance counter: 1,000,000 ticks per second; both answer 0.
int query_counter_frequency(std::int64_t* frequency);
// Microseconds since the Unix epoch.
int query_counter(std::int64_t* counter);

// Milliseconds of the wall clock as a signed 32-bit value that wraps (after
// about 24.8 days of positive values).
std::int32_t get_ticks();
// The wrapping millisecond value of a time of day; get_ticks uses it.
std::int32_t ticks_from_time(std::int64_t seconds, std::int64_t microseconds);

// Sleeps for the given milliseconds; answers nanosleep's result.
int sleep_ms(std::int32_t milliseconds);

using ThreadFunction = void (*)(void* argument);

// Starts a detached thread that runs function(argument) and ends when it
// returns. The stack size is ignored. Answers 0, or -1 when no thread could be
// made (the function then never runs). Threads started here are never joined.
int start_thread(ThreadFunction function, std::uint32_t stack_size, void* argument);

void zero_memory(void* buffer, std::size_t count);

// Writes the value in decimal ("%d", at most 12 bytes with the NUL) into the
// buffer and answers it. The radix is ignored.
char* int_to_string(std::int32_t value, char* buffer, int radix);

}  // namespace vlx
