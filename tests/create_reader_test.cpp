#include "factory/create_reader.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <ostream>
#include <string>
#include <typeinfo>

#include "filecard/file_card_reader.h"
#include "tests/support/card_image.h"
#include "tests/support/temporary_directory.h"
#include "transport/hid_models.h"
#include "transport/serial_reader.h"

namespace talven {
namespace {

struct NameCase {
  const char* name;
  const std::type_info& kind;
  std::uint32_t productId = 0;  // of a HID model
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
  if (GetParam().productId != 0) {
    EXPECT_EQ(dynamic_cast<const HidReader&>(made).ProductId(), GetParam().productId)
        << GetParam().name;
  }
  EXPECT_EQ(reader->GetHandle(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Names, CreateReaderTest,
    ::testing::Values(NameCase{"TR750P", typeid(HidModelReader), usb::kTr750pProductId},
                      NameCase{"TR750P1", typeid(HidModelReader), usb::kTr750pProductId},
                      NameCase{"TR750", typeid(HidModelReader), usb::kTr750ProductId},
                      NameCase{"TR7501", typeid(HidModelReader), usb::kTr750ProductId},
                      NameCase{"TR750X", typeid(HidModelReader), usb::kTr750ProductId},
                      NameCase{"TR75", typeid(SerialReader)},
                      NameCase{"QBX", typeid(HidModelReader), usb::kQbxProductId},
                      NameCase{"QB", typeid(SerialReader)}, NameCase{"qbx", typeid(SerialReader)},
                      NameCase{" QBX", typeid(SerialReader)},
                      NameCase{"LINKSAFE9", typeid(HidModelReader), usb::kLinksafeProductId},
                      NameCase{"RX200 anything", typeid(HidModelReader), usb::kRx200ProductId},
                      NameCase{"FILECARD", typeid(FileCardReader)},
                      NameCase{"FILECARD1", typeid(FileCardReader)},
                      NameCase{"FILECAR", typeid(SerialReader)},
                      NameCase{"COM1", typeid(SerialReader)},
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

TEST(CreateReader, HidModelsCarryTheSharedVendorAndTheirProductId) {
  struct Model {
    const char* name;
    std::uint32_t productId;
  };
  for (const Model& model :
       {Model{"LINKSAFE", 0xDD02}, Model{"QBX", 0xDD01}, Model{"TR750P", 0xEE02},
        Model{"TR750", 0xEE01}, Model{"RX200", 0xDD04}}) {
    const auto reader = CreateReader(model.name);
    const auto* hid = dynamic_cast<const HidReader*>(reader.get());
    ASSERT_NE(hid, nullptr) << model.name;
    EXPECT_EQ(hid->VendorId(), usb::kReaderVendorId) << model.name;
    EXPECT_EQ(hid->ProductId(), model.productId) << model.name;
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
  for (const models::HidModel& model : models::kHidModels) {
    const auto reader = CreateUsbReader(model.productId, {1, 5, 0});
    const auto* hid = dynamic_cast<const HidModelReader*>(reader.get());
    ASSERT_NE(hid, nullptr) << model.prefix;
    EXPECT_EQ(hid->VendorId(), models::kHidVendorId) << model.prefix;
    EXPECT_EQ(hid->ProductId(), model.productId) << model.prefix;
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
