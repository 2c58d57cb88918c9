#ifndef FBCONVERT_TBBS_ENTRY_PIPELINE_H_
#define FBCONVERT_TBBS_ENTRY_PIPELINE_H_

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "host/console.h"
#include "host/input_file.h"
#include "host/text_output.h"
#include "tbbs/conversion.h"

namespace tbbs {

/// Returns how the entries of a run are converted: by min(4, processor threads - 1)
/// threads besides the run's own, in stretches of kUnitEntries, or on the run's own thread
/// alone where the processor runs one thread at a time; `units`, a test build's setting
/// (host::seam::entry_units), makes them converted on the run's own thread alone (0) or
/// by at least two threads in stretches of that many entries (N > 0).
EntryWork entry_work(long units);

struct EntryUnit;

/// The files of one area that its entries are converted with, opened by the area phase
/// and closed once the area's last line is written; reused from area to area.
struct AreaFiles {
  host::InputFile FILEBASEHDR;
  host::InputFile FILEBASETXT;
  host::TextOutput DIRfile;
  std::string filepath;  ///< the area path
  int64_t ac = 0;        ///< the area's ordinal, for its index lines
  bool ended = false;    ///< a stretch written met the end of the header file
  /// The pipeline's, under its lock: the stretches whose lines its threads write into the
  /// listing themselves, in order, not yet written; whether one of them is being
  /// written; whether the writing stopped (the header file ended, or a stretch failed).
  std::deque<EntryUnit*> unwritten;
  bool writing = false;
  bool writes_stopped = false;
  /// The thread's that writes a stretch: where the writes into the listing stand.
  host::StagedWrites listing_writes;
  uint64_t records = 0;  ///< the header file's records as it was opened

  /// The listing takes its lines through a buffer of `listing_buffer` bytes.
  explicit AreaFiles(size_t listing_buffer);
};

/// Converts the entries of the areas on a few threads besides the run's own, which stays
/// the sequencer: each area's entries are cut into stretches (a whole small area, or
/// EntryWork::unit_entries entries of a big one, whose first few stretches are smaller,
/// so that its listing starts to be written sooner), which the threads convert into buffers
/// of their own, reading the header and description files at positions of their own,
/// and write into a staged listing themselves, each stretch in one write, in the order of
/// its entries; the sequencer writes the index lines, says what became of each stretch
/// and its write, in the order of the areas and entries, and with them the console lines
/// and the failures the area phase hands it, in the order it handed them. A failure of a stretch
/// (a header or description file that cannot be read) is raised when the stretches
/// before it are written, as a run on one thread raises it; nothing after it is written.
/// At most the entries of workers + 3 whole stretches, in at most workers + 8 stretches,
/// are held at once, whatever the size of the base.
class EntryPipeline {
 public:
  EntryPipeline(host::Console& console, host::TextOutput& ALLFILES, int64_t& fc,
                const EntryWork& work, bool nameless_comments);
  /// Stops the threads once each has finished the stretch it converts; what is not
  /// written is dropped.
  ~EntryPipeline();
  EntryPipeline(const EntryPipeline&) = delete;
  EntryPipeline& operator=(const EntryPipeline&) = delete;

  /// Starts the threads; returns false when the system gives none. Throws what a thread
  /// met making its readers (std::bad_alloc), once every thread is ready.
  bool start();

  /// Returns the files for the next area: closed, its listing with a small buffer.
  std::unique_ptr<AreaFiles> take_area();

  /// Says `line` on the console once everything handed over before it is written.
  void progress(std::string_view line);

  /// Converts the entries of `area`, its files open and its listing empty, and closes its
  /// files after them. An area whose header or description file is a pipe or a device,
  /// or whose listing is written in place, is converted on this thread once everything
  /// before it is written, as a run without the threads converts it. Throws what writing
  /// the stretches before it meets (see raised()).
  void convert(std::unique_ptr<AreaFiles> area);

  /// Writes everything handed over; throws the first failure in their order.
  void finish();

  /// Writes everything handed over, as finish() does, which closes the files of the areas
  /// handed over; returns whether any were held: an open that found no descriptor left
  /// may then succeed, as it would on one thread, which holds one area's files at a time.
  bool close_areas();

  /// Writes everything handed over before `error`, then throws `error`, unless writing
  /// them throws first.
  [[noreturn]] void fail(std::exception_ptr error);

  /// Returns whether a failure came out of this object: it is the run's, and no other
  /// may be handed over.
  bool raised() const { return raised_; }

 private:
  using Unit = EntryUnit;
  struct Event;

  void work();                        // a thread's loop
  Unit* free_unit(uint64_t entries);  // writes what is in order until `entries` may be held
  void retire_front();                // writes the first thing handed over
  void retire_ready();                // writes what is handed over up to a stretch not done
  void retire_unit(Unit& unit);       // throws its failure
  void drain();                       // writes everything handed over

  host::Console& console_;
  host::TextOutput& ALLFILES_;
  int64_t& fc_;
  const EntryWork work_;
  const bool nameless_comments_;
  bool raised_ = false;

  std::vector<std::unique_ptr<Unit>> units_;  // workers + 8, reused
  std::vector<Unit*> free_;
  uint64_t held_entries_ = 0;           // the entries of the units not free
  std::deque<Event> events_;            // handed over, in order, not yet written
  std::unique_ptr<AreaFiles> planned_;  // the area whose stretches are being handed over
  std::vector<std::unique_ptr<AreaFiles>> spare_;

  std::mutex mutex_;
  std::condition_variable work_ready_;  // a unit queued, or stopping
  std::condition_variable unit_done_;
  std::deque<Unit*> queued_;    // by mutex_
  bool stopping_ = false;       // by mutex_
  size_t ready_ = 0;            // by mutex_: threads that made their readers or failed to
  std::exception_ptr unready_;  // by mutex_: the first failure to make them
  std::vector<std::thread> threads_;
};

}  // namespace tbbs

#endif  // FBCONVERT_TBBS_ENTRY_PIPELINE_H_
