// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// DES on one block. The tables the rounds use are worked out at compile time from the
// standard's S-boxes, P, E and PC-2; the key schedule is worked out again in every call, one
// subkey per round from the rotated C and D, and nothing outlives the call.
#include "crypto/des.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace talven::des {
namespace {

using std::uint32_t;
using std::uint64_t;

// ---- The standard's tables, as FIPS 46-3 prints them -------------------------------------

// S1 to S8: four rows of sixteen. A 6-bit group picks its row by its outer bits and its
// column by its inner four.
constexpr std::uint8_t kSBoxes[8][4][16] = {
    {{14, 4, 13, 1, 2, 15, 11, 8, 3, 10, 6, 12, 5, 9, 0, 7},
     {0, 15, 7, 4, 14, 2, 13, 1, 10, 6, 12, 11, 9, 5, 3, 8},
     {4, 1, 14, 8, 13, 6, 2, 11, 15, 12, 9, 7, 3, 10, 5, 0},
     {15, 12, 8, 2, 4, 9, 1, 7, 5, 11, 3, 14, 10, 0, 6, 13}},
    {{15, 1, 8, 14, 6, 11, 3, 4, 9, 7, 2, 13, 12, 0, 5, 10},
     {3, 13, 4, 7, 15, 2, 8, 14, 12, 0, 1, 10, 6, 9, 11, 5},
     {0, 14, 7, 11, 10, 4, 13, 1, 5, 8, 12, 6, 9, 3, 2, 15},
     {13, 8, 10, 1, 3, 15, 4, 2, 11, 6, 7, 12, 0, 5, 14, 9}},
    {{10, 0, 9, 14, 6, 3, 15, 5, 1, 13, 12, 7, 11, 4, 2, 8},
     {13, 7, 0, 9, 3, 4, 6, 10, 2, 8, 5, 14, 12, 11, 15, 1},
     {13, 6, 4, 9, 8, 15, 3, 0, 11, 1, 2, 12, 5, 10, 14, 7},
     {1, 10, 13, 0, 6, 9, 8, 7, 4, 15, 14, 3, 11, 5, 2, 12}},
    {{7, 13, 14, 3, 0, 6, 9, 10, 1, 2, 8, 5, 11, 12, 4, 15},
     {13, 8, 11, 5, 6, 15, 0, 3, 4, 7, 2, 12, 1, 10, 14, 9},
     {10, 6, 9, 0, 12, 11, 7, 13, 15, 1, 3, 14, 5, 2, 8, 4},
     {3, 15, 0, 6, 10, 1, 13, 8, 9, 4, 5, 11, 12, 7, 2, 14}},
    {{2, 12, 4, 1, 7, 10, 11, 6, 8, 5, 3, 15, 13, 0, 14, 9},
     {14, 11, 2, 12, 4, 7, 13, 1, 5, 0, 15, 10, 3, 9, 8, 6},
     {4, 2, 1, 11, 10, 13, 7, 8, 15, 9, 12, 5, 6, 3, 0, 14},
     {11, 8, 12, 7, 1, 14, 2, 13, 6, 15, 0, 9, 10, 4, 5, 3}},
    {{12, 1, 10, 15, 9, 2, 6, 8, 0, 13, 3, 4, 14, 7, 5, 11},
     {10, 15, 4, 2, 7, 12, 9, 5, 6, 1, 13, 14, 0, 11, 3, 8},
     {9, 14, 15, 5, 2, 8, 12, 3, 7, 0, 4, 10, 1, 13, 11, 6},
     {4, 3, 2, 12, 9, 5, 15, 10, 11, 14, 1, 7, 6, 0, 8, 13}},
    {{4, 11, 2, 14, 15, 0, 8, 13, 3, 12, 9, 7, 5, 10, 6, 1},
     {13, 0, 11, 7, 4, 9, 1, 10, 14, 3, 5, 12, 2, 15, 8, 6},
     {1, 4, 11, 13, 12, 3, 7, 14, 10, 15, 6, 8, 0, 5, 9, 2},
     {6, 11, 13, 8, 1, 4, 10, 7, 9, 5, 0, 15, 14, 2, 3, 12}},
    {{13, 2, 8, 4, 6, 15, 11, 1, 10, 9, 3, 14, 5, 0, 12, 7},
     {1, 15, 13, 8, 10, 3, 7, 4, 12, 5, 6, 11, 0, 14, 9, 2},
     {7, 11, 4, 1, 9, 12, 14, 2, 0, 6, 10, 13, 15, 3, 5, 8},
     {2, 1, 14, 7, 4, 10, 8, 13, 15, 12, 9, 0, 3, 5, 6, 11}},
};

// Bit numbers count from 1 at the most significant end, as in the standard.
constexpr std::uint8_t kIp[64] = {58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
                                  62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
                                  57, 49, 41, 33, 25, 17, 9,  1, 59, 51, 43, 35, 27, 19, 11, 3,
                                  61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7};

constexpr std::uint8_t kE[48] = {32, 1,  2,  3,  4,  5,  4,  5,  6,  7,  8,  9,  8,  9,  10, 11,
                                 12, 13, 12, 13, 14, 15, 16, 17, 16, 17, 18, 19, 20, 21, 20, 21,
                                 22, 23, 24, 25, 24, 25, 26, 27, 28, 29, 28, 29, 30, 31, 32, 1};

constexpr std::uint8_t kP[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                                 2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};

constexpr std::uint8_t kPc1[56] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18,
                                   10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36,
                                   63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22,
                                   14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};

