// Console control handlers on POSIX: SIGINT, SIGHUP and SIGTERM reach the handlers on a
// thread of their own, as Windows calls them on a new thread. The signals are blocked
// in the thread that adds the first handler and taken by sigwait on the watching
// thread, so a handler runs in an ordinary thread, free to call anything.
#include <pthread.h>

#include <algorithm>
#include <csignal>
#include <mutex>
#include <vector>

#include "last_error.h"
#include "platform/api.h"

namespace {

std::mutex g_mutex;
std::vector<PHANDLER_ROUTINE> g_handlers;
bool g_watching = false;

sigset_t control_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGHUP);
  sigaddset(&set, SIGTERM);
  return set;
}

DWORD control_event(int signal_number) {
  if (signal_number == SIGINT) return CTRL_C_EVENT;
  return signal_number == SIGHUP ? CTRL_CLOSE_EVENT : CTRL_SHUTDOWN_EVENT;
}

// No handler took the event: the signal's default action, as if nobody had watched.
void take_default_action(int signal_number) {
  ::signal(signal_number, SIG_DFL);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, signal_number);
  pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
  ::raise(signal_number);
}

void* watch_signals(void*) {
  const sigset_t set = control_signals();
  for (;;) {
    int signal_number = 0;
    if (sigwait(&set, &signal_number) != 0) continue;
    std::vector<PHANDLER_ROUTINE> handlers;
    {
      const std::lock_guard lock(g_mutex);
      handlers = g_handlers;
    }
    const bool handled = std::any_of(handlers.rbegin(), handlers.rend(), [&](PHANDLER_ROUTINE h) {
      return h(control_event(signal_number)) != FALSE;
    });
    if (!handled) take_default_action(signal_number);
  }
  return nullptr;
}

}  // namespace

BOOL SetConsoleCtrlHandler(PHANDLER_ROUTINE handler, BOOL add) {
  // A null handler (ignore Ctrl+C) is not modelled.
  if (handler == nullptr) return msxdump::posix::fail(ERROR_INVALID_PARAMETER);
  const std::lock_guard lock(g_mutex);
  if (!add) {
    const auto found = std::find(g_handlers.begin(), g_handlers.end(), handler);
    if (found == g_handlers.end()) return msxdump::posix::fail(ERROR_INVALID_PARAMETER);
    g_handlers.erase(found);
    return TRUE;
  }
  if (!g_watching) {
    const sigset_t set = control_signals();
    sigset_t saved;
    pthread_sigmask(SIG_BLOCK, &set, &saved);
    pthread_t thread;
    if (pthread_create(&thread, nullptr, watch_signals, nullptr) != 0) {
      pthread_sigmask(SIG_SETMASK, &saved, nullptr);
      return msxdump::posix::fail(ERROR_NOT_ENOUGH_MEMORY);
    }
    pthread_detach(thread);
    g_watching = true;
  }
  g_handlers.push_back(handler);
  return TRUE;
}
