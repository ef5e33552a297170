// Secrets reach agentcfg on standard input, never on its command line, where
// the process list and the shell history would keep them.
#pragma once

#include <string>

// The option that takes a value from standard input instead of the command line.
extern const wchar_t kStdinOption[];

// Reads standard input to its end (at most 64 KiB) as UTF-8 and keeps its
// first line without the line end. False when nothing can be read, the text
// is not UTF-8 or the line is empty.
bool ReadSecretLine(std::wstring* line);

// Overwrites the characters before the text is let go.
void WipeText(std::wstring* text);
