/*
 * Builds numbered damaged copies of a valid file for the mutation tests. The VariantSet
 * constructor fills fixed_ once, in a set order: truncations, then encodings and line-end forms,
 * then per-value edits found by FindValueSpans, then per-field edits of binary files. Make returns
 * one of these or, past their end, a random variant that MakeRandom derives from the seed and the
 * variant number alone. No variant depends on another, so any index can be rebuilt on its own.
 * Splice, WidenBytes and the line helpers produce each edited byte string from a copy of the valid
 * bytes.
 */
#include "mutation/mutation_generator.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace mutation {

namespace {

// Cut points: every length below this, and a few near the end of larger files.
constexpr size_t kTruncateAll = 1024;

// Texts a number is replaced with: numbers at and past each limit, the forms
// a number parser may half accept, and a few that are no number at all.
const char* const kNumberTexts[] = {
    "0",
    "-0",
    "1",
    "-1",
    "+1",
    " 1",
    "01",
    "0x10",
    "1e3",
    "1.5",
    "2147483647",
    "2147483648",
    "-2147483648",
    "-2147483649",
    "4294967295",
    "4294967296",
    "9223372036854775807",
    "9223372036854775808",
    "-9223372036854775809",
    "18446744073709551615",
    "18446744073709551616",
    "99999999999999999999999999999999",
    "7FFFFFFF",
    "80000000",
    "FFFFFFFF",
    "100000000",
    "FFFFFFFFFFFFFFFF",
    "1e400",
    "-1e400",
    "NaN",
    "abc",
};

// Texts any other value is replaced with: quoting, comments and format
// characters, JSON that is no text, text in other encodings, and names that
// lead out of a folder or name a device.
const char* const kOddTexts[] = {
    "%s%s%s%s%n",
    "\"\"",
    "\"quoted\"",
    "v ; comment",
    "\t",
    "=",
    "[x]",
    "{}",
    "[]",
    "null",
    "true",
    "\\u0000",
    "\\ud800",
    "\xC3\xA9\xC3\xA8",  // UTF-8 text
    "\xE9\xE8",          // 8-bit text that is no UTF-8
    "\xFF\xFE",
    "\xEF\xBB\xBF",
    "\x80\x81\x82",
    "..\\..\\x.exe",
    "..",
    ".",
    "sub\\x.exe",
    "sub/x.exe",
    "C:\\x.exe",
    "\\\\host\\s\\x.exe",
    "x.exe:stream",
    "x*.exe",
    "CON",
    "nul.exe",
    "COM1",
    "LPT1.txt",
};

// Texts a JSON key is replaced with.
const char* const kKeyTexts[] = {"\xC3\xA9\xC3\xA8", "\xE9\xE8", "\\u0000"};

// Lengths of huge values: around each buffer and field the readers use.
const size_t kHugeTextLengths[] = {5,   6,   7,   31,  32,  33,  39,   40,   41,   99,   100,  101,
                                   259, 260, 261, 511, 512, 513, 1023, 1024, 1025, 2048, 65536};
// Lengths of the digit runs that replace numeric values, placed around the same buffer sizes as
// the huge texts.
const size_t kHugeNumberLengths[] = {31, 32, 33, 259, 260, 261, 512, 65536};

// Bytes that MakeRandom plants singly or in long runs: NUL, high bytes, line ends, a blank and the
// punctuation that INI, JSON and format strings depend on.
const unsigned char kInterestingBytes[] = {0x00, 0xFF, '\r', '\n', '[', ']',  '=',  ';',  '"', '{',
                                           '}',  ':',  ',',  '\\', '%', 0x80, 0xC0, 0xFE, ' '};
// MakeRandom draws with Below(64), so only the first 64 characters of this string are ever
// planted.
const char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=";

// Label text such as "cut at 12" for a variant's what field.
std::string Describe(const char* what, size_t a) {
  return std::string(what) + " " + std::to_string(a);
}

// Little-endian bytes of a number, as wide as the field.
Bytes FieldValue(uint64_t value, size_t size) {
  Bytes bytes(size);
  // Bytes past the eighth stay zero, so a 16-byte field set to 0xFF reads FF followed by fifteen
  // zero bytes.
  for (size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<unsigned char>(i < 8 ? value >> (8 * i) : 0);
  return bytes;
}

// The lines of a text, each with its line end.
std::vector<Bytes> SplitLines(const Bytes& text) {
  std::vector<Bytes> lines;
  Bytes line;
  for (unsigned char c : text) {
    line.push_back(c);
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    }
  }
  // A last line without '\n' is kept as its own entry, so JoinLines of the result gives back the
  // input byte for byte.
  if (!line.empty()) lines.push_back(line);
  return lines;
}

Bytes JoinLines(const std::vector<Bytes>& lines) {
  Bytes text;
  for (const Bytes& line : lines) text.insert(text.end(), line.begin(), line.end());
  return text;
}

Bytes ReplaceLineEnds(const Bytes& text, const std::string& end) {
  Bytes out;
  for (unsigned char c : text) {
    // Every '\r' is dropped, lone ones too, and each '\n' becomes end, so "a\r\nb\n" with end "\r"
    // gives "a\rb\r".
    if (c == '\r') continue;
    if (c == '\n') {
      out.insert(out.end(), end.begin(), end.end());
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace

// One SplitMix64 step: the state advances by a fixed odd constant and the sum is scrambled by
// xor-shifts and two multiplies, so the sequence depends on the seed alone.
uint64_t Random::Next() {
  uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// Plain modulo of the next output; the same seed always yields the same sequence of picks, which
// replaying a variant relies on.
size_t Random::Below(size_t bound) { return bound == 0 ? 0 : static_cast<size_t>(Next() % bound); }

// Spans are offsets into text: for INI, each value after a line's first '='; for JSON, each string
// body or bare token. Other shapes give no spans.
std::vector<Span> FindValueSpans(const Bytes& text, Shape shape) {
  std::vector<Span> spans;
  if (shape == Shape::kIni) {
    size_t lineStart = 0;
    while (lineStart < text.size()) {
      size_t lineEnd = lineStart;
      while (lineEnd < text.size() && text[lineEnd] != '\n') ++lineEnd;
      size_t valueEnd = lineEnd;
      // A CRLF line keeps its '\r' out of the value, so "k=1\r\n" gives the span of "1" only.
      if (valueEnd > lineStart && text[valueEnd - 1] == '\r') --valueEnd;
      for (size_t i = lineStart; i < valueEnd; ++i) {
        if (text[i] == '=') {
          // Numeric means non-empty and all hex digits, so "k=ff" and also "k=cafe" get the number
          // texts, while "k=" and "k=1.5" get the odd texts.
          bool numeric = i + 1 < valueEnd;
          for (size_t j = i + 1; j < valueEnd; ++j) numeric = numeric && std::isxdigit(text[j]);
          spans.push_back({i + 1, valueEnd, numeric, false});
          break;
        }
      }
      // Stepping past '\n' also moves beyond the end of the text when the last line has no line
      // end, which ends the loop.
      lineStart = lineEnd + 1;
    }
  } else if (shape == Shape::kJson) {
    size_t i = 0;
    while (i < text.size()) {
      unsigned char c = text[i];
      if (c == '"') {
        // The scan steps over a backslash and the character after it, so an escaped quote does not
        // end the string. On an unterminated string j can reach or pass the end, which is why the
        // span end is capped with std::min.
        size_t j = i + 1;
        while (j < text.size() && text[j] != '"') j += text[j] == '\\' ? 2 : 1;
        size_t after = j + 1;
        while (after < text.size() && std::isspace(text[after])) ++after;
        // A string counts as a key when the next non-blank after its closing quote is ':'. In {"a"
        // : 1}, the span of a is a key and 1 is a numeric value.
        const bool key = after < text.size() && text[after] == ':';
        spans.push_back({i + 1, std::min(j, text.size()), false, key});
        i = j + 1;
      } else if (c == '-' || std::isdigit(c) || std::isalpha(c)) {
        // Bare tokens run over letters, digits, '-', '+' and '.', so true, false and null are
        // marked numeric too, as are 1e3 and -0.5.
        size_t j = i;
        while (j < text.size() &&
               (std::isalnum(text[j]) || text[j] == '-' || text[j] == '+' || text[j] == '.')) {
          ++j;
        }
        spans.push_back({i, j, true, false});
        i = j;
      } else {
        // Braces, brackets, commas, colons and blanks are stepped over.
        ++i;
      }
    }
  }
  return spans;
}

// Requires begin <= end <= bytes.size(); with begin == end it only inserts, as for "NUL in the
// middle".
Bytes Splice(const Bytes& bytes, size_t begin, size_t end, const std::string& replacement) {
  Bytes out(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(begin));
  out.insert(out.end(), replacement.begin(), replacement.end());
  out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(end), bytes.end());
  return out;
}

// Each byte becomes two with a zero byte: 'A' gives 41 00, or 00 41 when bigEndian is set. Bytes
// above 0x7F thus become U+0080 to U+00FF and are not decoded as UTF-8.
Bytes WidenBytes(const Bytes& text, bool bigEndian) {
  Bytes out;
  for (unsigned char c : text) {
    if (bigEndian) out.push_back(0);
    out.push_back(c);
    if (!bigEndian) out.push_back(0);
  }
  return out;
}

VariantSet::VariantSet(Bytes valid, Shape shape, uint64_t seed, size_t randomCount,
                       std::vector<BinaryField> fields, bool cuts)
    : valid_(std::move(valid)),
      shape_(shape),
      seed_(seed),
      randomCount_(randomCount),
      fields_(std::move(fields)) {
  // The order of these four steps fixes the variant numbers; reordering or adding steps shifts
  // every later index, so a recorded index would no longer replay the same bytes.
  if (cuts) AddTruncations();
  AddEncodings();
  AddValueEdits();
  AddFieldEdits();
}

void VariantSet::AddTruncations() {
  // Cuts run from length 0 to one byte short of the whole file, capped at 1024: a 100-byte file
  // gives lengths 0 to 99, and a 5000-byte file gives 0 to 1024.
  const size_t all = std::min(valid_.size(), kTruncateAll + 1);
  for (size_t length = 0; length < all; ++length) {
    fixed_.push_back({Describe("cut at", length), Bytes(valid_.begin(), valid_.begin() + length)});
  }
  if (valid_.size() <= kTruncateAll + 1) return;
  const size_t size = valid_.size();
  // Larger files get a few more cuts: for 5000 bytes these are 2500, 4992, 4996, 4998 and 4999.
  // Lengths the loop above already made are skipped, so a 1026-byte file gains only 1022 and 1025.
  for (size_t length : {size / 2, size - 8, size - 4, size - 2, size - 1}) {
    if (length <= kTruncateAll) continue;
    fixed_.push_back({Describe("cut at", length), Bytes(valid_.begin(), valid_.begin() + length)});
  }
}

void VariantSet::AddEncodings() {
  // Binary files have no text form to re-encode.
  if (shape_ == Shape::kBinary) return;
  const Bytes& text = valid_;
  auto add = [this](const char* what, Bytes bytes) { fixed_.push_back({what, std::move(bytes)}); };
  Bytes le = WidenBytes(text, false);
  Bytes be = WidenBytes(text, true);
  Bytes bom16le = {0xFF, 0xFE};
  Bytes bom16be = {0xFE, 0xFF};
  Bytes bom8 = {0xEF, 0xBB, 0xBF};
  Bytes withBom;
  withBom = bom16le;
  withBom.insert(withBom.end(), le.begin(), le.end());
  add("UTF-16LE with BOM", withBom);
  add("UTF-16LE without BOM", le);
  withBom = bom16be;
  withBom.insert(withBom.end(), be.begin(), be.end());
  add("UTF-16BE with BOM", withBom);
  withBom = bom8;
  withBom.insert(withBom.end(), text.begin(), text.end());
  add("UTF-8 BOM", withBom);
  withBom = bom16le;
  withBom.insert(withBom.end(), text.begin(), text.end());
  add("UTF-16LE BOM before 8-bit text", withBom);
  // The first size/2 bytes stay 8-bit and the rest are widened, so "abcd" becomes a b c 00 d 00.
  Bytes half(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(text.size() / 2));
  Bytes rest = WidenBytes(
      Bytes(text.begin() + static_cast<std::ptrdiff_t>(text.size() / 2), text.end()), false);
  half.insert(half.end(), rest.begin(), rest.end());
  add("first half 8-bit, second half UTF-16LE", half);
  add("LF line ends", ReplaceLineEnds(text, "\n"));
  add("CR line ends", ReplaceLineEnds(text, "\r"));
  add("no line ends", ReplaceLineEnds(text, ""));
  add("blank lines between", ReplaceLineEnds(text, "\r\n\r\n"));
  // The length is given because a "\0" literal passed alone would build an empty string, which
  // would make this the same as "no line ends".
  add("NUL line ends", ReplaceLineEnds(text, std::string("\0", 1)));
  Bytes indented;
  for (const Bytes& line : SplitLines(text)) {
    indented.push_back('\t');
    indented.push_back(' ');
    indented.insert(indented.end(), line.begin(), line.end());
  }
  add("lines indented", indented);
  Bytes upper = text, lower = text;
  for (unsigned char& c : upper) c = static_cast<unsigned char>(std::toupper(c));
  for (unsigned char& c : lower) c = static_cast<unsigned char>(std::tolower(c));
  add("upper case", upper);
  add("lower case", lower);
  Bytes nulEnd = text;
  nulEnd.push_back(0);
  add("NUL at the end", nulEnd);
  add("NUL in the middle", Splice(text, text.size() / 2, text.size() / 2, std::string("\0", 1)));
  Bytes doubled = text;
  doubled.insert(doubled.end(), text.begin(), text.end());
  add("whole text twice", doubled);
  std::vector<Bytes> lines = SplitLines(text);
  std::reverse(lines.begin(), lines.end());
  add("lines reversed", JoinLines(lines));
  // 65536 spaces come before the first byte of the text.
  Bytes padded(1 << 16, ' ');
  padded.insert(padded.end(), text.begin(), text.end());
  add("64 KiB of blanks first", padded);
}

void VariantSet::AddValueEdits() {
  // Only INI and JSON have spans; binary and Base64 files get no value edits.
  if (shape_ != Shape::kIni && shape_ != Shape::kJson) return;
  // Every edit below splices into valid_, not into an earlier edit, so each variant changes
  // exactly one span.
  const std::vector<Span> spans = FindValueSpans(valid_, shape_);
  for (size_t s = 0; s < spans.size(); ++s) {
    const Span& span = spans[s];
    const std::string where = " (value " + std::to_string(s) + ")";
    auto add = [&](const std::string& what, const std::string& text) {
      fixed_.push_back({what + where, Splice(valid_, span.begin, span.end, text)});
    };
    add("emptied", "");
    // Keys get only emptied, the three key texts and 260 letters; the number and odd texts go to
    // values.
    if (span.key) {
      for (const char* text : kKeyTexts) add(std::string("set to ") + text, text);
      add("letters, 260", std::string(260, 'A'));
      continue;
    }
    // The original value stays, with a NUL before it, so a reader that stops at NUL sees an empty
    // value.
    add("NUL inside",
        std::string("\0", 1) + std::string(valid_.begin() + static_cast<std::ptrdiff_t>(span.begin),
                                           valid_.begin() + static_cast<std::ptrdiff_t>(span.end)));
    // INI values made of hex digits and every JSON bare token get the number texts; everything
    // else, JSON string bodies included, gets the odd texts.
    if (span.numeric) {
      for (const char* text : kNumberTexts) add(std::string("set to ") + text, text);
      for (size_t length : kHugeNumberLengths)
        add(Describe("digits,", length), std::string(length, '9'));
    } else {
      for (const char* text : kOddTexts) add(std::string("set to ") + text, text);
      for (size_t length : kHugeTextLengths)
        add(Describe("letters,", length), std::string(length, 'A'));
    }
  }
}

// Each field that lies inside the file gets every limit that fits its width and six fill bytes. A
// field reaching past the end of the valid file is skipped.
void VariantSet::AddFieldEdits() {
  static const uint64_t kLimits[] = {0,          1,          0x7F,       0x80,
                                     0xFF,       0x7FFF,     0x8000,     0xFFFF,
                                     0x7FFFFFFF, 0x80000000, 0xFFFFFFFE, 0xFFFFFFFF};
  for (size_t f = 0; f < fields_.size(); ++f) {
    const BinaryField& field = fields_[f];
    if (field.offset + field.size > valid_.size()) continue;
    const std::string where = " (field " + std::to_string(f) + ")";
    for (uint64_t limit : kLimits) {
      // A limit fits when no bits lie above the field's width: a 1-byte field takes 0, 1, 0x7F,
      // 0x80 and 0xFF, a 2-byte field takes the limits up to 0xFFFF, and fields of 4 or more bytes
      // take all twelve.
      if (field.size < 8 && limit >> (8 * field.size) != 0) continue;
      Bytes bytes = valid_;
      Bytes value = FieldValue(limit, field.size);
      std::copy(value.begin(), value.end(),
                bytes.begin() + static_cast<std::ptrdiff_t>(field.offset));
      fixed_.push_back({Describe("set to", static_cast<size_t>(limit)) + where, bytes});
    }
    // Filling writes the byte to every position of the field, so a 4-byte field filled with 0x80
    // reads 0x80808080.
    for (unsigned char fill : {0x00, 0x20, 0x41, 0x7F, 0x80, 0xFF}) {
      Bytes bytes = valid_;
      std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(field.offset),
                bytes.begin() + static_cast<std::ptrdiff_t>(field.offset + field.size), fill);
      fixed_.push_back({Describe("filled with byte", fill) + where, bytes});
    }
  }
}

Variant VariantSet::Make(size_t index) const {
  // Indexes below fixed_.size() are the stored variants; the rest are numbered from 0 among the
  // random ones, so with 300 fixed variants index 305 is random number 5.
  if (index < fixed_.size()) return fixed_[index];
  return MakeRandom(index - fixed_.size());
}

Variant VariantSet::MakeRandom(size_t number) const {
  // The generator is seeded only from the set's seed and the variant number, so random variant 5
  // has the same bytes whether or not variants 0 to 4 were made first. The +1 keeps number 0 from
  // leaving the seed unchanged.
  Random random(seed_ ^ (0xD1B54A32D192ED03ULL * (number + 1)));
  Bytes bytes = valid_;
  std::string what = "random:";
  // One to four edits are applied one after another to the same bytes.
  const size_t edits = 1 + random.Below(4);
  // Spans are measured on valid_ once; case 7 uses them only while the length still equals that of
  // valid_.
  const std::vector<Span> spans = FindValueSpans(valid_, shape_);
  for (size_t e = 0; e < edits; ++e) {
    const size_t size = bytes.size();
    // at ranges from 0 to size inclusive. Insertions and deletions use it as is, where size means
    // the end, while single-byte edits use at % size, so at == size hits byte 0.
    const size_t at = random.Below(size + 1);
    // There are eleven kinds of edit, 0 to 10; the default case is kind 10.
    switch (random.Below(11)) {
      case 0:
        // Byte edits need at least one byte; on an empty text the draw is spent and nothing
        // changes.
        if (size == 0) break;
        bytes[at % size] ^= static_cast<unsigned char>(1u << random.Below(8));
        what += " bit flipped at " + std::to_string(at % size) + ";";
        break;
      case 1:
        if (size == 0) break;
        bytes[at % size] = static_cast<unsigned char>(random.Below(256));
        what += " byte set at " + std::to_string(at % size) + ";";
        break;
      case 2:
        if (size == 0) break;
        bytes[at % size] = kInterestingBytes[random.Below(sizeof kInterestingBytes)];
        what += " special byte at " + std::to_string(at % size) + ";";
        break;
      case 3: {
        // The deletion is clipped to the bytes after at, so at == size deletes nothing.
        const size_t length = std::min(size - at, 1 + random.Below(16));
        bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                    bytes.begin() + static_cast<std::ptrdiff_t>(at + length));
        what += " " + std::to_string(length) + " bytes deleted at " + std::to_string(at) + ";";
        break;
      }
      case 4: {
        const size_t length = std::min(size - at, 1 + random.Below(64));
        Bytes copy(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                   bytes.begin() + static_cast<std::ptrdiff_t>(at + length));
        // The copied span goes to a position drawn separately, anywhere from the start to the end.
        const size_t to = random.Below(size + 1);
        bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(to), copy.begin(), copy.end());
        what += " span doubled;";
        break;
      }
      case 5: {
        const size_t length = 1 + random.Below(8);
        Bytes inserted(length);
        for (unsigned char& c : inserted) c = static_cast<unsigned char>(random.Below(256));
        bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), inserted.begin(),
                     inserted.end());
        what += " bytes inserted at " + std::to_string(at) + ";";
        break;
      }
      case 6:
        // Cuts to any length from 0 up to the current size, which leaves the bytes unchanged.
        bytes.resize(random.Below(size + 1));
        what += " cut at " + std::to_string(bytes.size()) + ";";
        break;
      case 7:
        // Base64 texts get a letter of their own alphabet. Other shapes with spans get a value
        // replaced from the number or odd texts, and binary files with fields get one field
        // randomised.
        if (shape_ == Shape::kBase64 && size > 0) {
          bytes[at % size] = static_cast<unsigned char>(kBase64Alphabet[random.Below(64)]);
          what += " Base64 letter at " + std::to_string(at % size) + ";";
        } else if (!spans.empty() && bytes.size() == valid_.size()) {
          const Span& span = spans[random.Below(spans.size())];
          const size_t numbers = sizeof kNumberTexts / sizeof kNumberTexts[0];
          const size_t odd = sizeof kOddTexts / sizeof kOddTexts[0];
          const size_t pick = random.Below(numbers + odd);
          const char* text = pick < numbers ? kNumberTexts[pick] : kOddTexts[pick - numbers];
          bytes = Splice(bytes, span.begin, span.end, text);
          what += std::string(" value set to ") + text + ";";
        } else if (!fields_.empty()) {
          const BinaryField& field = fields_[random.Below(fields_.size())];
          for (size_t i = field.offset; i < field.offset + field.size && i < bytes.size(); ++i) {
            bytes[i] = static_cast<unsigned char>(random.Below(256));
          }
          what += " field randomised;";
        }
        break;
      case 8: {
        std::vector<Bytes> lines = SplitLines(bytes);
        // A text with fewer than two lines is left as it is; both picks may name the same line.
        if (lines.size() < 2) break;
        std::swap(lines[random.Below(lines.size())], lines[random.Below(lines.size())]);
        bytes = JoinLines(lines);
        what += " lines swapped;";
        break;
      }
      case 9: {
        // Runs are 256 times a power of two, from 256 up to 32768 copies of one planted byte.
        const size_t length = 256u << random.Below(8);
        bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), length,
                     kInterestingBytes[random.Below(sizeof kInterestingBytes)]);
        what += " run of " + std::to_string(length) + " inserted at " + std::to_string(at) + ";";
        break;
      }
      // Every bit of one byte is inverted.
      default:
        if (size == 0) break;
        bytes[at % size] = static_cast<unsigned char>(bytes[at % size] ^ 0xFF);
        what += " byte inverted at " + std::to_string(at % size) + ";";
        break;
    }
  }
  return {what, bytes};
}

}  // namespace mutation
