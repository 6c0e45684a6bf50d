// Data files the game could not use. Each is named once per run, with the reason, in one
// line "cannot load PATH: WHY", and counted: a run that refused one of its files did not work.
// The file system's start begins a run.
#pragma once
#include <cstdint>

struct FileRecord;

void LogRefusedFile(const char* path, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Counts a file refused by a reader whose own line names it, once per run, with no line more.
void CountRefusedFile(const char* path);
// Files named since the run began.
int32_t RefusedFileCount();
void ResetRefusedFiles();

// Opens a file the caller needs; when it cannot be opened, the line above with the reason.
// (FileOpen itself names a file that is there and cannot be opened; an absent one is left to
// its caller, who alone knows whether it may be absent.)
int32_t FileOpenNeeded(FileRecord* record, const char* name, int32_t flags = 0);
