#include "tbbs/entry_pipeline.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <utility>

#include "host/io_error.h"
#include "host/seam.h"
#include "host/threads.h"
#include "ra/records.h"
#include "tbbs/area_files.h"

namespace tbbs {
namespace {

// Most threads that convert entries: past them the writing of the lines is what limits.
constexpr size_t kMostWorkers = 4;
// Entries held at once, in stretches of EntryWork::unit_entries: as many stretches as
// threads and kStretchesBeyondWorkers more (one being written while the next waits, and
// one written that the run's thread has not been told of yet). This bounds the memory the
// stretches' lines take.
constexpr size_t kStretchesBeyondWorkers = 3;
// Stretches held beyond one per thread, within those entries: the small areas of a wide
// base, a stretch each, are held several to a thread's whole stretch, so that a thread
// the system keeps waiting (or a slow area) stops the others only once they have
// converted every area after it that these hold.
constexpr size_t kUnitsBeyondWorkers = 8;
// Stretches written for each waking of the run's thread (see work()).
constexpr int kWrittenPerWaking = 2;
// The listing of an area is written a stretch at a time, each in one write: its own buffer
// only takes what lies between them.
constexpr size_t kListingBuffer = 16 * 1024;
// What a stretch's lines are collected in from the start: a stretch of kUnitEntries
// entries of a real base's lengths takes about 650 KiB, so that its buffer is not grown
// (copied) on the way, as its first stretches would have it, which the listing waits for.
// A buffer takes memory only as far as its lines fill it.
constexpr size_t kStretchListing = 1024 * 1024;
constexpr size_t kStretchIndex = 128 * 1024;
// A big area's first stretches are smaller: an eighth of a stretch, a quarter, a half,
// then whole ones. Each thread's first stretch costs several times a later one (its
// buffers, its reads and the processor's caches are new), and the listing is written
// from its first stretch on: with the first small, its writing starts that much sooner.
constexpr int kRampSteps = 3;

// Returns the entries of stretch `i` of an area of more than `per_unit` records.
uint64_t ramp_entries(uint64_t i, uint64_t per_unit) {
  const uint64_t n = per_unit >> (kRampSteps - std::min<uint64_t>(i, kRampSteps));
  return n > 0 ? n : 1;
}

// Returns how many bytes a listing is likely to hold once the lines of its `records`
// records are written, `written` bytes being those of its first `through`: as many a
// record as so far; 0 when that cannot be told.
uint64_t likely_bytes(uint64_t written, uint64_t through, uint64_t records) {
  if (through == 0) return 0;
  const double bytes =
      static_cast<double>(written) / static_cast<double>(through) * static_cast<double>(records);
  return bytes < 1e18 ? static_cast<uint64_t>(bytes) : 0;
}

}  // namespace

EntryWork entry_work(long units) {
  EntryWork work;
  const size_t threads = host::processor_threads();
  work.workers = std::min(kMostWorkers, threads - 1);
  if (units == 0) work.workers = 0;
  if (units > 0) {
    work.workers = std::max<size_t>(work.workers, 2);
    work.unit_entries = static_cast<uint64_t>(units);
  }
  return work;
}

AreaFiles::AreaFiles(size_t listing_buffer) : DIRfile(listing_buffer) {}

// A stretch of an area's entries, and what converting it made.
struct EntryUnit {
  AreaFiles* area = nullptr;
  uint64_t first = 0;  // its first record
  uint64_t count = 0;  // records at most
  uint64_t held = 0;   // of them, those the header file held as it was opened
  bool last = false;   // the last stretch planned for the area
  enum class State { kQueued, kRunning, kDone } state = State::kDone;  // by mutex_
  std::atomic<bool> done{true};  // state is kDone: for a look that takes no lock
  // What converting it made, read once kDone.
  host::TextOutput listing{kStretchListing};
  host::TextOutput index{kStretchIndex};
  int64_t fc = 0;
  bool ended = false;  // the header file ended within it
  std::exception_ptr error;
  // The listing's descriptor while nothing else writes it: the threads write the lines of
  // the area's stretches there themselves, in order, and start them to the disk; the
  // run's thread only says how that went, in its turn.
  int listing_fd = -1;
  bool formatted = false;  // by the pipeline's lock
  bool written = false;
  bool room_past_end = false;  // room set aside past the listing's end after the write
  host::SystemError write_error;
};

// One thing handed over to be written in order: a console line, a stretch, or the end of
// an area, which closes its files.
struct EntryPipeline::Event {
  enum class Kind { kLine, kUnit, kAreaDone };
  explicit Event(Kind k) : kind(k) {}
  Kind kind;
  std::string line;
  Unit* unit = nullptr;
  std::unique_ptr<AreaFiles> area;
};

EntryPipeline::EntryPipeline(host::Console& console, host::TextOutput& ALLFILES, int64_t& fc,
                             const EntryWork& work, bool nameless_comments)
    : console_(console),
      ALLFILES_(ALLFILES),
      fc_(fc),
      work_(work),
      nameless_comments_(nameless_comments) {}

EntryPipeline::~EntryPipeline() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  work_ready_.notify_all();
  for (std::thread& t : threads_) t.join();
  // Only now may the areas' files close: no thread reads them any more.
  events_.clear();
  planned_.reset();
}

