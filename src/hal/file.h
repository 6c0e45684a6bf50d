// Files and folders of the platform: handles on POSIX descriptors, the executable's folder,
// the user's known folders (XDG on Linux) and the temporary folder.
//
// The game's data files name each other in any letter case. Below a registered data root
// every path component that is not found as spelled is matched case-insensitively against
// its folder, and what was found is remembered. The root itself is used as spelled.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>
#include <cstdio>

namespace hal {

using FileHandle = int64_t;
constexpr FileHandle kInvalidFile = -1;

enum class FileStatus : int32_t {
  kOk = 0,
  kNotFound,       // no such file
  kPathNotFound,   // a folder on the way is missing or is not a folder
  kInvalidName,    // the name cannot name a file (too long, a loop of links, ...)
  kIsFolder,       // the path is a folder, or not a regular file
  kOther,          // anything else (too many open files, ...): may pass on a retry
  kAccessDenied,   // the file's rights do not let this user read it
};
// The status as the end of a log line: "not found", "permission denied", ...
const char* FileStatusText(FileStatus status);

// Opens an existing regular file for reading.
FileStatus FileOpenRead(const char* path, FileHandle* out);
// The same as a stdio stream (for readers that take one); null with the status on failure.
std::FILE* OpenRegularFileToRead(const char* path, FileStatus* status = nullptr);
// Creates or truncates a file for writing.
FileStatus FileOpenWrite(const char* path, FileHandle* out);
void FileCloseHandle(FileHandle handle);
// Reads up to n bytes at the file pointer; false on an error (got holds what was read).
bool FileReadBytes(FileHandle handle, void* dst, uint32_t n, uint32_t* got);
bool FileWriteBytes(FileHandle handle, const void* src, uint32_t n, uint32_t* put);
// Moves the file pointer to pos bytes from the beginning.
bool FileSeekTo(FileHandle handle, int64_t pos);
bool FileSizeOf(FileHandle handle, int64_t* size);
// Length of the regular file at path; -1 when there is none.
int64_t FileLengthAt(const char* path);

// Replaces the file at path with the bytes, never leaving it half written: a temporary made
// beside it (a unique name starting "<name>.tmp.") is written, flushed to the disk, renamed over
// path, and the folder flushed. On failure what was there stays and the temporary is removed.
// Only a regular file is replaced (or one made): a folder, a link, a device or a pipe at path
// is refused with kNotARegularFile. errorOut (when not null) gets the reason.
bool FileReplaceAtomically(const char* path, const void* data, size_t n, int* errorOut);
constexpr int kNotARegularFile = -1;
// True when path names nothing or a regular file (a link is not followed).
bool ReplaceablePath(const char* path);
// Why a file could not be written at path, told before anything is written: 0 when it can be
// (a regular file, or nothing, in a folder this user may write), kNotARegularFile, or the errno
// of the folder (ENOENT, ENOTDIR, EACCES, ...).
int OutputPathProblem(const char* path);
// The reason FileReplaceAtomically gave, as text.
const char* ReplaceErrorText(int error);
// Removes the temporaries FileReplaceAtomically leaves beside path after a crash or a kill
// (files "<name>.tmp" or "<name>.tmp.XXXXXX" that no live write holds); the number removed.
int32_t RemoveStaleTemporaries(const char* path);
// The same for the files of a folder (and of its folders one level down) whose names the
// null-terminated list gives: a temporary of any other file is not the program's to remove.
int32_t RemoveStaleTemporariesIn(const char* folder, const char* const* names, bool subfolders = false);

// Opens path to write it from its start (made when missing, emptied when a regular file), in
// the same step as the check of what is there: a link at path is not followed, and a device, a
// pipe or a folder is refused with kNotARegularFile, never written, emptied or waited on. Null
// on failure; errorOut (when not null) gets the reason, as ReplaceErrorText tells it.
std::FILE* OpenRegularFileToWrite(const char* path, int* errorOut);

// Tests: reads through FileReadBytes of the file at path, by handles FileOpenRead opens from
// now on, stop once `after` bytes of it lie before the file pointer: with a read error, or
// (cut) as if the file ended there. A null path ends the fault.
void SetReadFaultForTests(const char* path, int64_t after, bool cut);

// Renames from to to, never replacing what is at to; false (errno kept) when it cannot.
bool MoveFileNoReplace(const char* from, const char* to);

enum class PathKind : int32_t { kMissing = 0, kFile, kFolder };
PathKind PathAttributes(const char* path);
// Creates one folder; true when it exists afterwards.
bool CreateFolder(const char* path);

// Full path of the running executable as the system gives it (bytes); its length, 0 when
// unknown or longer than size - 1.
size_t ExecutablePath(char* out, size_t size);
// The process's current folder without a trailing separator; its length, 0 when unknown or
// longer than size - 1.
size_t CurrentFolderPath(char* out, size_t size);

enum class KnownFolder : int32_t {
  kLocalAppData,  // $XDG_DATA_HOME/velmarch, else ~/.local/share/velmarch
  kSavedGames,    // the "saves" folder inside the local application data folder
};
// Writes the folder without a trailing separator; false when it cannot be told or does not fit.
bool KnownFolderPath(KnownFolder folder, char* out, size_t size);
// The temporary folder with a trailing '/' ($TMPDIR, else /tmp); its length, 0 when it does not fit.
size_t TempFolderPath(char* out, size_t size);

// Data roots below which names are matched case-insensitively. A few slots, so each owner of a
// root replaces only its own; null or empty clears the slot. Changing a root forgets what was
// resolved.
constexpr int kCaseFoldRootSlots = 4;
void SetCaseFoldRoot(int slot, const char* folder);
// Length of the registered root that begins the path (ASCII case-insensitive, followed by '/'
// or the end); 0 when the path lies below none.
size_t CaseFoldRootLength(const char* path);
// Forgets every resolved name (tests; files renamed behind our back).
void ClearCaseFoldCache();

}  // namespace hal

