// Matching a log message against one of the program's own printf formats
// (the wide formats of its sources), so that a rule of the report reads as
// the line it stands for and a reader can find it with grep.
#pragma once

#include <string>
#include <vector>

// True when message is what format prints for some arguments; *arguments
// then holds the text of each conversion, in order (%% takes none). Handles
// %s %S %ls %d %i %u %lu %ld %x %X %08X %I64d %I64u %lld %llu %c %% with
// flags, width and precision. A text conversion takes as few characters as
// lets the rest of the format match (it may hold parentheses, blanks and
// line breaks). Line ends are compared as "\n", and blanks and line breaks
// at either end of the format and the message do not count. The message is
// data: it is never used as a format.
bool MatchFormat(const std::wstring& format, const std::wstring& message,
                 std::vector<std::wstring>* arguments);

// The same with the format read once, for a format tried on many lines.
class FormatPattern {
 public:
  explicit FormatPattern(const std::wstring& format);
  bool Match(const std::wstring& message, std::vector<std::wstring>* arguments) const;

  enum class PieceKind { Text, String, Signed, Unsigned, Hex, Char };
  struct Piece {
    PieceKind kind = PieceKind::Text;
    std::wstring text;  // the literal text of a Text piece
  };

 private:
  bool valid_ = false;
  std::vector<Piece> pieces_;
};
