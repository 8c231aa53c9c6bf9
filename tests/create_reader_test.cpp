#include "reader/create_reader.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <typeinfo>

#include "filecard/file_card_reader.h"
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

TEST(ReaderDefaults, QueryStatusIsUndeterminedAndRefusesANullPointer) {
  const auto reader = CreateReader("COM1");
  std::int32_t status = 7;
  EXPECT_EQ(reader->QueryStatus("COM1", &status), 0);
  EXPECT_EQ(status, 500);
  EXPECT_EQ(reader->QueryStatus("COM1", nullptr), 50);
}

}  // namespace
}  // namespace talven