// Save files: folders made by absolute path (never by changing the current folder, which other
// threads rely on), removals whose failures do not matter, and the times shown beside a save.
namespace hal {

// Creates every folder of an absolute path, the path itself included; true when it is a folder
// afterwards. A relative path is refused.
bool CreateFolderPath(const char* path);
// Remove a file, or a folder that is empty; failures are ignored.
void RemoveFileQuietly(const char* path);
void RemoveEmptyFolderQuietly(const char* path);
// A folder of files replaced as one (a save slot): the new files are written into a folder
// staged beside it, "<path>.tmp.XXXXXX", which then takes the old one's place in one step.
// StageFolderBeside makes that folder (its path into staged) and holds it locked until
// ReleaseStagedFolder, so that a sweep tells it from one an interrupted write left; -1 (errno
// kept) when it cannot be made.
int StageFolderBeside(const char* path, char* staged, size_t size);
void ReleaseStagedFolder(int lock);
// Writes a new file whole and flushed to the disk (in a staged folder, which is the temporary);
// never replaces anything. errorOut gets the reason, as ReplaceErrorText tells it.
bool WriteNewFile(const char* path, const void* data, size_t n, int* errorOut);
// Puts what is at from also at to, never replacing: a hard link (a link is linked, not
// followed), else a copy of a regular file or of a link. False (errno kept) when neither works.
bool LinkOrCopyFile(const char* from, const char* to);
// Makes the staged folder the one at path in one step: exchanged with what is there (the staged
// name then holds the old folder), or renamed into place when nothing is. Where the file system
// cannot exchange, the old folder is first moved to "<path>.old" (the sweep puts it back when a
// kill comes between the two renames). The folders are flushed. False (errno kept) on failure,
// with both folders as they were.
bool PutStagedFolderInPlace(const char* staged, const char* path);
// True when anything is at path, a link that leads nowhere or round in a loop included.
bool PathPresent(const char* path);
// The names in a folder, "." and ".." left out; false when it cannot be read.
bool ListFolder(const char* path, std::vector<std::string>* names);
// Removes a folder and all in it; links are removed, never followed. Failures are ignored.
void RemoveFolderTree(const char* path);
// Removes the staged folders of a folder that no live write holds, for the entries whose names
// `ours` accepts, and settles what a kill between the two renames of a swap left ("<name>.old":
// put back when <name> is missing, removed when it is there). The number removed or put back.
int32_t RemoveStaleStagedFolders(const char* folder, bool (*ours)(const char* name));
// Last-write time of a file in nanoseconds since 1970; false when it cannot be told.
bool FileLastWriteTime(const char* path, int64_t* out);
// Wall-clock time in the local time zone.
struct LocalTime {
  int32_t year, month, day, hour, minute, second;
};
bool LocalTimeNow(LocalTime* out);

}  // namespace hal
