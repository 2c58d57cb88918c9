#include "host/io_error.h"

#include <cstring>

#include "host/system.h"

namespace host {

std::string SystemError::text() const {
  // The holder is named as a run holding a lock is, in the same words on every version
  // of the system, whose own range from "Sharing violation" to a sentence.
  if (sys::is_held(*this)) return "in use by another program";
  return native_ ? sys::system_words(static_cast<unsigned long>(code_)) : std::strerror(code_);
}

IoError::IoError(Kind kind, std::string dos_name, std::string host_path, std::string reason)
    : std::runtime_error(host_path + ": " + reason),
      kind(kind),
      dos_name(dos_name),
      message((kind == Kind::kRead ? "Error reading file " : "Error writing file ") + dos_name +
              "\n"),
      host_path(std::move(host_path)),
      reason(std::move(reason)) {}

IoError::IoError(std::string message, std::string host_path, std::string reason)
    : std::runtime_error(host_path + ": " + reason),
      kind(Kind::kOpen),
      message(std::move(message)),
      host_path(std::move(host_path)),
      reason(std::move(reason)) {}

void fail(std::string message, const OpenResult& result) {
  IoError error(std::move(message), result.host_path, result.reason);
  error.folder = result.folder;
  throw error;
}

}  // namespace host
