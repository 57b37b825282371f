/* Preloaded into msxdump in the kernel-stack test, to make it a client with one fault
 * (or one obstacle) of the platform:
 *   SHIM_NO_FLUSH       fsync and fdatasync do nothing: a client that never flushes;
 *   SHIM_NO_BYPASS      O_DIRECT is dropped from every open: a client that reads
 *                       through the page cache;
 *   SHIM_REFUSE_DIRECT  an open with O_DIRECT fails with EINVAL, as on a file system
 *                       without direct I/O: the client must fall back and still read
 *                       from the device. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <string.h>
#include <unistd.h>

#if defined(SHIM_NO_FLUSH)

int fsync(int fd) { return fd >= 0 ? 0 : (errno = EBADF, -1); }
int fdatasync(int fd) { return fd >= 0 ? 0 : (errno = EBADF, -1); }

#else

typedef int (*open_fn)(const char*, int, ...);
typedef int (*openat_fn)(int, const char*, int, ...);

/* Returns the flags to open with, or -1 when the open must fail. */
static int adjust(int flags) {
#if defined(SHIM_NO_BYPASS)
  return flags & ~O_DIRECT;
#elif defined(SHIM_REFUSE_DIRECT)
  return (flags & O_DIRECT) != 0 ? -1 : flags;
#else
#error "choose a shim"
#endif
}

/* The next definition of a call, past this library. dlsym hands back an object pointer;
 * POSIX guarantees that it converts to a function pointer, ISO C does not. */
static void next_symbol(const char* name, void* function_pointer) {
  void* symbol = dlsym(RTLD_NEXT, name);
  memcpy(function_pointer, &symbol, sizeof symbol);
}

static mode_t mode_of(int flags, va_list args) {
  return (flags & (O_CREAT | O_TMPFILE)) != 0 ? (mode_t)va_arg(args, int) : 0;
}

/* One shim per call of the open family: its parameters as declared, and the arguments
 * before the flags that it passes on to the next definition of the call. */
#define SHIM(name, next_type, parameters, ...)                      \
  int name parameters {                                             \
    va_list args;                                                   \
    va_start(args, flags);                                          \
    const mode_t mode = mode_of(flags, args);                       \
    va_end(args);                                                   \
    const int adjusted = adjust(flags);                             \
    if (adjusted == -1) {                                           \
      errno = EINVAL;                                               \
      return -1;                                                    \
    }                                                               \
    next_type next;                                                 \
    next_symbol(#name, &next);                                      \
    return next(__VA_ARGS__, adjusted, mode);                       \
  }

SHIM(open, open_fn, (const char* path, int flags, ...), path)
SHIM(open64, open_fn, (const char* path, int flags, ...), path)
SHIM(openat, openat_fn, (int dir, const char* path, int flags, ...), dir, path)
SHIM(openat64, openat_fn, (int dir, const char* path, int flags, ...), dir, path)

#endif
