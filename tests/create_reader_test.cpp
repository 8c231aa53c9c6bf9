// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
#include "factory/create_reader.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <filesystem>
#include <ostream>
#include <string>
#include <typeindex>
#include <typeinfo>

#include "filecard/file_card_reader.h"
#include "reader/reader_models.h"
#include "tests/support/card_image.h"
#include "tests/support/temporary_directory.h"
#include "transport/hid_models.h"
#include "transport/serial_reader.h"

namespace talven {
namespace {

// The reader class of each model, in the order of models::kHidModels.
const std::array<std::type_index, models::kHidModels.size()> kModelClasses = {
#define TALVEN_HID_VENDOR(vendorId)
#define TALVEN_HID_MODEL(readerClass, prefix, productId, description) \
  std::type_index(typeid(readerClass)),
#include "reader/hid_models.inc"
#undef TALVEN_HID_VENDOR
#undef TALVEN_HID_MODEL
};

struct NameCase {
  const char* name;
  const std::type_info& kind;
};

// By name: gtest would otherwise print the bytes, padding included.
void PrintTo(const NameCase& c, std::ostream* out) {
  *out << '"' << c.name << '"';
}

class CreateReaderTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(CreateReaderTest, PrefixPicksTheKind) {
  const auto reader = CreateReader(GetParam().name);
  ASSERT_NE(reader, nullptr);
  const Reader& made = *reader;
  EXPECT_EQ(typeid(made), GetParam().kind) << GetParam().name;
  EXPECT_EQ(reader->GetHandle(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Names, CreateReaderTest,
    ::testing::Values(
        NameCase{"TR750P", typeid(Tr750pReader)}, NameCase{"TR750P1", typeid(Tr750pReader)},
        NameCase{"TR750", typeid(Tr750Reader)}, NameCase{"TR7501", typeid(Tr750Reader)},
        NameCase{"TR750X", typeid(Tr750Reader)}, NameCase{"TR75", typeid(SerialReader)},
        NameCase{"QBX", typeid(QbxReader)}, NameCase{"QB", typeid(SerialReader)},
        NameCase{"qbx", typeid(SerialReader)}, NameCase{" QBX", typeid(SerialReader)},
        NameCase{"LINKSAFE9", typeid(LinksafeReader)},
        NameCase{"RX200 anything", typeid(Rx200Reader)},
        NameCase{"FILECARD", typeid(FileCardReader)}, NameCase{"FILECARD1", typeid(FileCardReader)},
        NameCase{"FILECAR", typeid(SerialReader)}, NameCase{"COM1", typeid(SerialReader)},
        NameCase{"/dev/ttyUSB0", typeid(SerialReader)}),
    [](const auto& info) {
      std::string name = std::to_string(info.index) + "_";
      for (const char* c = info.param.name; *c != '\0'; ++c) {
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
      }
      return name;
    });

TEST(CreateReader, NullAndEmptyNamesMakeNothing) {
  EXPECT_EQ(CreateReader(nullptr), nullptr);
  EXPECT_EQ(CreateReader(""), nullptr);
}

// A reader of the model on line `i` of the table: its line's class, the
// shared vendor ID and the model's product ID.
void ExpectReaderOfModel(const std::unique_ptr<Reader>& reader, std::size_t i) {
  const models::HidModel& model = models::kHidModels[i];
  ASSERT_NE(reader, nullptr) << model.prefix;
  const Reader& made = *reader;
  EXPECT_EQ(std::type_index(typeid(made)), kModelClasses[i]) << model.prefix;
  const auto& hid = dynamic_cast<const HidReader&>(made);
  EXPECT_EQ(hid.VendorId(), models::kHidVendorId) << model.prefix;
  EXPECT_EQ(hid.ProductId(), model.productId) << model.prefix;
}

// Each model's prefix makes the class of its line.
TEST(CreateReader, HidModelsAreTheirClassWithTheSharedVendorAndTheirProductId) {
  for (std::size_t i = 0; i < models::kHidModels.size(); ++i) {
    ExpectReaderOfModel(CreateReader(std::string(models::kHidModels[i].prefix).c_str()), i);
  }
}

// What the PC/SC driver has made: a file card that looks in its own directory.
TEST(CreateFileCardReader, LooksForTheImagesInTheDirectoryItWasGiven) {
  testing::ScopedTemporaryDirectory current;
  std::filesystem::create_directory("images");
  testing::WriteCardImage("images/CardImage3");
  testing::WriteCardImage("CardImage4");  // in the current directory only

  const auto reader = CreateFileCardReader((current.Path() / "images").string());
  ASSERT_NE(reader, nullptr);
  const Reader& made = *reader;
  EXPECT_EQ(typeid(made), typeid(FileCardReader));
  EXPECT_EQ(reader->QueryStatus("FILECARD3"), Presence::kPresent);
  EXPECT_EQ(reader->QueryStatus("FILECARD4"), Presence::kAbsent);
  // No directory: the current one, as for a reader made by name.
  EXPECT_EQ(CreateFileCardReader("")->QueryStatus("FILECARD4"), Presence::kPresent);
}

// And a reader of the model pcscd found on the USB, by its product ID.
TEST(CreateUsbReader, MakesTheModelOfTheProductIdAndNothingForAnother) {
  for (std::size_t i = 0; i < models::kHidModels.size(); ++i) {
    ExpectReaderOfModel(CreateUsbReader(models::kHidModels[i].productId, {1, 5, 0}), i);
  }
  for (const std::uint32_t other : {0x0000u, 0xDD03u, 0x1DD02u}) {
    EXPECT_EQ(CreateUsbReader(other, {1, 5, 0}), nullptr) << std::hex << other;
  }
}

TEST(ReaderDefaults, QueryStatusIsUndetermined) {
  const auto reader = CreateReader("COM1");
  EXPECT_EQ(reader->QueryStatus("COM1"), Presence::kUndetermined);
  EXPECT_EQ(reader->QueryStatus(nullptr), Presence::kUndetermined);
}

}  // namespace
}  // namespace talven