constexpr std::uint8_t kPc2[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,
                                   26, 8,  16, 7,  27, 20, 13, 2,  41, 52, 31, 37, 47, 55, 30, 40,
                                   51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};

// Left shifts of C and D before each round of encryption.
constexpr int kShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

// ---- Working layout ------------------------------------------------------------------------
//
// A half block lives in a uint32_t rotated left by one: standard bit b (1..32) sits at bit
// position (33 - b) mod 32. In that layout the 6-bit groups of E(R) need no work: groups 2, 4,
// 6 and 8 are the low six bits of the four bytes of the half, top byte first, and groups 1, 3,
// 5 and 7 those of the half rotated right by four. The round's subkey comes as two words in the
// same shape, one for the odd groups and one for the even groups, and the tables are indexed by
// whole bytes (the two spare bits of each byte select copies of the same entry).
// C and D share one 56-bit word, C1 in bit 55 down to D28 in bit 0.

constexpr uint32_t RotateLeft(uint32_t x, int n) {
  return n == 0 ? x : (x << n) | (x >> (32 - n));
}

// Position in the working word of standard half-block bit b.
constexpr int HalfPosition(int b) {
  return (33 - b) % 32;
}

// How far group g's word is rotated right before it is read (odd groups: by four).
constexpr int GroupRotation(int group) {
  return group % 2 == 1 ? 4 : 0;
}

// Bit 0 of the byte that holds group g (1..8): groups 1 and 2 in the top byte.
constexpr int GroupShift(int group) {
  return 24 - 8 * ((group - 1) / 2);
}

// Each group sits in the low six bits of its byte, in E's order from the top down.
constexpr bool GroupsFillTheirBytes() {
  for (int group = 1; group <= 8; ++group) {
    for (int i = 0; i < 6; ++i) {
      const int position = (HalfPosition(kE[6 * (group - 1) + i]) + 32 - GroupRotation(group)) % 32;
      if (position != GroupShift(group) + 5 - i) return false;
    }
  }
  return true;
}
static_assert(GroupsFillTheirBytes());

// S-box j combined with P: for each byte holding a 6-bit group, f's output bits in the
// working layout.
using SpTables = std::array<std::array<uint32_t, 256>, 8>;

