#include "tools/talven/json.h"

#include <cmath>
#include <cstdio>

namespace talven::tool {
namespace {

void WriteString(std::string& out, const std::string& text) {
  out += '"';
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (byte < 0x20 || byte >= 0x7F) {
          // Bytes beyond ASCII are not assumed to be UTF-8: each is its own code point.
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

}  // namespace

Json& Json::Set(std::string key, Json value) {
  if (!std::holds_alternative<Object>(value_)) value_ = Object{};
  auto& members = std::get<Object>(value_);
  for (auto& [existing, member] : members) {
    if (existing == key) {
      member = std::move(value);
      return member;
    }
  }
  members.emplace_back(std::move(key), std::move(value));
  return members.back().second;
}

Json& Json::Push(Json value) {
  if (!std::holds_alternative<Array>(value_)) value_ = Array{};
  auto& items = std::get<Array>(value_);
  items.push_back(std::move(value));
  return items.back();
}

std::string Json::Dump() const {
  std::string out;
  Write(out);
  return out;
}

void Json::Write(std::string& out) const {
  if (std::holds_alternative<std::nullptr_t>(value_)) {
    out += "null";
  } else if (const bool* flag = std::get_if<bool>(&value_)) {
    out += *flag ? "true" : "false";
  } else if (const std::int64_t* integer = std::get_if<std::int64_t>(&value_)) {
    out += std::to_string(*integer);
  } else if (const double* number = std::get_if<double>(&value_)) {
    if (!std::isfinite(*number)) {
      out += "null";
    } else {
      char text[32];
      std::snprintf(text, sizeof text, "%.3f", *number);
      out += text;
    }
  } else if (const std::string* text = std::get_if<std::string>(&value_)) {
    WriteString(out, *text);
  } else if (const Array* items = std::get_if<Array>(&value_)) {
    out += '[';
    for (std::size_t i = 0; i < items->size(); ++i) {
      if (i > 0) out += ',';
      (*items)[i].Write(out);
    }
    out += ']';
  } else {
    const auto& members = std::get<Object>(value_);
    out += '{';
    for (std::size_t i = 0; i < members.size(); ++i) {
      if (i > 0) out += ',';
      WriteString(out, members[i].first);
      out += ':';
      members[i].second.Write(out);
    }
    out += '}';
  }
}

}  // namespace talven::tool
