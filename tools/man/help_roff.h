// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// Help text, as the tools print it for --help, turned into man-page roff.
//
// The help text is written for a terminal: paragraphs apart by blank lines,
// an "Options:" line followed by "  --name VALUE  what it does" rows (longer
// ones go on, further indented, on the next lines), and examples indented by
// two spaces. The man pages are made of exactly that text, so that --help and
// the page never say different things.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace talven::tool::man {

// The text's paragraphs, in order, each without its blank lines.
std::vector<std::string> Paragraphs(std::string_view text);

// One line of text as roff reads it literally: backslashes and dashes
// escaped, and a leading '.' or '\'' kept from being read as a request.
std::string Escape(std::string_view line);

// Roff for help-text paragraphs: filled text, examples kept as they are
// laid out, and the option rows of an "Options:" paragraph as a tagged list.
std::string ToRoff(const std::vector<std::string>& paragraphs);

}  // namespace talven::tool::man
