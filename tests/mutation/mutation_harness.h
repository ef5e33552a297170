// Runs the variants of a VariantSet through a reader: each variant under a
// guard that names it when the process crashes or a variant does not end,
// with a label (target, seed, number, how it was made) on every failure,
// and with a check that nothing outside the test's own files changed.
//
// Environment:
//   VEXA_MUTATION_SCALE  whole number (default 1): multiplies the random
//                        variants of every target, for longer runs.
//   VEXA_MUTATION_INDEX  run only the variant of this number (a replay).
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "mutation/mutation_generator.h"

namespace mutation {

// The random variants of a target: base times VEXA_MUTATION_SCALE.
size_t RandomVariantCount(size_t base);

// Writes bytes to path and gives the file a last-write time no earlier file
// of this process had: the platform keeps the last INI files it read and
// takes a file with an unchanged time for the same file.
bool WriteVariantFile(const std::wstring& path, const Bytes& bytes);

// The files under a folder (name, size, last write), except those under the
// folders and files named as excluded (full paths, compared without regard
// to case), and only those whose names end in suffix when one is given. Two
// listings are equal when nothing was added, removed or written.
class FolderListing {
 public:
  FolderListing(std::wstring folder, std::vector<std::wstring> excluded, bool recursive,
                std::wstring suffix = L"");
  std::vector<std::wstring> Take() const;

 private:
  void Walk(const std::wstring& folder, std::vector<std::wstring>* entries) const;
  bool IsExcluded(const std::wstring& path) const;

  std::wstring folder_;
  std::vector<std::wstring> excluded_;
  bool recursive_;
  std::wstring suffix_;
};

// What changed between two listings, as text; empty when nothing did.
std::string ListingChanges(const std::vector<std::wstring>& before,
                           const std::vector<std::wstring>& after);

// The places a reader must leave alone: the program folder (but for the
// excluded paths) and the Windows folder's INI files, where the platform's
// profile calls put a file named without a folder.
class UntouchedPlaces {
 public:
  explicit UntouchedPlaces(std::vector<std::wstring> excluded);
  // What changed since construction or the last call; empty when nothing.
  std::string Changes();

 private:
  FolderListing program_;
  FolderListing windows_;
  std::vector<std::wstring> programBefore_;
  std::vector<std::wstring> windowsBefore_;
};

// Calls check(variant, label) for every variant of set (or only the one named
// by VEXA_MUTATION_INDEX), each under the guard. A check reports through
// gtest's EXPECT/ADD_FAILURE with the label; after many failing variants
// the run stops, the first ones being the ones worth reading. The places
// are compared after every 16 variants and after the last; replay a range
// one by one with VEXA_MUTATION_INDEX to find the variant that changed one.
void RunVariants(const char* target, const VariantSet& set, UntouchedPlaces* places,
                 const std::function<void(const Variant&, const std::string&)>& check);

}  // namespace mutation
