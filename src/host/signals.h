#ifndef FBCONVERT_HOST_SIGNALS_H_
#define FBCONVERT_HOST_SIGNALS_H_

namespace host {

/// Makes a write to a pipe whose reader has gone fail with an error instead of ending the
/// process, so that a closed standard output cannot stop a conversion half way.
void ignore_broken_pipe();

}  // namespace host

#endif  // FBCONVERT_HOST_SIGNALS_H_
