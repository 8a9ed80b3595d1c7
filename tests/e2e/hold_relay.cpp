// Sits between a terminal and a program, as a slow link would: passes the
// bytes both ways and the terminal's size on, and holds the program's output
// back while DIR/hold exists, so that a test can have the terminal resized
// before it reads what the program wrote just before. DIR/holding says the
// hold has begun; the bytes held are added to DIR/held as they come, for the
// test to wait for.
//
// Usage: qvr_hold_relay DIR COMMAND [ARG...]  (ends with the program's status)
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace {

int wakeFd = -1;
void OnResize(int) {
  const char c = 'w';
  if (write(wakeFd, &c, 1) < 0) {
    // The pipe is full: a wake-up is waiting already.
  }
}

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

void WriteAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    const ssize_t w = write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    p += w;
    n -= size_t(w);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: qvr_hold_relay DIR COMMAND [ARG...]\n", stderr);
    return 2;
  }
  const std::string dir = argv[1];
  winsize ws{};
  ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws);
  termios saved{};
  const bool tty = tcgetattr(STDIN_FILENO, &saved) == 0;
  int master = -1;
  const pid_t child = forkpty(&master, nullptr, tty ? &saved : nullptr, &ws);
  if (child < 0) return 1;
  if (child == 0) {
    execvp(argv[2], argv + 2);
    _exit(127);
  }
  if (tty) {
    termios raw = saved;
    cfmakeraw(&raw);
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  }
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) return 1;
  wakeFd = pipeFds[1];
  struct sigaction sa{};
  sa.sa_handler = OnResize;
  sigaction(SIGWINCH, &sa, nullptr);

  std::string held;
  bool holding = false;
  char buf[65536];
  for (;;) {
    // The hold file is looked for often: the test waits on what follows.
    pollfd fds[3] = {{STDIN_FILENO, POLLIN, 0}, {master, POLLIN, 0}, {pipeFds[0], POLLIN, 0}};
    const int n = poll(fds, 3, 10);
    if (n < 0 && errno != EINTR) break;
    const bool hold = Exists(dir + "/hold");
    if (hold && !holding) {
      holding = true;
      std::FILE* f = std::fopen((dir + "/holding").c_str(), "w");
      if (f) std::fclose(f);
    }
    if (!hold && holding) {
      holding = false;
      WriteAll(STDOUT_FILENO, held.data(), held.size());
      held.clear();
    }
    if (n <= 0) continue;
    if (fds[2].revents) {
      while (read(pipeFds[0], buf, sizeof buf) > 0) {
      }
      ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws);
      ioctl(master, TIOCSWINSZ, &ws);
    }
    if (fds[0].revents & POLLIN) {
      const ssize_t r = read(STDIN_FILENO, buf, sizeof buf);
      if (r > 0) WriteAll(master, buf, size_t(r));
    }
    if (fds[1].revents) {
      const ssize_t r = read(master, buf, sizeof buf);
      if (r <= 0) break;  // the program's side has closed
      if (holding) {
        held.append(buf, size_t(r));
        std::FILE* f = std::fopen((dir + "/held").c_str(), "a");
        if (f) {
          std::fwrite(buf, 1, size_t(r), f);
          std::fclose(f);
        }
      } else {
        WriteAll(STDOUT_FILENO, buf, size_t(r));
      }
    }
  }
  WriteAll(STDOUT_FILENO, held.data(), held.size());
  if (tty) tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
