// A small deterministic generator of damaged copies of a valid file. The
// variants of one valid file under one seed are numbered; the same seed and
// number always give the same bytes, so a failing variant replays exactly.
//
// The numbering: first the fixed variants (the file cut at every length up
// to the first kilobyte, the file in other encodings and line ends, each
// value of a text file emptied, made huge and set to each numeric limit,
// each field of a binary file filled with each limit), then the random ones
// (one to four random edits each: bits flipped, bytes set, spans deleted,
// doubled or inserted, values replaced, lines swapped).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace mutation {

using Bytes = std::vector<unsigned char>;

// SplitMix64: small, fast and the same everywhere.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t Next();
  // 0 to bound - 1; 0 when bound is 0.
  size_t Below(size_t bound);

 private:
  uint64_t state_;
};

// What a file is made of, which decides the edits that make sense.
enum class Shape {
  kBinary,  // fields at fixed offsets
  kIni,     // "[section]" lines and "key=value" lines
  kJson,    // one JSON document
  kBase64,  // one line of Base64 text
};

// A field of a binary file: where it is and how wide (1, 2, 4 or more bytes).
struct BinaryField {
  size_t offset;
  size_t size;
};

struct Variant {
  std::string what;  // how it was made, for failure messages
  Bytes bytes;
};

class VariantSet {
 public:
  // cuts: whether the fixed variants begin with the truncations (a text
  // that is stored in another form cuts nothing of the file itself).
  VariantSet(Bytes valid, Shape shape, uint64_t seed, size_t randomCount,
             std::vector<BinaryField> fields = {}, bool cuts = true);

  size_t size() const { return fixed_.size() + randomCount_; }
  uint64_t seed() const { return seed_; }
  const Bytes& valid() const { return valid_; }
  Variant Make(size_t index) const;

 private:
  void AddTruncations();
  void AddEncodings();
  void AddValueEdits();
  void AddFieldEdits();
  Variant MakeRandom(size_t number) const;

  Bytes valid_;
  Shape shape_;
  uint64_t seed_;
  size_t randomCount_;
  std::vector<BinaryField> fields_;
  std::vector<Variant> fixed_;
};

// The spans of a text file that hold values: for an INI file what follows
// "=" up to the line end, for JSON each number, string body (keys marked)
// and literal.
struct Span {
  size_t begin;
  size_t end;
  bool numeric;
  bool key;
};
std::vector<Span> FindValueSpans(const Bytes& text, Shape shape);

// bytes with [begin, end) replaced.
Bytes Splice(const Bytes& bytes, size_t begin, size_t end, const std::string& replacement);

// Text as UTF-16 little-endian (no byte-order mark) from 8-bit text, each byte
// widened on its own.
Bytes WidenBytes(const Bytes& text, bool bigEndian);

}  // namespace mutation
