// Objects that only the end of the process frees.
#pragma once

namespace ruvo {

// A fresh T that lives until the process ends: freeing a large structure at the end of a run
// is work on one thread that nothing needs (a 200,000-atom molecule is hundreds of thousands of
// blocks, about a seventh of a whole -i run), and ending the process gives the memory back at
// once. The pointer stays in a static, so the leak checker counts the object as reachable. A
// second call with the same T and Slot in one process (the benchmarks run many in a row) frees
// the previous object first, so that memory never grows by more than one object per slot.
template <typename T, int Slot = 0>
T& kept_until_exit() {
  static T* kept = nullptr;
  delete kept;
  kept = nullptr;
  kept = new T();
  return *kept;
}

}  // namespace ruvo
