/*
 * Turns a parsed manifest into the record files of a Remote Access installation.
 * build_installation() makes the folders first, then writes the configuration, group and area
 * files, then a header and a text file for each area with a file base. The helpers build a file's
 * bytes whole in a string, and write_file() puts them on disk. The first failure ends the run and
 * is passed up in a BuildError; files written before it stay.
 */
#include "tools/fbmkbase/build.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "ra/records.h"

namespace fbmkbase {
namespace {

// N cannot be deduced from the arguments, so callers name both the type and its size.
template <class R, size_t N>
void append_record(const R& record, std::string& out) {
  ra::RecordBuffer<N> bytes{};
  record.encode(bytes);
  out.append(reinterpret_cast<const char*>(bytes.data()), N);
}

// The cast keeps the low eight bits only; texts from parse_manifest() are held to their field
// capacities before they get here.
uint8_t length_of(const std::string& text) { return static_cast<uint8_t>(text.size()); }

bool write_file(const std::filesystem::path& path, const std::string& bytes, BuildError& error) {
  std::FILE* f = std::fopen(path.string().c_str(), "wb");
  bool ok = f != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // Taken before fclose(), which may change errno.
  int saved = errno;
  // Buffered bytes may reach the disk only on closing, so a full disk can show up here first; an
  // earlier write error keeps its own reason.
  if (f != nullptr && std::fclose(f) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  if (!ok) error = {path.string(), std::strerror(saved)};
  return ok;
}

bool make_folder(const std::filesystem::path& path, BuildError& error) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  if (ec) error = {path.string(), ec.message()};
  return !ec;
}

// Relies on ascending, distinct numbers: groups 1 and 3 give a named, a blank and a named record.
std::string groups_file(const Manifest& manifest) {
  std::string out;
  int next = 1;
  for (const Group& g : manifest.groups) {
    // Numbers without a group line are unnamed records, so every group keeps its position.
    for (; next < g.number; ++next) append_record<ra::GROUP, ra::kGroupSize>(ra::GROUP{}, out);
    ra::GROUP record;
    record.l1 = length_of(g.name);
    record.name = g.name;
    append_record<ra::GROUP, ra::kGroupSize>(record, out);
    next = g.number + 1;
  }
  return out;
}

std::string areas_file(const Manifest& manifest) {
  std::string out;
  int next = 1;
  for (const Area& a : manifest.areas) {
    for (; next < a.number; ++next) append_record<ra::FILES, ra::kFilesSize>(ra::FILES{}, out);
    ra::FILES record;
    record.l1 = length_of(a.name);
    record.name = a.name;
    record.l2 = length_of(a.filepath);
    record.filepath = a.filepath;
    record.security = a.security;
    record.flags = a.flags;
    record.group = a.groups[0];
    record.altgroup = {a.groups[1], a.groups[2], a.groups[3]};
    append_record<ra::FILES, ra::kFilesSize>(record, out);
    next = a.number + 1;
  }
  return out;
}

/// Fills `hdr` with the area's header records and `txt` with their descriptions, each
/// ended by a NUL.
void area_files(const Area& area, std::string& hdr, std::string& txt) {
  hdr.clear();
  txt.clear();
  for (const Entry& e : area.entries) {
    ra::FILESHDR record;
    record.l1 = length_of(e.name);
    record.name = e.name;
    record.size = e.size;
    record.l2 = length_of(e.uploader);
    record.uploader = e.uploader;
    record.filedate = e.filedate;
    record.timesdl = e.timesdl;
    record.attrib = e.attrib;
    // Taken before the description is added, so it is the offset of its first byte: after a
    // 37-byte text and its NUL the next entry gets 38.
    record.longdescptr = static_cast<int32_t>(txt.size());
    append_record<ra::FILESHDR, ra::kFileshdrSize>(record, hdr);
    txt += e.description;
    txt += '\0';
  }
}

}  // namespace

bool build_installation(const Manifest& manifest, const std::string& target, BuildError& error) {
  const std::filesystem::path root(target);
  if (!make_folder(root / "filebase" / "hdr", error) ||
      !make_folder(root / "filebase" / "txt", error))
    return false;
  // The configuration record only has to be there, as long as Remote Access writes it;
  // its fields are left zero.
  if (!write_file(root / "config.ra", std::string(ra::kRaconfWritten, '\0'), error) ||
      !write_file(root / "FGROUPS.RA", groups_file(manifest), error) ||
      !write_file(root / "files.ra", areas_file(manifest), error))
    return false;
  std::string hdr, txt;
  for (const Area& a : manifest.areas) {
    if (!a.filebase) continue;
    const std::string n = std::to_string(a.number);
    area_files(a, hdr, txt);
    if (!write_file(root / "filebase" / "hdr" / ("fdb" + n + ".hdr"), hdr, error) ||
        !write_file(root / "filebase" / "txt" / ("fdb" + n + ".txt"), txt, error))
      return false;
  }
  return true;
}

}  // namespace fbmkbase
