// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// DesEncrypt and DesDecrypt: the published known answers, the weak keys, and the properties a
// caller relies on (parity ignored, complementation, overlap, exactly 8 bytes written).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

#include "talvenreader.h"
#include "tests/des_vectors.h"

namespace {

using Block = std::array<std::uint8_t, 8>;
using talven::des::test::kKnownAnswers;
using talven::des::test::kSemiWeakPairs;
using talven::des::test::kWeakKeys;

// Packs a 64-bit value into 8 bytes, most significant byte first, because the known answers are
// written as numbers: for example, 0x0123456789ABCDEF becomes block[0] = 0x01 through block[7] =
// 0xEF. At i = 0 the shift is 56 and at i = 7 it is 0.
Block ToBlock(std::uint64_t value) {
  Block block;
  for (int i = 0; i < 8; ++i) block[i] = static_cast<std::uint8_t>(value >> (56 - 8 * i));
  return block;
}

// This is the inverse of ToBlock. Each byte shifts the running value up by 8 bits, so block[0]
// ends in the top byte and ToNumber(ToBlock(v)) == v for every v.
std::uint64_t ToNumber(const Block& block) {
  std::uint64_t value = 0;
  for (std::uint8_t byte : block) value = (value << 8) | byte;
  return value;
}

// Lets the tests speak in 64-bit numbers: the key and input go in as big-endian bytes and the 8
// output bytes come back as one number. out starts zeroed, so a call that writes nothing reads
// back as 0.
std::uint64_t Encrypt(std::uint64_t key, std::uint64_t block) {
  const Block k = ToBlock(key);
  const Block in = ToBlock(block);
  Block out{};
  DesEncrypt(out.data(), in.data(), k.data());
  return ToNumber(out);
}

// The same wrapping as Encrypt, for the decrypting direction.
std::uint64_t Decrypt(std::uint64_t key, std::uint64_t block) {
  const Block k = ToBlock(key);
  const Block in = ToBlock(block);
  Block out{};
  DesDecrypt(out.data(), in.data(), k.data());
  return ToNumber(out);
}

using Cipher = decltype(&DesEncrypt);  // __stdcall on 32-bit Windows

// Pairs a label for SCOPED_TRACE with the function, so one loop body checks both directions. The
// later tests tell the directions apart by comparing cipher with DesEncrypt.
struct NamedCipher {
  const char* name;
  Cipher cipher;
};
constexpr NamedCipher kBothDirections[] = {{"DesEncrypt", DesEncrypt}, {"DesDecrypt", DesDecrypt}};

// Random keys and blocks, the same in every run.
std::vector<std::uint64_t> RandomValues(std::size_t count, std::uint64_t seed) {
  // The fixed seed gives the same sequence in every run. Each test passes its own seed, so keys
  // and blocks are unrelated sequences.
  std::mt19937_64 random(seed);
  std::vector<std::uint64_t> values(count);
  for (auto& value : values) value = random();
  return values;
}

// Every vector is checked in both directions. The trace names the vector's table and index, so a
// failure points at one row.
TEST(Des, KnownAnswersBothWays) {
  for (std::size_t i = 0; i < kKnownAnswers.size(); ++i) {
    const auto& vector = kKnownAnswers[i];
    SCOPED_TRACE(testing::Message() << vector.table << " vector " << i);
    EXPECT_EQ(Encrypt(vector.key, vector.plaintext), vector.ciphertext);
    EXPECT_EQ(Decrypt(vector.key, vector.ciphertext), vector.plaintext);
  }
}

// A weak key encrypting twice gives the block back. A semi-weak pair undoes itself in either
// order: first then second, and second then first. The check runs over 16 random blocks.
TEST(Des, WeakKeysUndoThemselvesAndSemiWeakPairsUndoEachOther) {
  for (std::uint64_t block : RandomValues(16, 1)) {
    for (std::uint64_t key : kWeakKeys) {
      EXPECT_EQ(Encrypt(key, Encrypt(key, block)), block) << std::hex << key;
    }
    for (const auto& pair : kSemiWeakPairs) {
      EXPECT_EQ(Encrypt(pair.second, Encrypt(pair.first, block)), block) << std::hex << pair.first;
      EXPECT_EQ(Encrypt(pair.first, Encrypt(pair.second, block)), block) << std::hex << pair.first;
    }
  }
}

// Over 200 random key and block pairs, each direction must undo the other. The second check treats
// a random value as ciphertext, so decrypting first is covered too.
TEST(Des, DecryptUndoesEncryptAndTheReverse) {
  const auto keys = RandomValues(200, 2);
  const auto blocks = RandomValues(200, 3);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(Decrypt(keys[i], Encrypt(keys[i], blocks[i])), blocks[i]);
    EXPECT_EQ(Encrypt(keys[i], Decrypt(keys[i], blocks[i])), blocks[i]);
  }
}

