// Runs a check in a child process that is killed when it has not ended by a deadline:
// a check that regresses into waiting for ever (a pipe opened for reading or writing,
// an endless device read to its end) then fails its test instead of hanging the
// program. The deadline only tells a hang; it measures nothing.
#pragma once

#include <QByteArray>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <optional>

namespace testsupport {

inline constexpr std::chrono::seconds HangDeadline{20};

// The body's answer, given in the child; nullopt when the child did not end by the
// deadline (it is killed) or did not end well.
inline std::optional<QByteArray> answerInChild(const std::function<QByteArray()>& body,
                                               std::chrono::milliseconds deadline = HangDeadline) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return std::nullopt;
    }
    if (pid == 0) {
        ::close(fds[0]);
        const QByteArray answer = body();
        for (qsizetype done = 0; done < answer.size();) {
            const ssize_t n = ::write(fds[1], answer.constData() + done, size_t(answer.size() - done));
            if (n <= 0) ::_exit(2);
            done += n;
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    QByteArray answer;
    bool ended = false;
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!ended) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd readable{fds[0], POLLIN, 0};
        const int ready = ::poll(&readable, 1, int(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        char piece[4096];
        const ssize_t n = ::read(fds[0], piece, sizeof piece);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ended = true;  // the child closed its end: it has ended
        else answer.append(piece, n);
    }
    ::close(fds[0]);
    if (!ended) ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return answer;
}

}  // namespace testsupport
