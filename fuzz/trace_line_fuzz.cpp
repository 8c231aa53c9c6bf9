// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// The trace's line builder with names and bytes of any content, at any time:
// a line never exceeds its buffer, ends with exactly one newline and holds no
// other control byte, nor any byte outside printable ASCII, whatever its
// pieces held; a quoted name reads back as the name (its first 300 bytes,
// then "..."); bytes in hex read back as the bytes, or say how many there
// were when they do not fit.
//
// Input: the time (8 bytes, nanoseconds since 1970, any sign), then pieces
// until the input ends, each a kind byte (0: a name, up to its NUL or 600
// bytes; 1: bytes, a length byte times 3; 2: a number, 8 bytes; 3: fixed
// text, printable ASCII only as the library's own text is) and its content.
#include <chrono>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "trace/trace_line.h"

namespace talven::fuzz {
namespace {

using trace::Line;
using Clock = std::chrono::system_clock;

constexpr std::string_view kStart = "talven ";
constexpr std::size_t kStampLength = 32;  // "talven 2026-12-17T05:12:01.234Z "

std::string Text(std::span<const char> line) {
  return std::string(line.data(), line.size());
}

// Every line, whatever went into it.
void CheckWhole(const std::string& line) {
  FUZZ_CHECK(line.size() <= Line::kCapacity);
  FUZZ_CHECK(line.starts_with(kStart));
  FUZZ_CHECK(line.ends_with('\n'));
  for (std::size_t i = 0; i + 1 < line.size(); ++i) {
    const auto c = static_cast<unsigned char>(line[i]);
    FUZZ_CHECK(c >= 0x20 && c < 0x7F);
  }
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The stamp's length is fixed for years 1000 to 9999 only.
bool StampHasItsLength(Clock::time_point now) {
  const auto day = std::chrono::floor<std::chrono::days>(now);
  const int year = static_cast<int>(std::chrono::year_month_day(day).year());
  return year >= 1000 && year <= 9999;
}

// A name alone on a line reads back.
void CheckQuoted(Clock::time_point now, const std::string& name) {
  Line line(now);
  line.Quoted(name.c_str());
  const std::string text = Text(line.Finish());
  CheckWhole(text);
  if (!StampHasItsLength(now)) return;
  std::string_view rest = std::string_view(text).substr(kStampLength);
  FUZZ_CHECK(rest.starts_with('"'));
  rest.remove_prefix(1);
  std::string back;
  while (!rest.empty() && rest.front() != '"') {
    if (rest.front() == '\\') {
      FUZZ_CHECK(rest.size() >= 4 && rest[1] == 'x');
      const int high = HexValue(rest[2]), low = HexValue(rest[3]);
      FUZZ_CHECK(high >= 0 && low >= 0);
      back += static_cast<char>(high << 4 | low);
      rest.remove_prefix(4);
    } else {
      back += rest.front();
      rest.remove_prefix(1);
    }
  }
  FUZZ_CHECK(rest.starts_with('"'));
  rest.remove_prefix(1);
  const bool cut = name.size() > Line::kMaxQuoted;
  FUZZ_CHECK(back == name.substr(0, Line::kMaxQuoted));
  FUZZ_CHECK(rest == (cut ? "...\n" : "\n"));
}

// Bytes alone on a line read back, or their count does.
void CheckHex(Clock::time_point now, const Bytes& bytes) {
  Line line(now);
  line.Hex(bytes);
  const std::string text = Text(line.Finish());
  CheckWhole(text);
  if (!StampHasItsLength(now)) return;
  std::string_view rest = std::string_view(text).substr(kStampLength);
  std::size_t i = 0;
  for (; rest.size() >= 3 && rest[0] == ' ' && HexValue(rest[1]) >= 0; rest.remove_prefix(3), ++i) {
    FUZZ_CHECK(i < bytes.size() && (HexValue(rest[1]) << 4 | HexValue(rest[2])) == bytes[i]);
  }
  if (i == bytes.size()) {
    FUZZ_CHECK(rest == "\n");
  } else {
    FUZZ_CHECK(rest == " ... (" + std::to_string(bytes.size()) + " bytes)\n");
  }
}

void Run(Input& input) {
  const auto nanoseconds =
      static_cast<std::int64_t>(input.U32() | std::uint64_t{input.U32()} << 32);
  const Clock::time_point now{
      std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(nanoseconds))};
  Line line(now);
  while (!input.AtEnd()) {
    switch (input.U8() % 4) {
      case 0: {
        std::string name;
        for (std::uint8_t c; name.size() < 600 && (c = input.U8()) != 0;) {
          name += static_cast<char>(c);
        }
        line.Quoted(name.c_str());
        CheckQuoted(now, name);
        break;
      }
      case 1: {
        const Bytes bytes = input.Take(std::size_t{input.U8()} * 3);
        line.Hex(bytes);
        CheckHex(now, bytes);
        break;
      }
      case 2:
        line.Number(static_cast<std::int64_t>(input.U32() | std::uint64_t{input.U32()} << 32));
        break;
      case 3: {
        std::string text;
        for (const std::uint8_t c : input.Take(input.U8())) {
          text += static_cast<char>(c >= 0x20 && c < 0x7F ? c : '.');
        }
        line.Text(text);
        break;
      }
    }
  }
  line.Quoted(nullptr);
  CheckWhole(Text(line.Finish()));
}

}  // namespace
}  // namespace talven::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  talven::fuzz::Input input(data, size);
  talven::fuzz::Run(input);
  return 0;
}
