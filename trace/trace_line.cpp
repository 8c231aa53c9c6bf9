// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
#include "trace/trace_line.h"

#include <algorithm>
#include <charconv>

namespace talven::trace {
namespace {

constexpr char kDigits[] = "0123456789ABCDEF";

// Room that Hex keeps for its " ... (N bytes)" ending.
constexpr std::size_t kCutNoteRoom = 32;

}  // namespace

// Floors to milliseconds, then to whole days, so the date and the time of day both come from the
// same instant. floor rounds down even before the epoch, which keeps the time of day non-negative.
Line::Line(std::chrono::system_clock::time_point now) {
  using namespace std::chrono;
  const auto ms = floor<milliseconds>(now);
  const auto day = floor<days>(ms);
  const year_month_day date(day);
  const hh_mm_ss time(ms - day);
  Text("talven ");
  Number(static_cast<int>(date.year()));
  // Writes the last two decimal digits of `value`, zero-padded. For example, 7 gives "07".
  auto twoDigits = [this](long value) {
    Put(static_cast<char>('0' + value / 10 % 10));
    Put(static_cast<char>('0' + value % 10));
  };
  Put('-');
  twoDigits(static_cast<unsigned>(date.month()));
  Put('-');
  twoDigits(static_cast<unsigned>(date.day()));
  Put('T');
  twoDigits(time.hours().count());
  Put(':');
  twoDigits(time.minutes().count());
  Put(':');
  twoDigits(time.seconds().count());
  Put('.');
  const long millis = static_cast<long>(time.subseconds().count());
  // `millis` is 0..999. It goes out as its hundreds digit and then two digits, so 45 gives "045".
  Put(static_cast<char>('0' + millis / 100));
  twoDigits(millis % 100);
  Text("Z ");
}

// Once the buffer is full, characters are dropped silently; Room() always leaves the last slot for
// Finish's newline.
void Line::Put(char c) {
  if (Room() > 0) buffer_[size_++] = c;
}

Line& Line::Text(std::string_view text) {
  const std::size_t n = std::min(text.size(), Room());
  std::copy_n(text.begin(), n, buffer_.begin() + static_cast<std::ptrdiff_t>(size_));
  size_ += n;
  return *this;
}

Line& Line::Number(std::int64_t value) {
  std::array<char, 24> digits;
  // Twenty-four characters hold any int64 with its sign, so to_chars cannot run out of room here.
  const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
  return Text(std::string_view(digits.data(), static_cast<std::size_t>(end - digits.data())));
}

Line& Line::Hex(std::span<const std::uint8_t> bytes) {
  // Each byte takes three characters, and kCutNoteRoom stays free for the cut note. With Room()
  // 100, (100-32)/3 = 22 bytes are shown; a 40-byte span ends with " ... (40 bytes)".
  const std::size_t fits = Room() > kCutNoteRoom ? (Room() - kCutNoteRoom) / 3 : 0;
  const std::size_t shown = std::min(bytes.size(), fits);
  for (std::size_t i = 0; i < shown; ++i) {
    Put(' ');
    Put(kDigits[bytes[i] >> 4]);
    Put(kDigits[bytes[i] & 0x0F]);
  }
  if (shown < bytes.size()) {
    Text(" ... (");
    Number(static_cast<std::int64_t>(bytes.size()));
    Text(" bytes)");
  }
  return *this;
}

Line& Line::Quoted(const char* text) {
  if (text == nullptr) return Text("(null)");
  Put('"');
  std::size_t i = 0;
  for (; text[i] != '\0' && i < kMaxQuoted; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      Put(static_cast<char>(c));
    } else {
      Text("\\x");
      Put(kDigits[c >> 4]);
      Put(kDigits[c & 0x0F]);
    }
  }
  Put('"');
  // If the loop stopped at kMaxQuoted, text[i] is not the terminator, so "..." marks the cut.
  if (text[i] != '\0') Text("...");
  return *this;
}

std::span<const char> Line::Finish() {
  if (size_ < kCapacity) buffer_[size_++] = '\n';  // Room() kept its place
  return std::span(buffer_.data(), size_);
}

}  // namespace talven::trace