constexpr SpTables MakeSpTables() {
  SpTables tables{};
  for (int box = 0; box < 8; ++box) {
    for (int byte = 0; byte < 256; ++byte) {
      const int x = byte & 63;
      const int row = ((x >> 4) & 2) | (x & 1);
      const int column = (x >> 1) & 15;
      const int value = kSBoxes[box][row][column];
      uint32_t out = 0;
      for (int i = 0; i < 32; ++i) {
        const int source = kP[i] - 1;  // bit of S's output that lands on f's bit i + 1
        if (source / 4 != box) continue;
        if ((value >> (3 - source % 4)) & 1) out |= uint32_t{1} << HalfPosition(i + 1);
      }
      tables[box][byte] = out;
    }
  }
  return tables;
}

// PC-2 on one byte of the C-and-D word: the byte's share of the two subkey words (the word for
// the odd groups in the high half, the even groups in the low half).
using Pc2Tables = std::array<std::array<uint64_t, 256>, 7>;

constexpr Pc2Tables MakePc2Tables() {
  Pc2Tables tables{};
  for (int piece = 0; piece < 7; ++piece) {
    for (int value = 0; value < 256; ++value) {
      uint64_t out = 0;
      for (int k = 0; k < 48; ++k) {
        const int position_in_cd = 55 - (kPc2[k] - 1);
        if (position_in_cd / 8 != piece || !((value >> (position_in_cd % 8)) & 1)) continue;
        const int group = k / 6 + 1;
        const int position = (HalfPosition(kE[k]) + 32 - GroupRotation(group)) % 32;
        out |= uint64_t{1} << (position + (group % 2 == 1 ? 32 : 0));
      }
      tables[piece][value] = out;
    }
  }
  return tables;
}

constexpr SpTables kSp = MakeSpTables();
constexpr Pc2Tables kPc2Pieces = MakePc2Tables();

// ---- The fixed permutations ----------------------------------------------------------------

// IP as swap-moves on the halves, leaving them in the working layout.
constexpr void InitialPermutation(uint32_t& left, uint32_t& right) {
  uint32_t work = ((left >> 4) ^ right) & 0x0f0f0f0fu;
  right ^= work;
  left ^= work << 4;
  work = ((left >> 16) ^ right) & 0x0000ffffu;
  right ^= work;
  left ^= work << 16;
  work = ((right >> 2) ^ left) & 0x33333333u;
  left ^= work;
  right ^= work << 2;
  work = ((right >> 8) ^ left) & 0x00ff00ffu;
  left ^= work;
  right ^= work << 8;
  right = RotateLeft(right, 1);
  work = (left ^ right) & 0xaaaaaaaau;
  left ^= work;
  right ^= work;
  left = RotateLeft(left, 1);
}

// IP^-1: the same moves undone in reverse order.
constexpr void FinalPermutation(uint32_t& left, uint32_t& right) {
  left = RotateLeft(left, 31);
  uint32_t work = (left ^ right) & 0xaaaaaaaau;
  left ^= work;
  right ^= work;
  right = RotateLeft(right, 31);
  work = ((right >> 8) ^ left) & 0x00ff00ffu;
  left ^= work;
  right ^= work << 8;
  work = ((right >> 2) ^ left) & 0x33333333u;
  left ^= work;
  right ^= work << 2;
  work = ((left >> 16) ^ right) & 0x0000ffffu;
  right ^= work;
  left ^= work << 16;
  work = ((left >> 4) ^ right) & 0x0f0f0f0fu;
  right ^= work;
  left ^= work << 4;
}

// The moves give IP (every block bit lands where the standard's table puts it), and the final
// moves undo them.
constexpr bool MovesMatchIp() {
  for (int b = 1; b <= 64; ++b) {
    uint32_t left = b <= 32 ? uint32_t{1} << (32 - b) : 0;
    uint32_t right = b > 32 ? uint32_t{1} << (64 - b) : 0;
    InitialPermutation(left, right);
    int out = 0;  // 1..64: the output bit of IP that b went to
    for (int i = 1; i <= 32; ++i) {
      if (left == uint32_t{1} << HalfPosition(i)) out = i;
      if (right == uint32_t{1} << HalfPosition(i)) out = 32 + i;
    }
    if (out == 0 || kIp[out - 1] != b) return false;
    FinalPermutation(left, right);
    if (left != (b <= 32 ? uint32_t{1} << (32 - b) : 0)) return false;
  }
  return true;
}
static_assert(MovesMatchIp());

