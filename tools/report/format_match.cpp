/*
 * Matches a log message against a printf-style format. The format is first split into literal Text
 * pieces and typed conversion pieces, and then a backtracking Matcher is run over the message.
 * FormatPattern parses once in its constructor and keeps valid_ false for a format it cannot
 * parse, which makes every Match return false. MatchFormat builds a fresh pattern on each call.
 * Both the format and the message pass through Normalized, so CRLF pairs and surrounding blanks
 * never affect the result.
 */
#include "report/format_match.h"

#include <cwchar>
#include <cwctype>

namespace {

using PieceKind = FormatPattern::PieceKind;
using Piece = FormatPattern::Piece;

// Drops the carriage return of each CRLF pair, so "a\r\nb" becomes "a\nb", then trims spaces, tabs
// and line breaks at both ends; a lone carriage return inside the text is kept.
std::wstring Normalized(const std::wstring& text) {
  std::wstring out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') continue;
    out.push_back(text[i]);
  }
  const wchar_t* blanks = L" \t\r\n";
  const size_t first = out.find_first_not_of(blanks);
  if (first == std::wstring::npos) return std::wstring();
  const size_t last = out.find_last_not_of(blanks);
  return out.substr(first, last - first + 1);
}

// Splits a format into literal text and conversions; false for a format
// this matcher does not know (a rule's mistake, never the log's).
bool Parse(const std::wstring& format, std::vector<Piece>* pieces) {
  std::wstring text;
  size_t i = 0;
  while (i < format.size()) {
    if (format[i] != L'%') {
      text.push_back(format[i++]);
      continue;
    }
    // A doubled percent sign is literal text and produces no conversion.
    ++i;
    if (i < format.size() && format[i] == L'%') {
      text.push_back(L'%');
      ++i;
      continue;
    }
    while (i < format.size() && std::wcschr(L"-+ #0", format[i]) != nullptr) ++i;
    while (i < format.size() && std::iswdigit(format[i])) ++i;
    if (i < format.size() && format[i] == L'.') {
      ++i;
      while (i < format.size() && std::iswdigit(format[i])) ++i;
    }
    // After flags, width and precision, either "I64" or any run of h, l, L, q, j, z, t is skipped.
    // None of these limit what the conversion matches, so "%08X" and "%llu" match like "%X" and
    // "%u".
    if (format.compare(i, 3, L"I64") == 0) {
      i += 3;
    } else {
      while (i < format.size() && std::wcschr(L"hlLqjzt", format[i]) != nullptr) ++i;
    }
    // A format that ends in a lone percent sign or in bare modifiers cannot be parsed.
    if (i >= format.size()) return false;
    Piece piece;
    switch (format[i]) {
      case L's':
      case L'S':
        piece.kind = PieceKind::String;
        break;
      case L'd':
      case L'i':
        piece.kind = PieceKind::Signed;
        break;
      case L'u':
        piece.kind = PieceKind::Unsigned;
        break;
      case L'x':
      case L'X':
        piece.kind = PieceKind::Hex;
        break;
      case L'c':
      case L'C':
        piece.kind = PieceKind::Char;
        break;
      default:
        return false;
    }
    ++i;
    // Literal text gathered so far is flushed before the conversion, so the pieces follow the
    // format's order.
    if (!text.empty()) {
      Piece literal;
      literal.text = text;
      pieces->push_back(literal);
      text.clear();
    }
    pieces->push_back(piece);
  }
  // Text after the last conversion becomes the final piece.
  if (!text.empty()) {
    Piece literal;
    literal.text = text;
    pieces->push_back(literal);
  }
  return true;
}

bool IsHexDigit(wchar_t c) { return std::iswxdigit(c) != 0; }
bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// Recursive backtracking over pieces_. captured works as a stack: each conversion pushes its text
// before trying the rest and pops it when the rest fails, so on success it holds exactly one entry
// per conversion. It keeps references, so the pieces and the message must outlive it.
class Matcher {
 public:
  Matcher(const std::vector<Piece>& pieces, const std::wstring& message)
      : pieces_(pieces), message_(message) {}

  bool Match(size_t piece, size_t at, std::vector<std::wstring>* captured) {
    // Success needs every piece used and the whole message consumed.
    if (piece == pieces_.size()) return at == message_.size();
    const Piece& current = pieces_[piece];
    switch (current.kind) {
      case PieceKind::Text:
        return message_.compare(at, current.text.size(), current.text) == 0 &&
               Match(piece + 1, at + current.text.size(), captured);
      case PieceKind::String:
        // As few characters as let the rest match.
        for (size_t end = at; end <= message_.size(); ++end) {
          // With "Copied %s to %s" and "Copied a to b to c", the first %s takes "a" and the second
          // takes "b to c", since only that reaches the end of the message.
          if (TryCapture(piece, at, end, captured)) return true;
        }
        return false;
      case PieceKind::Char:
        // A character conversion takes exactly one character, whatever it is.
        return at < message_.size() && TryCapture(piece, at, at + 1, captured);
      default:
        break;
    }
    // A number: its longest run first, shorter ones when the rest fails.
    size_t start = at;
    // Only a signed conversion may start with a sign; the sign is part of the captured text, and a
    // sign with no digit after it fails below.
    if (current.kind == PieceKind::Signed && at < message_.size() &&
        (message_[at] == L'-' || message_[at] == L'+')) {
      ++start;
    }
    size_t end = start;
    while (end < message_.size() &&
           (current.kind == PieceKind::Hex ? IsHexDigit(message_[end]) : IsDigit(message_[end]))) {
      ++end;
    }
    // For "%d%d" against "123", the first conversion tries "123" and leaves nothing for the
    // second, then tries "12", so the captures are "12" and "3".
    for (; end > start; --end) {
      if (TryCapture(piece, at, end, captured)) return true;
    }
    return false;
  }

 private:
  bool TryCapture(size_t piece, size_t at, size_t end, std::vector<std::wstring>* captured) {
    captured->push_back(message_.substr(at, end - at));
    if (Match(piece + 1, end, captured)) return true;
    captured->pop_back();
    return false;
  }

  const std::vector<Piece>& pieces_;
  const std::wstring& message_;
};

}  // namespace

FormatPattern::FormatPattern(const std::wstring& format) {
  // When Parse fails, valid_ stays false and any pieces already parsed are never used.
  valid_ = Parse(Normalized(format), &pieces_);
}

bool FormatPattern::Match(const std::wstring& message, std::vector<std::wstring>* arguments) const {
  if (!valid_) return false;
  // The common case first, without a copy: a message that does not begin
  // with the format's first text is no match.
  if (!pieces_.empty() && pieces_[0].kind == PieceKind::Text) {
    // Runs on the raw message, skipping leading blanks as Normalized would, so most non-matching
    // lines are rejected before any copy is made.
    const size_t start = message.find_first_not_of(L" \t\r\n");
    if (start == std::wstring::npos ||
        message.compare(start, pieces_[0].text.size(), pieces_[0].text) != 0) {
      return false;
    }
  }
  const std::wstring text = Normalized(message);
  std::vector<std::wstring> captured;
  Matcher matcher(pieces_, text);
  if (!matcher.Match(0, 0, &captured)) return false;
  // *arguments is written only on a successful match, and it may be null when only the yes or no
  // is wanted.
  if (arguments != nullptr) *arguments = captured;
  return true;
}

bool MatchFormat(const std::wstring& format, const std::wstring& message,
                 std::vector<std::wstring>* arguments) {
  // Parses format on every call; FormatPattern avoids that for repeated use.
  return FormatPattern(format).Match(message, arguments);
}
