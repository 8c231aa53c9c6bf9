// The five HID reader models.
#pragma once

#include "reader/usb_ids.h"
#include "transport/hid_reader.h"

namespace talven {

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
