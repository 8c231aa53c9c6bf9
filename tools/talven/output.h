// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// Where a command's results go: text for people on stdout, or one JSON
// document (--json) written when the command ends. Trace lines and
// warnings go to stderr either way.
#pragma once

#include <ostream>
#include <string_view>

#include "tools/talven/json.h"
#include "tools/talven/tracer.h"

namespace talven::tool {

class Output {
 public:
  Output(bool json, bool trace, std::ostream& out, std::ostream& err)
      : json_(json), out_(out), err_(err), tracer_(trace ? &err : nullptr) {}

  bool Json() const { return json_; }
  // Text for people; swallowed in JSON mode.
  std::ostream& Text() { return json_ ? silent_ : out_; }
  // The JSON document that --json prints.
  talven::tool::Json& Report() { return report_; }
  std::ostream& Err() { return err_; }
  // After each exchange: what is printed is out, also into a file or a pipe.
  void Flush() {
    out_.flush();
    err_.flush();
  }
  Tracer& Trace() { return tracer_; }

 private:
  bool json_;
  std::ostream& out_;
  std::ostream& err_;
  std::ostream silent_{nullptr};
  talven::tool::Json report_ = talven::tool::Json::MakeObject();
  Tracer tracer_;
};

}  // namespace talven::tool
