// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// talven des encrypt|decrypt KEY BLOCK: one DES block through the library.
#include <array>

#include "talvenreader.h"
#include "tools/talven/command.h"
#include "tools/talven/errors.h"
#include "tools/talven/hex.h"

namespace talven::tool {
namespace {

// DES keys and blocks are both 8 bytes, so this one constant bounds the parse check for both and
// sizes the result buffer.
constexpr std::size_t kBlock = 8;

// Goes through ParseHex, so separators such as spaces and colons are allowed, then rejects any
// length but 8; `what` names the argument in the message, e.g. key "0011" gives "the key must be 8
// bytes (16 hex digits), not 2".
Bytes ParseBlock(const std::string& text, std::string_view what) {
  Bytes bytes = ParseHex(text);
  if (bytes.size() != kBlock) {
    throw InputError("the " + std::string(what) + " must be 8 bytes (16 hex digits), not " +
                     std::to_string(bytes.size()));
  }
  return bytes;
}

int RunDes(const Arguments& args, Output& output) {
  const auto& words = args.Words();
  // Exactly three words are taken: the operation, the key and the block, in that order.
  if (words.size() != 3) throw UsageError("des takes encrypt or decrypt, a key and a block");
  const std::string& operation = words[0];
  if (operation != "encrypt" && operation != "decrypt") {
    throw UsageError("unknown operation \"" + operation + "\": encrypt or decrypt");
  }
  // The key is parsed before the block, so when both are malformed only the key's error is
  // reported.
  const Bytes key = ParseBlock(words[1], "key");
  const Bytes input = ParseBlock(words[2], "block");
  // The library call writes the 8 result bytes here. It takes the output first, then the input
  // block, then the key.
  std::array<std::uint8_t, kBlock> result{};
  if (operation == "encrypt") {
    DesEncrypt(result.data(), input.data(), key.data());
  } else {
    DesDecrypt(result.data(), input.data(), key.data());
  }
  // The text output is the result block alone, in hex without separators; the report holds all
  // four values in the same compact hex.
  output.Text() << ToHex(result, "") << '\n';
  output.Report().Set("operation", operation);
  output.Report().Set("key", ToHex(key, ""));
  output.Report().Set("input", ToHex(input, ""));
  output.Report().Set("output", ToHex(result, ""));
  return kExitOk;
}

}  // namespace

// The command takes no options ({}), and RunDes handles every call.
const Command kDesCommand = {
    "des",
    "des encrypt|decrypt KEY BLOCK",
    "one DES block, hex in, hex out",
    "KEY and BLOCK are 8 bytes each in hex (the key's parity bits are ignored). Prints\n"
    "the resulting block in hex:\n"
    "\n"
    "  talven des encrypt 133457799BBCDFF1 0123456789ABCDEF    ->  85E813540F0AB405\n",
    {},
    RunDes,
};

}  // namespace talven::tool