bool EntryPipeline::start() {
  threads_ = host::start_threads(work_.workers, [this] { work(); });
  if (threads_.empty()) return false;
  {
    // A thread that could not make its readers ends the run here, on the run's own
    // thread, as a failed allocation of that thread would.
    std::unique_lock<std::mutex> lock(mutex_);
    unit_done_.wait(lock, [this] { return ready_ == threads_.size(); });
    if (unready_) std::rethrow_exception(unready_);
  }
  const size_t units = threads_.size() + kUnitsBeyondWorkers;
  for (size_t i = 0; i < units; ++i) {
    units_.push_back(std::make_unique<Unit>());
    units_.back()->listing.collect();
    units_.back()->index.collect();
    free_.push_back(units_.back().get());
  }
  return true;
}

void EntryPipeline::work() {
  // Each thread reads the areas' files through windows of its own, made before it takes a
  // stretch; start() raises a failure to make them.
  std::optional<host::InputFile> hdr;
  std::optional<host::InputFile> txt;
  std::exception_ptr unready;
  try {
    host::seam::reached(host::seam::Point::kThreadStarted);
    hdr.emplace();
    txt.emplace();
  } catch (...) {
    unready = std::current_exception();
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++ready_;
    if (unready && !unready_) unready_ = unready;
  }
  unit_done_.notify_all();
  if (unready) return;
  host::InputFile& FILEBASEHDR = *hdr;
  host::InputFile& FILEBASETXT = *txt;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    work_ready_.wait(lock, [this] { return stopping_ || !queued_.empty(); });
    if (stopping_) return;
    Unit* const unit = queued_.front();
    queued_.pop_front();
    unit->state = Unit::State::kRunning;
    lock.unlock();
    AreaFiles& area = *unit->area;
    unit->listing.clear();
    unit->index.clear();
    unit->fc = 0;
    unit->ended = false;
    unit->error = nullptr;
    unit->written = false;
    unit->write_error = host::SystemError();
    try {
      FILEBASEHDR.share(area.FILEBASEHDR);
      FILEBASEHDR.seek(unit->first * ra::kFileshdrSize);
      FILEBASETXT.share(area.FILEBASETXT);
      unit->ended =
          convert_entries(FILEBASEHDR, FILEBASETXT, unit->listing, unit->index, area.filepath,
                          area.ac, unit->fc, unit->count, nullptr, nameless_comments_);
    } catch (...) {
      unit->error = std::current_exception();
    }
    FILEBASEHDR.close();
    FILEBASETXT.close();
    lock.lock();
    if (unit->listing_fd < 0) {
      unit->state = Unit::State::kDone;
      unit->done.store(true, std::memory_order_release);
      unit_done_.notify_all();
      continue;
    }
    // The area's stretches go into its listing in order: the first thread to find the
    // next one converted writes it, and each after it that is. Waking the run's thread
    // costs about a tenth of a stretch's write, between two writes: it is told of every
    // second stretch written, and of the last as this thread stops writing, once the lock
    // is let go (woken under the lock, it would wait for it, and the next write for it).
    unit->formatted = true;
    int untold = 0;  // stretches this thread wrote that the run's thread was not told of
    for (;;) {
      Unit* next = nullptr;
      if (!area.writing && !area.unwritten.empty() && area.unwritten.front()->formatted) {
        next = area.unwritten.front();
        area.unwritten.pop_front();
        area.writing = true;
      }
      if (next == nullptr && untold == 0) break;
      const bool write = next != nullptr && !area.writes_stopped && !next->error;
      lock.unlock();
      if (untold >= kWrittenPerWaking || (next == nullptr && untold > 0)) {
        unit_done_.notify_all();
        untold = 0;
      }
      if (next == nullptr) {
        lock.lock();
        break;
      }
      if (write) {
        const std::string_view lines = next->listing.collected();
        host::StagedWrites& writes = area.listing_writes;
        writes.expected =
            likely_bytes(writes.written + lines.size(),
                         std::min(next->first + next->count, area.records), area.records);
        // An area converted in one stretch is written in one write.
        writes.whole = next->first == 0 && next->first + next->count >= area.records;
        writes.last = next->last;
        next->write_error = host::write_staged(next->listing_fd, lines, writes);
        next->room_past_end = writes.room_past_end();
        next->written = true;
      }
      lock.lock();
      area.writing = false;
      // Past the end of the header file, or a failure, nothing more is written: the run's
      // thread deals with the rest in its turn.
      if (!write || next->ended || next->write_error) area.writes_stopped = true;
      next->state = Unit::State::kDone;
      next->done.store(true, std::memory_order_release);
      ++untold;
    }
  }
}

