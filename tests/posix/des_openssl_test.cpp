// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// DesEncrypt and DesDecrypt against OpenSSL's DES on many random keys and blocks. OpenSSL is a
// test dependency only, present in the native build when its development files are installed.
#if defined(TALVEN_TEST_WITH_OPENSSL)

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <random>

#include "talvenreader.h"

// OpenSSL 3 marks its DES functions deprecated; they are the reference we compare with.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <openssl/des.h>

namespace {

using Block = std::array<std::uint8_t, 8>;

Block OpenSslDes(const Block& key, const Block& in, int direction) {
  DES_cblock key_block;
  DES_cblock in_block;
  DES_cblock out_block;
  std::copy(key.begin(), key.end(), key_block);
  std::copy(in.begin(), in.end(), in_block);
  DES_key_schedule schedule;
  DES_set_key_unchecked(&key_block, &schedule);
  DES_ecb_encrypt(&in_block, &out_block, &schedule, direction);
  Block out;
  std::copy(std::begin(out_block), std::end(out_block), out.begin());
  return out;
}

TEST(DesAgainstOpenSsl, RandomKeysAndBlocksBothWays) {
  std::mt19937_64 random(0x5EED);
  const auto next = [&random] {
    Block block;
    const std::uint64_t value = random();
    for (int i = 0; i < 8; ++i) block[i] = static_cast<std::uint8_t>(value >> (8 * i));
    return block;
  };
  int mismatches = 0;
  for (int i = 0; i < 20000 && mismatches < 10; ++i) {
    const Block key = next();
    const Block in = next();
    Block encrypted;
    Block decrypted;
    DesEncrypt(encrypted.data(), in.data(), key.data());
    DesDecrypt(decrypted.data(), in.data(), key.data());
    const bool same = encrypted == OpenSslDes(key, in, DES_ENCRYPT) &&
                      decrypted == OpenSslDes(key, in, DES_DECRYPT);
    if (!same) ++mismatches;
    EXPECT_TRUE(same) << "pair " << i;
  }
}

}  // namespace

#pragma GCC diagnostic pop

#else

#include <gtest/gtest.h>

TEST(DesAgainstOpenSsl, NeedsOpenSsl) {
  GTEST_SKIP() << "OpenSSL's development files were not found when the build was configured";
}

#endif  // TALVEN_TEST_WITH_OPENSSL