// PC-1: read least significant byte first, the key is an 8x8 bit matrix whose rows are the key
// bytes, last byte on top. Transposed, byte i (from the top) holds bit column i + 1 of the key:
// C is columns 1 to 3 and the top half of column 4, D is columns 7, 6, 5 and the bottom half of
// column 4. Column 8, the parity bits, is left out.
constexpr uint64_t PermutedChoice1(uint64_t key_little_endian) {
  uint64_t x = key_little_endian;
  uint64_t t = (x ^ (x >> 7)) & 0x00aa00aa00aa00aaull;
  x ^= t ^ (t << 7);
  t = (x ^ (x >> 14)) & 0x0000cccc0000ccccull;
  x ^= t ^ (t << 14);
  t = (x ^ (x >> 28)) & 0x00000000f0f0f0f0ull;
  x ^= t ^ (t << 28);
  const auto low = static_cast<uint32_t>(x);
  const uint32_t d = ((low & 0x0000ff00u) << 12) | ((low & 0x00ff0000u) >> 4) |
                     ((low >> 20) & 0xff0u) | (static_cast<uint32_t>(x >> 32) & 0xfu);
  return ((x >> 36) << 28) | d;
}

constexpr bool TransposeMatchesPc1() {
  for (int b = 1; b <= 64; ++b) {
    // Key bit b is bit 8 - (b - 1) % 8 of byte (b - 1) / 8; little-endian byte i is bits 8i..
    const uint64_t key = uint64_t{1} << (8 * ((b - 1) / 8) + 7 - (b - 1) % 8);
    const uint64_t cd = PermutedChoice1(key);
    uint64_t expected = 0;
    for (int i = 0; i < 56; ++i) {
      if (kPc1[i] == b) expected |= uint64_t{1} << (55 - i);
    }
    if (cd != expected) return false;
  }
  return true;
}
static_assert(TransposeMatchesPc1());

// ---- The rounds ----------------------------------------------------------------------------

// Rotating C and D each by n within the one word: what leaves the top of a half re-enters at
// its bottom.
constexpr uint64_t LowBits(int n) {
  return (uint64_t{1} << n) - 1;
}

constexpr uint64_t RotateHalvesLeft(uint64_t cd, int n) {
  const uint64_t shifted = cd << n;
  const uint64_t wrapped = LowBits(n) | (LowBits(n) << 28);
  return (shifted & (LowBits(56) ^ (LowBits(n) << 28))) | ((shifted >> 28) & wrapped);
}

constexpr uint64_t RotateHalvesRight(uint64_t cd, int n) {
  const uint64_t kept = LowBits(28 - n) | (LowBits(28 - n) << 28);
  const uint64_t wrapped = (LowBits(n) << (28 - n)) | (LowBits(n) << (56 - n));
  return ((cd >> n) & kept) | ((cd << (28 - n)) & wrapped);
}

constexpr uint32_t Byte(uint32_t x, int n) {
  return (x >> (8 * n)) & 0xff;
}
constexpr uint32_t Byte(uint64_t x, int n) {
  return static_cast<uint32_t>(x >> (8 * n)) & 0xff;
}

// PC-2 of the current C and D, in the working layout.
[[gnu::always_inline]] inline uint64_t Subkey(uint64_t cd) {
  return (kPc2Pieces[0][Byte(cd, 0)] ^ kPc2Pieces[1][Byte(cd, 1)]) ^
         (kPc2Pieces[2][Byte(cd, 2)] ^ kPc2Pieces[3][Byte(cd, 3)]) ^
         (kPc2Pieces[4][Byte(cd, 4)] ^ kPc2Pieces[5][Byte(cd, 5)] ^ kPc2Pieces[6][cd >> 48]);
}

