#pragma once
// Platform utilities: where the game's files live on a multi-user Unix system.
//
// The data directory holds the installed, read-only game data; the per-user
// directory ("$HOME/.nxq/<subdir>") holds everything the game writes. Names
// handed to the opens below are relative to the game ("Common\Options.txt");
// reads prefer the per-user copy and fall back to the data directory, writes
// land in the per-user directory only.
//
// The module state is written by nxq_init and nxq_shutdown on the main thread
// during start-up and shutdown and only read in between, so it takes no lock.

#include <cstdio>
#include <string>
#include <sys/types.h>
#include <vector>

// Answers whether a candidate data directory is acceptable.
using nxq_probe_fn = bool (*)(const char* directory);

// Finds the data directory, makes the per-user directory (mode 0700) and
// installs the crash handler. user_subdir null: the build name. data_variable
// null: the build name upper-cased with "_DATA". probe null: any directory.
// Returns false (error code 1) when no data directory was found; the per-user
// directory is made all the same.
bool nxq_init(const char* program_path, const char* build_name, const char* user_subdir,
              const char* data_variable, nxq_probe_fn probe);

// Frees every text of the module; the directories are gone afterwards.
void nxq_shutdown();

// Directory paths without a trailing slash, owned by the module, null before
// nxq_init (and, for the data directory, when none was found).
const char* nxq_data_dir();
const char* nxq_user_dir();

// 0 no error, 1 the data directory was not located.
int nxq_error_code();
// The text for the error code, ending in a newline.
const char* nxq_error_text();

// The program's identity, copied for the first line of a crash report.
void nxq_set_name(const char* name);
void nxq_set_version(const char* version);
void nxq_set_platform(const char* platform);
const char* nxq_name();
const char* nxq_version();
const char* nxq_platform();
const char* nxq_crash_footer();
const char* nxq_crash_title();

// fopen with redirection. Backslashes in the name become slashes. A mode
// holding 'w', 'a' or '+' opens the per-user file only, and fails (null)
// before nxq_init; an appending mode ('a' without 'w') first copies the data
// directory's file there, whole, when the user has no file of that name. A
// reading mode tries, in order: an absolute name as given, the per-user
// directory, the same lower-cased, the data directory, the same lower-cased,
// the working directory, the same lower-cased.
FILE* nxq_fopen(const char* name, const char* mode);

// open(2) with the same rules: O_WRONLY, O_RDWR, O_CREAT or O_TRUNC open the
// per-user file only (without O_TRUNC after the same copy). No backslash
// conversion. Returns a descriptor or -1.
int nxq_open(const char* name, int flags, mode_t mode);

// Writes "<per-user dir>/<name>" whole or not at all: the text goes to a
// temporary file "<name>.XXXXXX" (mkstemp's) in the same directory, which is
// flushed, synced and renamed over the old file only when every byte was
// written; the directory is synced after the rename, so that a power cut
// cannot bring the old file back. The writer callback returns false to
// abandon the write. Returns true when the file was replaced: a directory
// that then fails to sync does not undo the rename, which has happened.
// A name marked with nxq_keep_user_file is refused (false, nothing written).
using nxq_write_fn = bool (*)(FILE* file, void* context);
bool nxq_replace_user_file(const char* name, nxq_write_fn write, void* context);

// Marks a per-user file that is there but could not be read nor moved
// aside: nxq_replace_user_file refuses that name (backslashes or slashes)
// until nxq_shutdown or the next nxq_init, so that what the game made up
// without the player's file never takes its place.
void nxq_keep_user_file(const char* name);
bool nxq_user_file_kept(const char* name);

// Removes what writes through nxq_replace_user_file left behind when they
// were killed before their rename. For each name given (as the writers
// name it, relative to the per-user directory) only that name's own folder
// is looked at, and in it only regular files named "<file name>." followed
// by exactly six of mkstemp's characters (A-Z, a-z, 0-9). Links (and what
// they point to), directories and every other name stay. So does a match
// changed within the last minute: it may be the write in progress of
// another running copy of the game or of quellarios-config. Returns the
// removed files' names relative to the per-user directory, with slashes;
// nothing before nxq_init.
std::vector<std::string> nxq_remove_unfinished_writes(const std::vector<std::string>& names);

// Takes an advisory lock (flock, exclusive, without waiting) on
// "<per-user dir>/<name>", made if missing and never removed, and holds it
// until nxq_shutdown or the end of the process, whichever comes first: a
// killed holder leaves no stale lock behind. The descriptor is closed on
// exec, so a program exec'd in the process's place does not hold it.
// in_use: another process holds it; failed: the file could not be opened
// or locked, or nxq_init has not run (reason says why). A second call
// drops the lock it held first.
enum class NxqLock { taken, in_use, failed };
NxqLock nxq_lock_user_dir(const char* name, std::string* reason);

// Installs the crash handler for SIGFPE, SIGQUIT, SIGABRT and SIGSEGV: it
// writes a report with a stack dump to the standard error stream and to
// "backtrace.txt" in the per-user directory, then ends the process with
// status 128 + the signal number. nxq_init calls it.
void nxq_install_crash_handler();

// Writes a crash report (identity, optional message, footer, stack dump) to a
// descriptor with async-signal-safe calls only.
void nxq_write_crash_report(int fd, const char* message);

// Pass-through wrappers of the C library, kept for code written against the
// utilities' full surface.
FILE* nxq_fdopen(int fd, const char* mode);
FILE* nxq_freopen(const char* path, const char* mode, FILE* stream);
int nxq_fclose(FILE* stream);
size_t nxq_fread(void* buffer, size_t size, size_t count, FILE* stream);
size_t nxq_fwrite(const void* buffer, size_t size, size_t count, FILE* stream);
int nxq_fseek(FILE* stream, long offset, int whence);
long nxq_ftell(FILE* stream);
void nxq_rewind(FILE* stream);
int nxq_fgetpos(FILE* stream, fpos_t* position);
int nxq_fsetpos(FILE* stream, const fpos_t* position);
int nxq_fflush(FILE* stream);
void nxq_clearerr(FILE* stream);
int nxq_feof(FILE* stream);
int nxq_ferror(FILE* stream);
int nxq_fileno(FILE* stream);
ssize_t nxq_read(int fd, void* buffer, size_t count);
ssize_t nxq_write(int fd, const void* buffer, size_t count);
int nxq_close(int fd);