std::unique_ptr<AreaFiles> EntryPipeline::take_area() {
  if (spare_.empty()) return std::make_unique<AreaFiles>(kListingBuffer);
  std::unique_ptr<AreaFiles> area = std::move(spare_.back());
  spare_.pop_back();
  return area;
}

void EntryPipeline::progress(std::string_view line) {
  // What is written at the front goes first: the lines of the areas after the last with
  // entries (the numbers past the end of files.ra) are then said at once, not held.
  retire_ready();
  if (events_.empty()) return console_.progress(line);
  // Lines held one after another are held as one text.
  if (events_.back().kind == Event::Kind::kLine) {
    events_.back().line.append(line);
    return;
  }
  Event event(Event::Kind::kLine);
  event.line.assign(line);
  events_.push_back(std::move(event));
}

void EntryPipeline::convert(std::unique_ptr<AreaFiles> area) {
  area->ended = false;
  // A stream may never end and a listing written in place is watched as it is written:
  // such an area is converted as a run on one thread converts it.
  if (area->FILEBASEHDR.is_stream() || area->FILEBASETXT.is_stream() || area->DIRfile.in_place()) {
    drain();
    try {
      convert_entries(area->FILEBASEHDR, area->FILEBASETXT, area->DIRfile, ALLFILES_,
                      area->filepath, area->ac, fc_, kAllEntries, nullptr, nameless_comments_);
      area->DIRfile.close();
    } catch (...) {
      raised_ = true;
      throw;
    }
    area->FILEBASEHDR.close();
    area->FILEBASETXT.close();
    spare_.push_back(std::move(area));
    return;
  }
  // The stretches the header file holds as it was opened; a file that grew since is
  // finished by the last of them (retire_unit).
  // Held here until the area's end is handed over: should writing what came before fail
  // while its stretches are handed over, the threads still read its files.
  AreaFiles* const files = area.get();
  planned_ = std::move(area);
  const uint64_t records = files->FILEBASEHDR.size_at_open() / ra::kFileshdrSize;
  const uint64_t per_unit = work_.unit_entries;
  // A listing staged and empty is written by the threads, stretch after stretch.
  const int listing_fd = files->DIRfile.fresh_descriptor();
  {
    // Under the lock: the thread that wrote the last stretch of the area these files
    // served before may still be looking at them.
    std::lock_guard<std::mutex> lock(mutex_);
    files->unwritten.clear();
    files->writing = false;
    files->writes_stopped = false;
    files->listing_writes = host::StagedWrites();
    files->records = records;
  }
  // An area of one stretch or less is one stretch; a bigger one starts with smaller ones.
  const bool ramp = records > per_unit;
  uint64_t first = 0;
  uint64_t i = 0;
  do {
    const uint64_t count = ramp ? ramp_entries(i++, per_unit) : per_unit;
    const uint64_t held = std::min(count, records - std::min(first, records));
    Unit* unit = free_unit(held);
    unit->area = files;
    unit->first = first;
    unit->count = count;
    unit->held = held;
    first += unit->count;
    unit->last = first >= records;
    unit->listing_fd = listing_fd;
    Event event(Event::Kind::kUnit);
    event.unit = unit;
    events_.push_back(std::move(event));
    {
      std::lock_guard<std::mutex> lock(mutex_);
      unit->formatted = false;
      unit->state = Unit::State::kQueued;
      unit->done.store(false, std::memory_order_relaxed);
      queued_.push_back(unit);
      if (listing_fd >= 0) files->unwritten.push_back(unit);
    }
    work_ready_.notify_one();
  } while (first < records);
  Event done(Event::Kind::kAreaDone);
  done.area = std::move(planned_);
  events_.push_back(std::move(done));
}