// f(R, K) in the working layout. The eight table words have disjoint bits, so ^ and | combine
// them alike; mixing the two keeps the compiler from turning the tree into one serial chain of
// xors, which would double the latency of a round. The even groups need no rotation and are
// ready first: they are folded in first.
[[gnu::always_inline]] inline void XorF(uint32_t& left, uint32_t right, uint64_t subkey) {
  const uint32_t even = right ^ static_cast<uint32_t>(subkey);
  const uint32_t odd = RotateLeft(right, 28) ^ static_cast<uint32_t>(subkey >> 32);
  const uint32_t even_part = (kSp[1][even >> 24] ^ kSp[3][Byte(even, 2)]) |
                             (kSp[5][Byte(even, 1)] ^ kSp[7][Byte(even, 0)]);
  const uint32_t odd_part =
      (kSp[0][odd >> 24] ^ kSp[2][Byte(odd, 2)]) | (kSp[4][Byte(odd, 1)] ^ kSp[6][Byte(odd, 0)]);
  left ^= even_part;
  left ^= odd_part;
}

// Round kRound (0..15) of either direction; its subkey is made here and dies here.
template <Direction kDirection, int kRound>
[[gnu::always_inline]] inline void Round(uint32_t& left, uint32_t right, uint64_t& cd) {
  uint64_t subkey;
  if constexpr (kDirection == Direction::kEncrypt) {
    cd = RotateHalvesLeft(cd, kShifts[kRound]);
    subkey = Subkey(cd);
  } else {
    // The sixteen shifts make a full turn: C16 = C0, and undoing them in reverse walks back.
    subkey = Subkey(cd);
    cd = RotateHalvesRight(cd, kShifts[15 - kRound]);
  }
  XorF(left, right, subkey);
}

template <Direction kDirection, std::size_t... kPair>
[[gnu::always_inline]] inline void Rounds(uint32_t& left, uint32_t& right, uint64_t& cd,
                                          std::index_sequence<kPair...>) {
  // Two rounds per step, the halves trading roles instead of places.
  ((Round<kDirection, 2 * kPair>(left, right, cd),
    Round<kDirection, 2 * kPair + 1>(right, left, cd)),
   ...);
}

template <Direction kDirection>
[[gnu::always_inline]] inline void Crypt(std::span<std::uint8_t, 8> block,
                                         std::span<const std::uint8_t, 8> key) {
  uint32_t left = (uint32_t{block[0]} << 24) | (uint32_t{block[1]} << 16) |
                  (uint32_t{block[2]} << 8) | block[3];
  uint32_t right = (uint32_t{block[4]} << 24) | (uint32_t{block[5]} << 16) |
                   (uint32_t{block[6]} << 8) | block[7];
  const uint64_t key_little_endian = uint64_t{key[0]} | (uint64_t{key[1]} << 8) |
                                     (uint64_t{key[2]} << 16) | (uint64_t{key[3]} << 24) |
                                     (uint64_t{key[4]} << 32) | (uint64_t{key[5]} << 40) |
                                     (uint64_t{key[6]} << 48) | (uint64_t{key[7]} << 56);

  uint64_t cd = PermutedChoice1(key_little_endian);
  InitialPermutation(left, right);
  Rounds<kDirection>(left, right, cd, std::make_index_sequence<8>{});
  // After the last round the halves are exchanged: R16 goes first.
  FinalPermutation(right, left);

  for (int i = 0; i < 4; ++i) {
    block[i] = static_cast<std::uint8_t>(right >> (24 - 8 * i));
    block[4 + i] = static_cast<std::uint8_t>(left >> (24 - 8 * i));
  }
}

}  // namespace

void DesBlock(Direction direction, std::span<std::uint8_t, 8> block,
              std::span<const std::uint8_t, 8> key) noexcept {
  if (direction == Direction::kEncrypt) {
    Crypt<Direction::kEncrypt>(block, key);
  } else {
    Crypt<Direction::kDecrypt>(block, key);
  }
}

}  // namespace talven::des
