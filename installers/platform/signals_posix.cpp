#include "platform/signals_posix.h"

#include "platform/signals.h"

namespace orvan::platform {

namespace {

sigset_t& changed() noexcept {
  static sigset_t set = [] {
    sigset_t s;
    sigemptyset(&s);
    return s;
  }();
  return set;
}

// Sets sig to be ignored, keeping what was there in old.
void ignore(int sig, struct sigaction& old) noexcept {
  struct sigaction ignored {};
  ignored.sa_handler = SIG_IGN;
  sigemptyset(&ignored.sa_mask);
  if (sigaction(sig, &ignored, &old) != 0) return;
  if (old.sa_handler != SIG_IGN) sigaddset(&changed(), sig);
}

}  // namespace

void ignoreBrokenPipe() noexcept {
  struct sigaction old {};
  ignore(SIGPIPE, old);
}

void ignoreFileSizeLimit() noexcept {
  struct sigaction old {};
  ignore(SIGXFSZ, old);
}

sigset_t changedSignals() noexcept { return changed(); }

InterruptsIgnored::InterruptsIgnored() noexcept : interrupt_{}, quit_{} {
  ignore(SIGINT, interrupt_);
  ignore(SIGQUIT, quit_);
}

InterruptsIgnored::~InterruptsIgnored() {
  sigaction(SIGINT, &interrupt_, nullptr);
  sigaction(SIGQUIT, &quit_, nullptr);
}

}  // namespace orvan::platform
