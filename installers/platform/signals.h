#pragma once

// Signals from the surroundings that must not end the launcher before Java has run.

namespace orvan::platform {

// Called at the entry. On POSIX SIGPIPE is ignored for the whole run: a message to a pipe whose
// reader has gone then fails like any other write, which is ignored, instead of ending the
// launcher before anything is read, rolled or started. Java gets SIGPIPE back at its default
// (see runProgram). Nothing to do on Windows, where such a write just fails.
void ignoreBrokenPipe() noexcept;

// Called at the entry. On POSIX SIGXFSZ is ignored for the whole run: under a file-size limit
// (ulimit -f) a write past it then fails with EFBIG, and the roll reports it and ends with -1
// instead of the launcher dying without a word, its staged tree kept for the next start. Java
// gets SIGXFSZ back at its default. Windows has no such limit.
void ignoreFileSizeLimit() noexcept;

}  // namespace orvan::platform
