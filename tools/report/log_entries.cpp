/*
 * Splits a log file's text into physical lines and then groups them into entries. A line whose
 * stamp ParseLinePrefix accepts opens a block that runs up to the next stamped line.
 * ParseLineSuffix, tried from the block's end, decides where the entry's message stops. Nonblank
 * lines outside any entry are recorded as skipped, with their 1-based number and the count of
 * entries before them. The message keeps its continuation lines joined with line feeds and loses
 * the source suffix, whose file, function and line go into the entry.
 */
#include "log_entries.h"

#include "run/log/log.h"

namespace {

// Reads exactly count decimal digits; any other character, or a text too short, fails and leaves
// *value untouched.
bool ReadDigits(const std::wstring& text, size_t at, size_t count, int* value) {
  if (at + count > text.size()) return false;
  int result = 0;
  for (size_t i = at; i < at + count; ++i) {
    if (text[i] < L'0' || text[i] > L'9') return false;
    result = result * 10 + (text[i] - L'0');
  }
  *value = result;
  return true;
}

// Each digit shifts the result four bits, so the eight digits read for the thread fill a DWORD
// exactly.
bool ReadHex(const std::wstring& text, size_t at, size_t count, DWORD* value) {
  if (at + count > text.size()) return false;
  DWORD result = 0;
  for (size_t i = at; i < at + count; ++i) {
    const wchar_t c = text[i];
    unsigned digit = 0;
    if (c >= L'0' && c <= L'9') {
      digit = static_cast<unsigned>(c - L'0');
    } else if (c >= L'A' && c <= L'F') {
      digit = static_cast<unsigned>(c - L'A' + 10);
    } else if (c >= L'a' && c <= L'f') {
      digit = static_cast<unsigned>(c - L'a' + 10);
    } else {
      return false;
    }
    result = (result << 4) | digit;
  }
  *value = result;
  return true;
}

bool Is(const std::wstring& text, size_t at, wchar_t c) {
  return at < text.size() && text[at] == c;
}

struct LevelWord {
  const wchar_t* word;
  DWORD level;
};
// Each word is matched together with the space after it, and no word is the start of another, so
// the order of this table does not change which level is found.
constexpr LevelWord kLevelWords[] = {{L"[DEBUG]", LOG_LEVEL_DEBUG},
                                     {L"[INFO]", LOG_LEVEL_INFO},
                                     {L"[ERROR]", LOG_LEVEL_ERROR},
                                     {L"[WARN]", LOG_LEVEL_WARN}};

// Physical lines of text: split at line feeds, a carriage return before one
// dropped, zero characters removed. *torn is set when the last line has no
// line end.
std::vector<std::wstring> PhysicalLines(const std::wstring& text, bool* torn) {
  std::vector<std::wstring> lines;
  std::wstring current;
  bool pending = false;
  for (const wchar_t c : text) {
    // Zero characters are dropped first, so they neither split lines nor count as content.
    if (c == L'\0') continue;
    if (c == L'\n') {
      if (!current.empty() && current.back() == L'\r') current.pop_back();
      lines.push_back(current);
      current.clear();
      pending = false;
      continue;
    }
    current.push_back(c);
    pending = true;
  }
  *torn = pending;
  if (pending) {
    // pending is set only after a character is appended, so current is not empty here.
    if (current.back() == L'\r') current.pop_back();
    lines.push_back(current);
  }
  return lines;
}

bool IsBlank(const std::wstring& line) {
  return line.find_first_not_of(L" \t\r") == std::wstring::npos;
}

}  // namespace

bool ParseLinePrefix(const std::wstring& physical, LogLine* line, size_t* messageStart) {
  // "DD-MM HH:MM:SS.mmm:TTTTTTTT"
  LogLine parsed;
  // Fixed columns: day 0-1, month 3-4, hour 6-7, minute 9-10, second 12-13, milliseconds 15-17 and
  // thread 19-26 in hex, with their separators between them and a space at 27.
  if (!ReadDigits(physical, 0, 2, &parsed.day) || !Is(physical, 2, L'-') ||
      !ReadDigits(physical, 3, 2, &parsed.month) || !Is(physical, 5, L' ') ||
      !ReadDigits(physical, 6, 2, &parsed.hour) || !Is(physical, 8, L':') ||
      !ReadDigits(physical, 9, 2, &parsed.minute) || !Is(physical, 11, L':') ||
      !ReadDigits(physical, 12, 2, &parsed.second) || !Is(physical, 14, L'.') ||
      !ReadDigits(physical, 15, 3, &parsed.millisecond) || !Is(physical, 18, L':') ||
      !ReadHex(physical, 19, 8, &parsed.threadId) || !Is(physical, 27, L' ')) {
    return false;
  }
  // Only ranges are checked: the day is not checked against the month, and a second of 60 is
  // accepted.
  if (parsed.day < 1 || parsed.day > 31 || parsed.month < 1 || parsed.month > 12 ||
      parsed.hour > 23 || parsed.minute > 59 || parsed.second > 60) {
    return false;
  }
  // The tag, right-aligned: spaces, then one word.
  size_t at = 28;
  while (Is(physical, at, L' ')) ++at;
  const size_t tagStart = at;
  while (at < physical.size() && physical[at] != L' ') ++at;
  // The tag must be followed by a space; a line that ends right after the tag has no level.
  if (at == tagStart || !Is(physical, at, L' ')) return false;
  // The level, right-aligned: spaces, then its word, then one space.
  while (Is(physical, at, L' ')) ++at;
  for (const LevelWord& word : kLevelWords) {
    const std::wstring text = word.word;
    // The space after the level word is skipped too, so the message starts right after it.
    if (physical.compare(at, text.size(), text) == 0 && Is(physical, at + text.size(), L' ')) {
      parsed.level = word.level;
      *messageStart = at + text.size() + 1;
      *line = parsed;
      return true;
    }
  }
  // An unknown level word means the line does not start with a stamp.
  return false;
}

