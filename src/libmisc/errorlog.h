// The one error print of the program: "!Err! ", the formatted message, a newline, on stdout.
#pragma once

void ErrorLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
