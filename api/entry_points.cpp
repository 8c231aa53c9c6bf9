// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// The eight exported functions. The reader entry points forward to the one
// ReaderManager; nothing is thrown across this boundary, and each leaves the
// caller's error value as it found it (platform/caller_error.h). DES makes no
// system call and needs no keeper.
#include <algorithm>
#include <array>
#include <new>

#include "api/reader_manager.h"
#include "api/result_codes.h"
#include "crypto/des.h"
#include "platform/caller_error.h"
#include "talvenreader.h"

namespace {

// The registry: built empty at load, torn down at unload (deleting every
// reader still registered without closing its device).
talven::ReaderManager g_readerManager;

// What an exchange answers when the library itself fails (memory ran out).
constexpr std::uint32_t kFailedCall =
    talven::api::StatusWordResult(talven::Answer::Failure(talven::Fault::kNoAnswer));

void RunDes(talven::des::Direction direction, uint8_t* out, const uint8_t* in,
            const uint8_t* key) noexcept {
  if (out == nullptr || in == nullptr || key == nullptr) return;
  // Copy in first: in and out may overlap.
  std::array<std::uint8_t, 8> block;
  std::copy_n(in, block.size(), block.begin());
  talven::des::DesBlock(direction, block, std::span<const std::uint8_t, 8>(key, 8));
  std::copy(block.begin(), block.end(), out);
}

}  // namespace

extern "C" {

int32_t TALVEN_CALL CT_close(ReaderHandle handle) {
  const talven::platform::CallerErrorKeeper keeper;
  try {
    return g_readerManager.CloseReader(handle);
  } catch (...) {
    return talven::api::CloseResult(false);
  }
}

ReaderHandle TALVEN_CALL CT_open(const char* name) {
  const talven::platform::CallerErrorKeeper keeper;
  try {
    return g_readerManager.OpenReader(name);
  } catch (...) {
    return 0;
  }
}

uint32_t TALVEN_CALL CT_reset(ReaderHandle handle) {
  const talven::platform::CallerErrorKeeper keeper;
  try {
    return g_readerManager.ResetReader(handle);
  } catch (...) {
    return kFailedCall;
  }
}

void TALVEN_CALL DesDecrypt(uint8_t* out, const uint8_t* in, const uint8_t* key) {
  RunDes(talven::des::Direction::kDecrypt, out, in, key);
}

void TALVEN_CALL DesEncrypt(uint8_t* out, const uint8_t* in, const uint8_t* key) {
  RunDes(talven::des::Direction::kEncrypt, out, in, key);
}

int32_t TALVEN_CALL GetReaderStatus(const char* name, int32_t* status) {
  const talven::platform::CallerErrorKeeper keeper;
  try {
    return g_readerManager.QueryReaderStatus(name, status);
  } catch (...) {
    return talven::api::StatusQueryResult(talven::api::StatusQuery::kNoReader);
  }
}

uint32_t TALVEN_CALL ICC_reset(ReaderHandle handle, uint8_t* atrLen, uint8_t* atr) {
  const talven::platform::CallerErrorKeeper keeper;
  try {
    return g_readerManager.ResetReaderCard(handle, atrLen, atr);
  } catch (...) {
    return kFailedCall;
  }
}

uint32_t TALVEN_CALL ICC_tsi_api(ReaderHandle handle, uint32_t cmdLen, const uint8_t* cmd,
                                 uint8_t* respLen, uint8_t* resp) {
  const talven::platform::CallerErrorKeeper keeper;
  try {
    return g_readerManager.TransmitToCard(handle, cmdLen, cmd, respLen, resp);
  } catch (...) {
    return kFailedCall;
  }
}

}  // extern "C"
