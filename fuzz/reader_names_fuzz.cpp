// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// Arbitrary reader names through CreateReader, GetReaderStatus and Open:
// the reader kind follows the prefix, the status and the handle are the ones
// the name calls for (worked out here on its own), the card-image path asked
// for is "CardImage" and the suffix and never reaches another directory, a
// serial port is opened by the name unchanged, and nothing stays open or
// registered.
//
// Input: a flags byte (bit 0: every HID model of the table is attached; bit
// 1: the HID devices cannot be listed, the HID services lacking an entry
// point; bits 2-3: the name's card image is none, a valid image, a file of
// another size, a directory), then the name: the rest of the input up to its
// first NUL.
#include <algorithm>
#include <memory>
#include <string>
#include <string_view>

#include "api/reader_manager.h"
#include "factory/create_reader.h"
#include "filecard/file_card_reader.h"
#include "fuzz/fuzz_support.h"
#include "reader/reader_models.h"
#include "reader/usb_ids.h"
#include "tests/support/fake_file_system.h"
#include "tests/support/fake_hid_platform.h"
#include "tests/support/no_system_platform.h"
#include "tests/support/scripted_serial_port.h"
#include "transport/hid_reader.h"
#include "transport/serial_reader.h"

namespace talven::fuzz {
namespace {

using platform::Status;
using testing::FakeHidPlatform;

constexpr std::size_t kMaxSuffix = 502;

using models::HidModel;

// The HID model the name calls for, if any: the first of the models' table
// whose prefix the name starts with. The rule is worked out here again, not
// taken from models::ModelNamed, so that the factory's choice is checked
// against it; the table itself is the library's one (reader/hid_models.inc).
const HidModel* HidModelOf(std::string_view name) {
  for (const HidModel& model : models::kHidModels) {
    if (name.starts_with(model.prefix)) return &model;
  }
  return nullptr;
}

void Run(Input& input) {
  const std::uint8_t flags = input.U8();
  const Bytes rest = input.Rest();
  const std::string name(rest.begin(), std::find(rest.begin(), rest.end(), 0));

  testing::NoSystemPlatform system;
  testing::FakeFileSystem files(system);
  FakeHidPlatform hid(files);
  testing::ScriptedSerialPort port({}, 1000, hid);
  const platform::ScopedPlatformOverride override(port);

  const bool devicesAttached = (flags & 0x01) != 0;
  const bool hidUnusable = (flags & 0x02) != 0;
  if (devicesAttached) {
    for (const HidModel& model : models::kHidModels) {
      hid.AddDevice(usb::kReaderVendorId, model.productId);
    }
  }
  if (hidUnusable) hid.Fail(testing::HidCall::kList, Status::kMissingEntry);

  const HidModel* model = HidModelOf(name);
  const bool fileCard = model == nullptr && name.starts_with("FILECARD");
  const std::string suffix = name.size() > 8 ? name.substr(8) : std::string();
  const bool pathOk =
      suffix.size() <= kMaxSuffix && suffix.find_first_of("/\\") == std::string::npos;
  const std::string imagePath = "CardImage" + suffix;
  const int imageKind = (flags >> 2) & 0x03;  // none, valid, other size, directory
  if (fileCard && pathOk) {
    Bytes image(imageKind == 1 ? 10656 : 5, 0x00);
    image[1] = 4;  // a 4-byte ATR
    if (imageKind == 1 || imageKind == 2) files.PutFile(imagePath, image);
    if (imageKind == 3) files.PutDirectory(imagePath);
  }

  // The kind of reader the name makes, from a heap copy of exactly the name
  // and its NUL: a read past them shows.
  {
    const std::unique_ptr<char[]> exact = std::make_unique<char[]>(name.size() + 1);
    std::copy(name.begin(), name.end(), exact.get());
    const std::unique_ptr<Reader> reader = CreateReader(exact.get());
    FUZZ_CHECK((reader == nullptr) == name.empty());
    if (model != nullptr) {
      const auto* hidReader = dynamic_cast<const HidReader*>(reader.get());
      FUZZ_CHECK(hidReader != nullptr && hidReader->VendorId() == usb::kReaderVendorId &&
                 hidReader->ProductId() == model->productId);
    } else if (fileCard) {
      FUZZ_CHECK(dynamic_cast<const FileCardReader*>(reader.get()) != nullptr);
    } else if (!name.empty()) {
      FUZZ_CHECK(dynamic_cast<const SerialReader*>(reader.get()) != nullptr);
    }
  }

  ReaderManager manager;
  std::int32_t status = -1;
  const std::int32_t written = manager.QueryReaderStatus(name.c_str(), &status);
  ReaderHandle expectedHandle = 0;
  if (name.empty()) {
    FUZZ_CHECK(written == 20 && status == -1);
  } else if (model != nullptr) {
    FUZZ_CHECK(written == 0);
    FUZZ_CHECK(status == (hidUnusable       ? TALVEN_READER_UNDETERMINED
                          : devicesAttached ? TALVEN_READER_PRESENT
                                            : TALVEN_READER_ABSENT));
    if (!hidUnusable && devicesAttached) expectedHandle = 1;  // any device handle
  } else if (fileCard) {
    FUZZ_CHECK(written == 0);
    // Present only where the name opens a reader with that entry: a suffix
    // that designates a file, and a handle other than 0.
    const bool opens = !suffix.empty() && pathOk && ExpectedFileCardHandle(suffix) != 0;
    FUZZ_CHECK(status == (opens && imageKind != 0 ? TALVEN_READER_PRESENT : TALVEN_READER_ABSENT));
    if (!suffix.empty() && pathOk && (imageKind == 0 || imageKind == 1)) {
      expectedHandle = ExpectedFileCardHandle(suffix);
    }
  } else {
    FUZZ_CHECK(written == 0 && status == TALVEN_READER_UNDETERMINED);
    FUZZ_CHECK(port.Calls(testing::SerialCall::kOpen) == 0);
    expectedHandle = testing::ScriptedSerialPort::kPort;
  }

  const ReaderHandle handle = manager.OpenReader(name.c_str());
  if (model != nullptr) {
    FUZZ_CHECK((handle != 0) == (expectedHandle != 0));
  } else {
    FUZZ_CHECK(handle == expectedHandle);
  }
  if (handle != 0) {
    if (!fileCard && model == nullptr) FUZZ_CHECK(port.OpenedName() == name);
    FUZZ_CHECK(manager.Readers().Size() == 1);
    FUZZ_CHECK(manager.CloseReader(handle) == 0);
  }
  FUZZ_CHECK(manager.Readers().Size() == 0);

  // Only the one card-image path was ever asked about, and only when it stays
  // in the current directory.
  for (const std::string& asked : files.PathsAsked()) {
    FUZZ_CHECK(fileCard && pathOk && asked == imagePath);
  }
  FUZZ_CHECK(files.OpenFiles() == 0 && files.StrayHandles() == 0);
  FUZZ_CHECK(!port.IsOpen() && port.StrayHandles() == 0);
  FUZZ_CHECK(hid.OpenDevices() == 0 && hid.StrayHandles() == 0);
  FUZZ_CHECK(system.Reached() == 0);
}

}  // namespace
}  // namespace talven::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  talven::fuzz::Input input(data, size);
  talven::fuzz::Run(input);
  return 0;
}
