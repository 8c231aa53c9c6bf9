// Readers of the HID models (reader/reader_models.h).
#pragma once

#include "reader/reader_models.h"
#include "reader/usb_ids.h"
#include "transport/hid_reader.h"

namespace talven {

// A reader of one model of the table: what the reader factory makes.
class HidModelReader final : public HidReader {
 public:
  explicit HidModelReader(const models::HidModel& model)
      : HidReader(models::kHidVendorId, model.productId) {}
  ~HidModelReader() override = default;
};

// Each model by name, for code that wants one particular model.
class LinksafeReader final : public HidReader {
 public:
  LinksafeReader() : HidReader(usb::kReaderVendorId, usb::kLinksafeProductId) {}
  ~LinksafeReader() override = default;
};

class QbxReader final : public HidReader {
 public:
  QbxReader() : HidReader(usb::kReaderVendorId, usb::kQbxProductId) {}
  ~QbxReader() override = default;
};

class Tr750pReader final : public HidReader {
 public:
  Tr750pReader() : HidReader(usb::kReaderVendorId, usb::kTr750pProductId) {}
  ~Tr750pReader() override = default;
};

class Tr750Reader final : public HidReader {
 public:
  Tr750Reader() : HidReader(usb::kReaderVendorId, usb::kTr750ProductId) {}
  ~Tr750Reader() override = default;
};

class Rx200Reader final : public HidReader {
 public:
  Rx200Reader() : HidReader(usb::kReaderVendorId, usb::kRx200ProductId) {}
  ~Rx200Reader() override = default;
};

}  // namespace talven