bool ParseLineSuffix(const std::wstring& text, LogLine* line, size_t* suffixStart) {
  // " [file function:line]" read from the end: the message before it may
  // hold brackets of its own.
  if (text.empty() || text.back() != L']') return false;
  // For "Done [a.cpp Run:42]", the digit walk stops at the colon at 15, open is 5, inside is
  // "a.cpp Run", the digits are "42", and *suffixStart is 4, the space before the bracket.
  const size_t close = text.size() - 1;
  size_t colon = close;
  while (colon > 0 && text[colon - 1] >= L'0' && text[colon - 1] <= L'9') --colon;
  // The suffix needs at least one digit right after a colon.
  if (colon == close || colon == 0 || text[colon - 1] != L':') return false;
  --colon;
  const size_t open = text.rfind(L'[', colon);
  if (open == std::wstring::npos || open == 0 || text[open - 1] != L' ') return false;
  const std::wstring inside = text.substr(open + 1, colon - open - 1);
  // An opening bracket on an earlier line, or one that encloses another ']', is not taken as the
  // suffix.
  if (inside.find_first_of(L"\n]") != std::wstring::npos) return false;
  const size_t space = inside.find(L' ');
  if (space == std::wstring::npos || space == 0) return false;
  const std::wstring digits = text.substr(colon + 1, close - colon - 1);
  // Nine digits at most keep the value within what std::stoul and unsigned can hold.
  if (digits.size() > 9) return false;
  line->sourceFile = inside.substr(0, space);
  line->function = inside.substr(space + 1);
  line->sourceLine = static_cast<unsigned>(std::stoul(digits));
  *suffixStart = open - 1;
  return true;
}

LogFileScan ScanLogText(const std::wstring& text, const std::wstring& fileName) {
  LogFileScan scan;
  bool torn = false;
  const std::vector<std::wstring> lines = PhysicalLines(text, &torn);
  scan.tornEnd = torn;

  auto skip = [&scan](size_t index, const std::wstring& line) {
    if (IsBlank(line)) return;
    // Blank lines are never reported; entriesBefore is the count at the moment of skipping, so
    // damage after an entry counts that entry.
    scan.skipped.push_back({index + 1, scan.entries.size()});
  };

  size_t index = 0;
  while (index < lines.size()) {
    LogLine entry;
    size_t messageStart = 0;
    if (!ParseLinePrefix(lines[index], &entry, &messageStart)) {
      skip(index, lines[index]);
      ++index;
      continue;
    }
    // The block: this line and the ones after it up to the next stamp.
    size_t end = index + 1;
    // Only whether later lines carry a stamp matters here; the fields they parse into are
    // discarded.
    LogLine ignored;
    size_t ignoredStart = 0;
    while (end < lines.size() && !ParseLinePrefix(lines[end], &ignored, &ignoredStart)) ++end;
    // The entry ends at the last line of the block that ends with a source
    // suffix; lines after it are damage. Without one the entry was cut
    // short: at the end of the text all of it is kept (the last write), else
    // only its first line and the rest is damage.
    size_t entryEnd = index + 1;
    bool suffixFound = false;
    size_t suffixLength = 0;
    LogLine source;
    // Scans the block from its last line upwards and stops at the first line with a suffix, which
    // is the last such line in the block.
    for (size_t i = end; i-- > index && !suffixFound;) {
      // On the first line the stamp is cut off, so the suffix is searched for only in the message.
      const std::wstring tail = i == index ? lines[i].substr(messageStart) : lines[i];
      size_t start = 0;
      if (ParseLineSuffix(tail, &source, &start)) {
        suffixFound = true;
        entryEnd = i + 1;
        suffixLength = tail.size() - start;
      }
    }
    // With no suffix before the end of the text, entryEnd stays at index + 1 and only the first
    // line is kept.
    if (!suffixFound && end == lines.size()) entryEnd = end;
    std::wstring message = lines[index].substr(messageStart);
    for (size_t i = index + 1; i < entryEnd; ++i) message.append(1, L'\n').append(lines[i]);
    if (suffixFound) {
      // The suffix lies at the end of the last joined line, so cutting its length from the end of
      // the message removes it exactly.
      message.resize(message.size() - suffixLength);
      entry.sourceFile = source.sourceFile;
      entry.function = source.function;
      entry.sourceLine = source.sourceLine;
    }
    entry.message = message;
    // Line breaks left at the end are removed, for example when the suffix stood alone on the last
    // line.
    while (!entry.message.empty() &&
           (entry.message.back() == L'\n' || entry.message.back() == L'\r')) {
      entry.message.pop_back();
    }
    entry.logFile = fileName;
    // fileLine is the 1-based number of the stamped line.
    entry.fileLine = index + 1;
    scan.entries.push_back(entry);
    for (size_t i = entryEnd; i < end; ++i) skip(i, lines[i]);
    // The next pass starts at the next stamped line, so each line is either part of one entry or
    // skipped.
    index = end;
  }
  return scan;
}
