// read_pdb's block reading: a file read in large blocks and cut into the pieces fgets would
// return, without a call per line.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "structure/pdb_reader.hpp"
#include "structure/pdb_record_scan.hpp"

namespace ruvo::pdb {

// The file is read in blocks and cut into the pieces fgets would return from a buffer of
// pdb_line_buffer bytes: up to and including a newline, at most piece_room bytes.
constexpr size_t piece_room = pdb_line_buffer - 1;
constexpr size_t block_size = 64 * 1024;
// Zero bytes kept after the last piece of a block: the scan reads whole words, up to 7 bytes
// past a piece's text, and a record's NUL goes just after it.
constexpr size_t block_padding = 128;

// Whether the piece_room bytes at p hold a newline, a word at a time (exact for "any").
inline bool has_newline(const char* p) {
  static_assert(piece_room % 8 == 0);
  uint64_t found = 0;
  for (size_t i = 0; i < piece_room; i += 8) {
    const uint64_t word = load_word(p + i) ^ (low_bits * '\n');
    found |= (word - low_bits) & ~word;
  }
  return (found & high_bits) != 0;
}

// The kernel copies file bytes into memory at a fraction of the speed when the memory does not
// start on a cache line (six times slower on the machine of bench/README.md).
constexpr std::align_val_t block_alignment{64};
struct BlockFree {
  void operator()(char* p) const { ::operator delete(p, block_alignment); }
};
using AlignedBytes = std::unique_ptr<char, BlockFree>;
inline AlignedBytes aligned_bytes(size_t size) { return AlignedBytes(static_cast<char*>(::operator new(size, block_alignment))); }

// n bytes of the file at offset into out, or fewer where the file ends or fails.
size_t read_at(int fd, char* out, size_t n, size_t offset);

// The pieces fgets(buffer, pdb_line_buffer, file) returns, one after another, from blocks read
// whole: from the stream, or from the bytes [first, last) of a file that begin at the start of
// a line (after a newline, pieces start afresh). A piece's text ends at its first NUL byte, as
// the C string fgets leaves does. Pieces are scanned where they lie: the byte after a piece's
// text may be set to NUL while it is.
class Pieces {
 public:
  explicit Pieces(std::FILE* file)
      : file_(file), buffer_(aligned_bytes(block_headroom + block_size + block_padding)), base_(buffer_.get()) {}
  Pieces(int fd, size_t first, size_t last)
      : file_(nullptr), fd_(fd), offset_(first), last_(last),
        buffer_(aligned_bytes(block_headroom + block_size + block_padding)), base_(buffer_.get()) {}

  // Whether the file held fewer bytes than [first, last): it is not the file it was.
  bool short_read() const { return short_read_; }

  // Bytes of the file in the pieces returned so far.
  size_t consumed() const { return consumed_; }

  bool next(char*& piece, size_t& length) {
    if (end_ - begin_ < piece_room && !at_end_) refill();
    if (begin_ == end_) return false;
    char* const start = base_ + begin_;
    const size_t room = end_ - begin_ < piece_room ? end_ - begin_ : piece_room;
    size_t size = room;
    // An 80-column line comes as two pieces, its 80 characters and then its newline alone: the
    // piece that starts with the newline, and the piece that has none, are found without memchr.
    if (start[0] == '\n') {
      size = 1;
    } else if (room < piece_room || has_newline(start)) {
      const void* newline = std::memchr(start, '\n', room);
      if (newline != nullptr) size = static_cast<size_t>(static_cast<const char*>(newline) - start) + 1;
    }
    begin_ += size;
    consumed_ += size;
    piece = start;
    length = size;
    if (has_nul_) {
      const void* nul = std::memchr(start, '\0', size);
      if (nul != nullptr) length = static_cast<size_t>(static_cast<const char*>(nul) - start);
    }
    return true;
  }

 private:
  // The bytes left of the last block (part of a piece) go just before the new block, which is
  // read to the same aligned place every time.
  void refill() {
    const size_t rest = end_ - begin_;
    std::memmove(base_ + block_headroom - rest, base_ + begin_, rest);
    begin_ = block_headroom - rest;
    end_ = block_headroom;
    if (file_ != nullptr) {
      const size_t got = std::fread(base_ + block_headroom, 1, block_size, file_);
      end_ += got;
      // fread comes back short only at the end of the file or on an error, where fgets stops too.
      if (got < block_size) at_end_ = true;
    } else {
      const size_t wanted = std::min(block_size, last_ - offset_);
      const size_t got = read_at(fd_, base_ + block_headroom, wanted, offset_);
      end_ += got;
      offset_ += got;
      short_read_ = got < wanted;
      if (short_read_ || offset_ == last_) at_end_ = true;
    }
    std::memset(base_ + end_, 0, block_padding);
    has_nul_ = std::memchr(base_ + begin_, '\0', end_ - begin_) != nullptr;
  }

  static constexpr size_t block_headroom = 128;
  static_assert(block_headroom >= piece_room && block_headroom % 64 == 0);

  std::FILE* file_;
  int fd_ = -1;
  size_t offset_ = 0, last_ = 0;
  AlignedBytes buffer_;
  char* base_;
  size_t begin_ = 0, end_ = 0, consumed_ = 0;
  bool at_end_ = false;
  bool has_nul_ = false;
  bool short_read_ = false;
};

inline bool is_record(const char* piece, size_t length) {
  return length >= 6 && (std::memcmp(piece, "ATOM  ", 6) == 0 || std::memcmp(piece, "HETATM", 6) == 0);
}

// The size of a regular file, or −1 for any other (a pipe or a device has no size to cut it by).
long file_size(std::FILE* file);

}  // namespace ruvo::pdb