EntryUnit* EntryPipeline::free_unit(uint64_t entries) {
  const uint64_t most = (threads_.size() + kStretchesBeyondWorkers) * work_.unit_entries;
  while (free_.empty() || (held_entries_ > 0 && held_entries_ + entries > most)) retire_front();
  held_entries_ += entries;
  Unit* unit = free_.back();
  free_.pop_back();
  return unit;
}

void EntryPipeline::retire_front() {
  Event& event = events_.front();
  try {
    switch (event.kind) {
      case Event::Kind::kLine:
        console_.progress(event.line);
        break;
      case Event::Kind::kUnit:
        retire_unit(*event.unit);
        break;
      case Event::Kind::kAreaDone: {
        AreaFiles& area = *event.area;
        area.DIRfile.close();
        area.FILEBASEHDR.close();
        area.FILEBASETXT.close();
        spare_.push_back(std::move(event.area));
        break;
      }
    }
  } catch (...) {
    raised_ = true;
    throw;
  }
  events_.pop_front();
}

void EntryPipeline::retire_ready() {
  while (!events_.empty()) {
    const Event& front = events_.front();
    if (front.kind == Event::Kind::kUnit && !front.unit->done.load(std::memory_order_acquire)) {
      return;
    }
    retire_front();
  }
}

void EntryPipeline::retire_unit(Unit& unit) {
  host::seam::reached(host::seam::Point::kStretchAwaited);
  {
    std::unique_lock<std::mutex> lock(mutex_);
    unit_done_.wait(lock, [&unit] { return unit.state == Unit::State::kDone; });
  }
  free_.push_back(&unit);
  held_entries_ -= unit.held;
  AreaFiles& area = *unit.area;
  // Past the end of the header file a run reads no further record.
  if (area.ended) return;
  if (unit.written) {
    area.DIRfile.written_elsewhere(unit.listing.collected().size(), unit.room_past_end);
    if (unit.write_error) {
      throw host::IoError(host::IoError::Kind::kWrite, area.DIRfile.dos_name(),
                          area.DIRfile.host_path(), unit.write_error.text());
    }
  } else {
    area.DIRfile.put_formatted(unit.listing.collected());
  }
  ALLFILES_.put_formatted(unit.index.collected());
  fc_ += unit.fc;
  if (unit.error) std::rethrow_exception(unit.error);
  area.ended = unit.ended;
  if (unit.last && !area.ended) {
    // The header file grew after it was opened: the rest is converted here, in order.
    area.FILEBASEHDR.seek((unit.first + unit.count) * ra::kFileshdrSize);
    convert_entries(area.FILEBASEHDR, area.FILEBASETXT, area.DIRfile, ALLFILES_, area.filepath,
                    area.ac, fc_, kAllEntries, nullptr, nameless_comments_);
    area.ended = true;
  }
}

void EntryPipeline::drain() {
  while (!events_.empty()) retire_front();
}

void EntryPipeline::finish() { drain(); }

bool EntryPipeline::close_areas() {
  const bool held = std::any_of(events_.begin(), events_.end(), [](const Event& event) {
    return event.kind == Event::Kind::kAreaDone;
  });
  drain();
  return held;
}

void EntryPipeline::fail(std::exception_ptr error) {
  drain();
  raised_ = true;
  std::rethrow_exception(error);
}

}  // namespace tbbs
