// Running msxdump-info beside msxdump on Linux: the program's own folder comes from
// /proc/self/exe, so that an installed msxdump runs the msxdump-info installed with it
// and never one that PATH happens to find first.
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/identify_image.h"

// POSIX leaves it to the program to declare this; it is handed to posix_spawn so that the child
// gets the same environment.
extern char** environ;

namespace {

// Keeps the final slash, so a name can be appended directly: "/opt/bin/msxdump" gives "/opt/bin/".
// An empty result means the folder is not known. readlink writes no terminator, which is why the
// string is built from the returned length.
std::string own_folder() {
  char path[PATH_MAX + 1];
  const ssize_t length = ::readlink("/proc/self/exe", path, PATH_MAX);
  if (length <= 0) return {};
  const std::string whole(path, static_cast<std::size_t>(length));
  const auto slash = whole.rfind('/');
  return slash == std::string::npos ? std::string() : whole.substr(0, slash + 1);
}

}  // namespace

bool run_program_beside(const char* name, const std::vector<std::string>& arguments, std::string& output,
                        int& status, std::string& problem) {
  const std::string folder = own_folder();
  if (folder.empty()) {
    problem = "the folder of msxdump is not known";
    return false;
  }
  const std::string program = folder + name;
  if (::access(program.c_str(), X_OK) != 0) {
    problem = program + " " + (errno == ENOENT ? "is not there" : std::strerror(errno));
    return false;
  }
  int pipe_ends[2];
  // Close-on-exec keeps both pipe ends out of the started program; the copy that adddup2 makes on
  // standard output does not carry the flag and stays open there.
  if (::pipe2(pipe_ends, O_CLOEXEC) != 0) {
    problem = std::string("no pipe: ") + std::strerror(errno);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
  // These pointers borrow from program and arguments, which must stay unchanged until the spawn
  // returns. The list has to end with a null pointer.
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t child = 0;
  const int error = ::posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_ends[1]);
  // posix_spawn returns its error number, so the message uses that value and not errno.
  if (error != 0) {
    ::close(pipe_ends[0]);
    problem = program + " could not be started: " + std::strerror(error);
    return false;
  }
  char buffer[65536];
  // Reads to the end of file before waiting: a child with more output than the pipe holds would
  // block on writing while this side waited for its exit. The end only comes once no write end is
  // open, hence the close of our own copy above.
  while (true) {
    const ssize_t got = ::read(pipe_ends[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    output.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(pipe_ends[0]);
  int wait_status = 0;
  while (::waitpid(child, &wait_status, 0) < 0) {
    if (errno != EINTR) {
      problem = program + " could not be waited for";
      return false;
    }
  }
  // A child ended by a signal has no exit status, so this is a failure even if output was already
  // collected.
  if (!WIFEXITED(wait_status)) {
    problem = program + " was ended by signal " + std::to_string(WTERMSIG(wait_status));
    return false;
  }
  status = WEXITSTATUS(wait_status);
  return true;
}
