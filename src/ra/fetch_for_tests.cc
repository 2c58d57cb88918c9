/*
 * Seeks to a description, reads once into the caller's buffer and cuts the result at its first
 * NUL.
 */
#include "ra/fetch_for_tests.h"

#include <cstring>

namespace ra {

std::string_view fetch_description(host::InputFile& stream, int32_t longdescptr,
                                   DescriptionBuffer& buffer) {
  if (longdescptr < 0) return {};
  stream.seek(static_cast<uint64_t>(longdescptr));
  size_t got = stream.read(buffer.data(), buffer.size());
  // Searches only the bytes just read; those beyond may be stale.
  const void* nul = std::memchr(buffer.data(), 0, got);
  if (nul != nullptr) got = static_cast<size_t>(static_cast<const char*>(nul) - buffer.data());
  return std::string_view(buffer.data(), got);
}

}  // namespace ra
