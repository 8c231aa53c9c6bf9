// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// Any DEVICENAME a reader.conf.d line may hold, through the PC/SC driver's
// parser: a name is either refused or gives a non-empty reader name; a
// directory comes only with a file card and only after the first '@', so the
// card's name holds none; nothing comes that the input did not hold; a name
// without quotes reads back as the text after "talven:"; and a USB name gives
// a model's prefix and one of the models' IDs.
//
// Input: the whole of it is the DEVICENAME (bytes of any value).
#include <string>
#include <string_view>

#include "filecard/card_name.h"
#include "fuzz/fuzz_support.h"
#include "pcsc/device_name.h"
#include "reader/reader_models.h"

namespace talven::fuzz {
namespace {

constexpr std::string_view kScheme = "talven:";
constexpr std::string_view kUsbScheme = "usb:";

void CheckUsbName(std::string_view text, const pcsc::DeviceName& name) {
  FUZZ_CHECK(text.find(kUsbScheme) != std::string_view::npos);
  FUZZ_CHECK(name.directory.empty());
  FUZZ_CHECK(name.usb->vendorId == models::kHidVendorId);
  bool known = false;
  for (const models::HidModel& model : models::kHidModels) {
    known = known || (model.productId == name.usb->productId && model.prefix == name.reader);
  }
  FUZZ_CHECK(known);
}

void Run(std::string_view text) {
  const std::optional<pcsc::DeviceName> parsed = pcsc::ParseDeviceName(text);
  const std::optional<pcsc::DeviceName> again = pcsc::ParseDeviceName(text);
  FUZZ_CHECK(parsed.has_value() == again.has_value());
  if (!parsed) return;
  FUZZ_CHECK(parsed->reader == again->reader && parsed->directory == again->directory);
  FUZZ_CHECK(parsed->usb.has_value() == again->usb.has_value());
  if (parsed->usb) {
    CheckUsbName(text, *parsed);
    return;
  }
  FUZZ_CHECK(text.find(kScheme) != std::string_view::npos);
  FUZZ_CHECK(!parsed->reader.empty());
  FUZZ_CHECK(parsed->reader.size() + parsed->directory.size() + kScheme.size() <= text.size());
  if (!parsed->directory.empty()) {
    FUZZ_CHECK(parsed->reader.starts_with(filecard::kReaderPrefix));
    FUZZ_CHECK(parsed->reader.find('@') == std::string::npos);
  }
  if (text.find_first_of("\"'") == std::string_view::npos) {
    FUZZ_CHECK(text.starts_with(kScheme));
    const std::string back =
        parsed->reader + (parsed->directory.empty() ? "" : "@" + parsed->directory);
    FUZZ_CHECK(back == text.substr(kScheme.size()));
  }
}

}  // namespace
}  // namespace talven::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A heap copy of exactly the input: a read past it shows.
  const std::string text(reinterpret_cast<const char*>(data), size);
  talven::fuzz::Run(text);
  return 0;
}