// The low bit of each key byte is a parity bit and must not change any result. 1 << (8 * byte)
// flips the lowest bit of one byte: byte 0 flips bit 0, which is the low bit of block[7].
TEST(Des, ParityBitsOfTheKeyAreIgnored) {
  const auto keys = RandomValues(50, 4);
  const auto blocks = RandomValues(50, 5);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const std::uint64_t encrypted = Encrypt(keys[i], blocks[i]);
    const std::uint64_t decrypted = Decrypt(keys[i], blocks[i]);
    for (int byte = 0; byte < 8; ++byte) {
      const std::uint64_t flipped = keys[i] ^ (std::uint64_t{1} << (8 * byte));
      EXPECT_EQ(Encrypt(flipped, blocks[i]), encrypted);
      EXPECT_EQ(Decrypt(flipped, blocks[i]), decrypted);
    }
    // 0x0101010101010101 sets the low bit of all eight bytes at once, so every parity bit is
    // flipped together.
    const std::uint64_t all_flipped = keys[i] ^ 0x0101010101010101u;
    EXPECT_EQ(Encrypt(all_flipped, blocks[i]), encrypted);
    EXPECT_EQ(Decrypt(all_flipped, blocks[i]), decrypted);
  }
}

// This is the complementation property, E(~k, ~p) == ~E(k, p), checked for both directions over
// 100 random pairs.
TEST(Des, ComplementedKeyAndBlockGiveTheComplementedResult) {
  const auto keys = RandomValues(100, 6);
  const auto blocks = RandomValues(100, 7);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(Encrypt(~keys[i], ~blocks[i]), ~Encrypt(keys[i], blocks[i]));
    EXPECT_EQ(Decrypt(~keys[i], ~blocks[i]), ~Decrypt(keys[i], blocks[i]));
  }
}

// A buffer with guard bytes round the 8 bytes of out, to see every byte a call writes.
struct GuardedOutput {
  // Any guard byte that a call changes shows up as a value other than kGuard.
  static constexpr std::uint8_t kGuard = 0xA5;
  std::array<std::uint8_t, 24> bytes;
  GuardedOutput() { bytes.fill(kGuard); }
  // out starts 8 bytes in, leaving 8 guard bytes before it and 8 after.
  std::uint8_t* out() { return bytes.data() + 8; }
  // Checks only the two guard ranges. The 8 bytes of out are checked separately against the
  // expected answer.
  bool GuardsIntact() const {
    return std::all_of(bytes.begin(), bytes.begin() + 8, [](auto b) { return b == kGuard; }) &&
           std::all_of(bytes.begin() + 16, bytes.end(), [](auto b) { return b == kGuard; });
  }
};

