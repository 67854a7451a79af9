#pragma once
// Raw deflate (RFC 1951) for the writer, in two shapes:
//
// - deflateWhole: one buffer in, one complete deflate stream out, through
//   libdeflate (fast, and at level 9 uses libdeflate's level 12 for a smaller
//   result). For files that fit a work buffer.
// - deflateBlock: one block of a larger file, through zlib, primed with the
//   last 32 KiB of the previous block as its dictionary. A block that is not
//   the last ends with a full flush, so it stops on a byte boundary with no
//   final-block bit, and the blocks of a file simply concatenate into one valid
//   stream. Blocks are independent jobs, so they can run on any thread in any
//   order, and the joined output does not depend on the thread count.
//
// - deflatePart: one block of a larger file through libdeflate. Its stream is
//   cut at the end of its last deflate block, the final-block bit is cleared
//   and an empty stored block closes it on a byte boundary (what a zlib sync
//   flush writes), so it too joins the next block; the cut is found by
//   inflating the block with zlib, which reports block boundaries. Falls back
//   to deflateBlock if that ever fails.
//
// All are pure functions of their inputs; safe to call from any thread.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace qb::engine::codecs {

// Compresses input at level (1..9) into out (replaced). False only when the
// library fails (out of memory).
bool deflateWhole(std::span<const std::uint8_t> input, int level, std::vector<std::uint8_t>& out);

// Compresses one block of a stream. dictionary: up to 32 KiB of the input just
// before this block (empty for the first). last: end the stream here.
bool deflateBlock(std::span<const std::uint8_t> input, std::span<const std::uint8_t> dictionary, bool last,
                  int level, std::vector<std::uint8_t>& out);

// As deflateBlock, through libdeflate (the dictionary is only used by the fallback).
bool deflatePart(std::span<const std::uint8_t> input, std::span<const std::uint8_t> dictionary, bool last,
                 int level, std::vector<std::uint8_t>& out);

}  // namespace qb::engine::codecs
