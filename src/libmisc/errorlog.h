// The one error print of the program: "!Err! ", the formatted message, a newline, on standard error
// (standard output keeps what a run reports when it works).
#pragma once

void ErrorLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