// The input comes from the plaintext for DesEncrypt and from the ciphertext for DesDecrypt. The
// copies taken before the call show afterwards that neither key nor input was changed.
TEST(Des, WritesExactlyTheEightBytesOfOutAndOnlyReadsKeyAndInput) {
  const auto& vector = kKnownAnswers[200];
  const Block key = ToBlock(vector.key);
  for (const auto& [name, cipher] : kBothDirections) {
    SCOPED_TRACE(name);
    const Block in = ToBlock(cipher == DesEncrypt ? vector.plaintext : vector.ciphertext);
    const Block key_copy = key;
    const Block in_copy = in;
    GuardedOutput output;
    cipher(output.out(), in.data(), key.data());
    EXPECT_TRUE(output.GuardsIntact());
    Block result;
    std::copy(output.out(), output.out() + 8, result.begin());
    EXPECT_EQ(ToNumber(result), cipher == DesEncrypt ? vector.ciphertext : vector.plaintext);
    EXPECT_EQ(key, key_copy);
    EXPECT_EQ(in, in_copy);
  }
}

// Each offset from -7 to 7 places out so that it partly or wholly covers in. The result must still
// equal the vector's answer.
TEST(Des, InputAndOutputMayOverlap) {
  const auto& vector = kKnownAnswers[210];
  const Block key = ToBlock(vector.key);
  for (const auto& [name, cipher] : kBothDirections) {
    const std::uint64_t input = cipher == DesEncrypt ? vector.plaintext : vector.ciphertext;
    const std::uint64_t expected = cipher == DesEncrypt ? vector.ciphertext : vector.plaintext;
    // out starts `offset` bytes after in: 0 is the same bytes, negative before in.
    for (int offset = -7; offset <= 7; ++offset) {
      SCOPED_TRACE(testing::Message() << name << " offset " << offset);
      // With in at index 8, out runs from buffer+1 (offset -7) to an end at buffer+23 (offset 7),
      // so every offset stays inside the 24 bytes.
      std::array<std::uint8_t, 24> buffer{};
      std::uint8_t* in = buffer.data() + 8;
      const Block input_bytes = ToBlock(input);
      std::copy(input_bytes.begin(), input_bytes.end(), in);
      std::uint8_t* out = in + offset;
      cipher(out, in, key.data());
      Block result;
      std::copy(out, out + 8, result.begin());
      EXPECT_EQ(ToNumber(result), expected);
    }
  }
}

// Each call has at least one null pointer. The calls with a null out have nowhere in the buffer to
// write, so they only have to return.
TEST(Des, NullPointersWriteNothing) {
  const Block key = ToBlock(kKnownAnswers[0].key);
  const Block in = ToBlock(kKnownAnswers[0].plaintext);
  for (const auto& [name, cipher] : kBothDirections) {
    SCOPED_TRACE(name);
    GuardedOutput output;
    // This snapshot covers the guards and out together, so any write by a call with a null input
    // or null key shows up.
    const std::array<std::uint8_t, 24> before = output.bytes;
    cipher(output.out(), nullptr, key.data());
    cipher(output.out(), in.data(), nullptr);
    cipher(nullptr, in.data(), key.data());
    cipher(nullptr, nullptr, nullptr);
    EXPECT_EQ(output.bytes, before);
  }
}

// Thread t takes vectors t, t+4, t+8 and so on, so the four threads together cover the whole
// table, each over 20 passes. A wrong answer from any call running alongside the others adds to
// the shared atomic count.
TEST(Des, ConcurrentCallsGiveTheRightAnswers) {
  constexpr int kThreads = 4;
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &wrong] {
      for (int pass = 0; pass < 20; ++pass) {
        for (std::size_t i = t; i < kKnownAnswers.size(); i += kThreads) {
          const auto& vector = kKnownAnswers[i];
          if (Encrypt(vector.key, vector.plaintext) != vector.ciphertext) ++wrong;
          if (Decrypt(vector.key, vector.ciphertext) != vector.plaintext) ++wrong;
        }
      }
    });
  }
  // All threads are joined before wrong is read, so every increment is counted.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
