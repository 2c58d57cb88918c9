#ifndef FBCONVERT_HOST_STD_STREAMS_H_
#define FBCONVERT_HOST_STD_STREAMS_H_

// The process's standard streams when it starts. The system's: std_streams_posix.cc,
// std_streams_win.cc.

namespace host {

/// Which of the standard streams were closed when the process started.
struct ClosedStreams {
  bool input = false;
  bool output = false;
  bool error = false;
};

/// Opens the null device onto each of standard input, output and error that is closed,
/// so that no file the run opens later takes its place (and the console's text with it);
/// returns which were closed.
ClosedStreams fill_closed_std_streams();

}  // namespace host

#endif  // FBCONVERT_HOST_STD_STREAMS_H_
