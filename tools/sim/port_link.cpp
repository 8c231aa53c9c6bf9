#include "tools/sim/port_link.h"

#include <filesystem>
#include <system_error>

#include "tools/talven/errors.h"

namespace talven::tool {

namespace fs = std::filesystem;

PortLink::PortLink(std::string link, const std::string& port)
    : link_(std::move(link)), port_(port) {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(link_, error);
  if (fs::is_symlink(status)) {
    fs::remove(link_, error);
  } else if (fs::exists(status)) {
    throw InputError("--link: \"" + link_ + "\" exists and is no symbolic link");
  }
  fs::create_symlink(port_, link_, error);
  if (error) throw Failure("--link: cannot make \"" + link_ + "\": " + error.message());
}

PortLink::~PortLink() {
  std::error_code error;
  if (fs::read_symlink(link_, error) == fs::path(port_) && !error) fs::remove(link_, error);
}

}  // namespace talven::tool
