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

// Why nothing can be written in the per-user directory, for a message:
// "could not make <folder> (<reason>)" when nxq_init could not make it (the
// reason of the first mkdir that failed), "<folder> can't be written
// (<reason>)" when it is there but the process can't write in it (a
// read-only mount, its permissions); empty when it can be written, and
// before nxq_init.
std::string nxq_user_dir_problem();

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
// directory's file there, whole, when the user has no file of that name.
// Such an open is nxq_open_regular's too: a pipe, a device or a directory in
// the file's place is refused (nxq_open_failure names it), never waited on
// nor written into; a link to a regular file is written where it leads. A
// reading mode tries, in order: an absolute name as given, the per-user
// directory, the same lower-cased, the data directory, the same lower-cased,
// the working directory, the same lower-cased. Every reading open is
// nxq_open_regular's: a name that holds something other than a regular file
// ends the search with a failure rather than passing it over for the next
// place, so that a player's copy never hides behind the shipped one.
FILE* nxq_fopen(const char* name, const char* mode);

// open(2) with the same rules: O_WRONLY, O_RDWR, O_CREAT or O_TRUNC open the
// per-user file only (without O_TRUNC after the same copy). No backslash
// conversion. Returns a descriptor or -1. Every open is checked as
// nxq_fopen's opens are.
int nxq_open(const char* name, int flags, mode_t mode);

// The one checked open of a file to be read: open(2) of the path as given,
// which neither waits on a pipe nor takes a terminal (O_NONBLOCK and
// O_NOCTTY are added; O_NONBLOCK is cleared again unless the caller asked
// for it), then refuses whatever is no regular file once its kind is known:
// a directory (errno EISDIR), a pipe, a socket or a device (errno ENXIO).
// A pipe that refuses a writer's open (ENXIO) and a directory that refuses
// it (EISDIR) count as refused for their kind too. Returns a descriptor or
// -1; nxq_open_failure then says why.
int nxq_open_regular(const char* path, int flags, mode_t mode);

// Why the calling thread's last failed reading open (nxq_open_regular,
// nxq_open or nxq_fopen) failed, for a message: "a pipe, not a regular
// file" for a refused kind, or the system's text ("Permission denied").
std::string nxq_open_failure();

// The path that the calling thread's last failed reading open refused for
// its kind (a redirected open tells so which place it stopped at); empty
// when that failure was the system's.
std::string nxq_refused_path();

// The kind of a file that is no regular file, for a message: "a directory",
// "a pipe", "a socket", "a device"; null for a regular file.
const char* nxq_irregular_kind(mode_t mode);

// Writes "<per-user dir>/<name>" whole or not at all: the text goes to a
// temporary file "<name>.quellarios-tmp-XXXXXX" (mkstemp's, a name no player
// would give a file) in the same directory, which is
// flushed, synced and renamed over the old file only when every byte was
// written; the directory is synced after the rename, so that a power cut
// cannot bring the old file back. The writer callback returns false to
// abandon the write. Returns true when the file was replaced: a directory
// that then fails to sync does not undo the rename, which has happened.
// A name marked with nxq_keep_user_file is refused (false, nothing written).
// Where the name is a symbolic link (or a chain of them) the file written is
// the one it leads to (nxq_link_target): the temporary file is made in that
// file's folder, renamed there and that folder synced, and the links stay.
// A link that can't be followed, or into a folder that is missing or can't
// be written, fails with nothing changed. A failure leaves errno set where
// the system gave a reason, and nxq_replace_failure says it.
using nxq_write_fn = bool (*)(FILE* file, void* context);

// Where a write of path lands: path itself, or, where it is a symbolic link,
// the end of its chain of links, each read relative to its own folder when
// it is relative (the last may not exist yet, nor its folder: the write
// finds out). "" with errno set when a link can't be read or the chain is
// longer than the system's 40 (ELOOP).
std::string nxq_link_target(const std::string& path);

// Why the calling thread's last nxq_replace_user_file failed, for a message:
// the system's text ("Read-only file system"), and for a linked file where
// the link leads ("it links to /x/pilots.sav (No such file or directory)");
// empty when it failed for no such reason (a kept name, the writer's own
// refusal) or has not failed.
std::string nxq_replace_failure();

// The temporary file a write of target (a whole path) goes through before
// its rename, as nxq_replace_user_file makes it: a new file (mode 0600,
// closed on exec) named "<target>.quellarios-tmp-XXXXXX" beside it, which
// nothing else is named and nxq_remove_unfinished_writes recognises.
// Returns the stream, writing, and its path in temporary; null when none
// could be made.
FILE* nxq_create_temporary(const std::string& target, std::string* temporary);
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
// by "quellarios-tmp-" and six of mkstemp's characters (A-Z, a-z, 0-9).
// Where the name is a link (nxq_link_target), the folder of the file it
// leads to is looked at too, for that file's names of this form alone
// (older versions never wrote there); those are answered as whole paths.
// Older versions named theirs "<file name>." and the six characters alone,
// which a player's own copy ("Options.txt.backup", "quellarios.sav.june12")
// may match; of those only names that no person gives are removed: six
// characters that hold a digit and make at least five runs of one kind
// (small letters, a capital and the small letters after it, digits), such
// as "a1B2c3": a name made of words and numbers has fewer in six characters.
// Links (and what they point to), directories and every other name stay.
// So does a match changed within the last minute: it may be the write in
// progress of another running copy of the game or of quellarios-config.
// Returns the removed files' names relative to the per-user directory, with
// slashes; nothing before nxq_init.
std::vector<std::string> nxq_remove_unfinished_writes(const std::vector<std::string>& names);

// Sets a file that could not be read aside for the player to recover, under
// the first free name of "<path>.damaged", "<path>.damaged.1", ... up to
// "<path>.damaged.99": nothing that stands under one of those names is ever
// replaced, not even what another process puts there meanwhile (the move
// is one rename that refuses to replace, or a hard link and an unlink where
// the file system can't do that). Returns the name given (the whole path),
// or "" with the reason in error: the system's, or that every name is taken.
// A symbolic link to a regular file stays, so that the player's link keeps
// leading where the next write goes: the file it leads to is set aside,
// beside itself. A link into a folder that is missing stays too (false,
// and the reason says so); a link to anything else (a device, a directory,
// itself) is set aside itself.
std::string nxq_set_aside_file(const std::string& path, std::string* error);

// How a message names the copy nxq_set_aside_file made of path: its file
// name where it lies beside path, else its whole path (a linked file's copy
// lies beside the file, in another folder).
std::string nxq_aside_name(const std::string& path, const std::string& kept);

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
