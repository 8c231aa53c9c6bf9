// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
#include "tools/man/help_roff.h"

#include <cctype>

namespace talven::tool::man {
namespace {

std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return lines;
}

bool IsAlnum(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0;
}

// True when the character at `i` stands between two letters or digits.
bool InsideWord(std::string_view line, std::size_t i) {
  return i > 0 && i + 1 < line.size() && IsAlnum(line[i - 1]) && IsAlnum(line[i + 1]);
}

std::string_view TrimLeft(std::string_view line) {
  const std::size_t start = line.find_first_not_of(' ');
  return start == std::string_view::npos ? std::string_view() : line.substr(start);
}

// "  --name VALUE  what it does": the option row of an "Options:" list.
bool IsOptionRow(std::string_view line) {
  return line.starts_with("  --");
}

// Examples and command lines, indented by two spaces.
bool IsExample(std::string_view line) {
  return line.starts_with("  ") && !IsOptionRow(line) && line.size() > 2 && line[2] != ' ';
}

// Further indented: the rest of the option row above.
bool IsContinuation(std::string_view line) {
  return line.starts_with("   ");
}

// The tag of an option row: the option in bold, its value's name in italics.
std::string OptionTag(std::string_view option) {
  const std::size_t space = option.find(' ');
  if (space == std::string_view::npos) return ".B " + Escape(option) + "\n";
  return ".BI \"" + Escape(option.substr(0, space + 1)) + "\" " + Escape(option.substr(space + 1)) +
         "\n";
}

}  // namespace

std::vector<std::string> Paragraphs(std::string_view text) {
  std::vector<std::string> paragraphs;
  std::string current;
  for (const std::string_view line : Lines(text)) {
    if (line.empty()) {
      if (!current.empty()) paragraphs.push_back(std::move(current));
      current.clear();
      continue;
    }
    if (!current.empty()) current += '\n';
    current += line;
  }
  if (!current.empty()) paragraphs.push_back(std::move(current));
  return paragraphs;
}

std::string Escape(std::string_view line) {
  std::string roff;
  if (line.starts_with('.') || line.starts_with('\'')) roff += "\\&";
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '\\') {
      roff += "\\e";
    } else if (c == '-' && !InsideWord(line, i)) {
      // A hyphen inside a word stays a hyphen; every other dash is the
      // minus that a command line needs (--json, -, 0 -> 1).
      roff += "\\-";
    } else {
      roff += c;
    }
  }
  return roff;
}

std::string ToRoff(const std::vector<std::string>& paragraphs) {
  std::string roff;
  for (const std::string& paragraph : paragraphs) {
    enum class Block { kText, kExample, kOption } block = Block::kText;
    roff += ".PP\n";
    for (const std::string_view line : Lines(paragraph)) {
      if (block == Block::kOption && IsContinuation(line)) {
        roff += Escape(TrimLeft(line)) + "\n";
        continue;
      }
      if (block == Block::kExample && !IsExample(line)) roff += ".fi\n.RE\n";
      if (IsOptionRow(line)) {
        // The option and what it does stand two or more spaces apart.
        const std::string_view row = line.substr(2);
        const std::size_t gap = row.find("  ");
        roff += ".TP 16\n" + OptionTag(row.substr(0, gap));
        if (gap != std::string_view::npos) roff += Escape(TrimLeft(row.substr(gap))) + "\n";
        block = Block::kOption;
      } else if (IsExample(line)) {
        if (block != Block::kExample) roff += ".RS 4\n.nf\n";
        roff += Escape(line.substr(2)) + "\n";
        block = Block::kExample;
      } else {
        if (block == Block::kOption) roff += ".PP\n";
        roff += Escape(TrimLeft(line)) + "\n";
        block = Block::kText;
      }
    }
    if (block == Block::kExample) roff += ".fi\n.RE\n";
  }
  return roff;
}

}  // namespace talven::tool::man
