// CoordinateBlock: x, y and z rows of N floats in one 16-byte aligned allocation.
#pragma once

#include <cstddef>
#include <cstring>
#include <new>

namespace ruvo {

class CoordinateBlock {
 public:
  CoordinateBlock() { allocate(0); }
  explicit CoordinateBlock(int n) { allocate(n); }
  // n points left unset, for a caller that sets every one of them: the memory is then first
  // touched by the threads that set it, not cleared by one thread beforehand.
  struct Unset {};
  CoordinateBlock(int n, Unset) { allocate(n, false); }
  CoordinateBlock(const CoordinateBlock& other) {
    allocate(other.size_);
    std::memcpy(data_, other.data_, bytes());
  }
  CoordinateBlock(CoordinateBlock&& other) noexcept { take(other); }
  CoordinateBlock& operator=(const CoordinateBlock& other) {
    if (this != &other) {
      CoordinateBlock copy(other);
      release();
      take(copy);
    }
    return *this;
  }
  CoordinateBlock& operator=(CoordinateBlock&& other) noexcept {
    if (this != &other) {
      release();
      take(other);
    }
    return *this;
  }
  ~CoordinateBlock() { release(); }

  // block[axis][index], axis 0 = x, 1 = y, 2 = z.
  float* operator[](int axis) { return rows_[axis]; }
  const float* operator[](int axis) const { return rows_[axis]; }
  int size() const { return size_; }

 private:
  static constexpr std::align_val_t alignment{16};

  size_t bytes() const { return sizeof(float) * 3 * static_cast<size_t>(size_ > 0 ? size_ : 1); }
  void allocate(int n, bool cleared = true) {
    size_ = n;
    data_ = static_cast<float*>(::operator new(bytes(), alignment));
    if (cleared) std::memset(data_, 0, bytes());
    for (int axis = 0; axis < 3; ++axis) rows_[axis] = data_ + static_cast<size_t>(axis) * n;
  }
  void release() {
    if (data_ != nullptr) ::operator delete(data_, alignment);
    data_ = nullptr;
  }
  void take(CoordinateBlock& other) {
    data_ = other.data_;
    size_ = other.size_;
    for (int axis = 0; axis < 3; ++axis) rows_[axis] = other.rows_[axis];
    other.data_ = nullptr;
    other.size_ = 0;
    for (auto& row : other.rows_) row = nullptr;
  }

  alignas(16) float* rows_[3] = {nullptr, nullptr, nullptr};
  float* data_ = nullptr;
  int size_ = 0;
};

}  // namespace ruvo
