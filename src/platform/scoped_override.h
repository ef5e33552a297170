// The test seams of the program are process-wide values that a test replaces
// for a while. A seam is replaced only through an object of this kind: it
// puts the replacement in and, when it goes, puts back exactly what was in
// force before, so a test can neither forget to restore a seam nor restore
// the wrong value, and overrides nest.
#pragma once

template <typename T>
class ScopedOverride {
 public:
  ScopedOverride(T& slot, T replacement) : slot_(slot), previous_(slot) { slot_ = replacement; }
  ~ScopedOverride() { slot_ = previous_; }
  ScopedOverride(const ScopedOverride&) = delete;
  ScopedOverride& operator=(const ScopedOverride&) = delete;

 private:
  T& slot_;
  T previous_;
};
