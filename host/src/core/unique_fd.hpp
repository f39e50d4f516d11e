#pragma once

#include <unistd.h>

#include <utility>

namespace folioray {

// An open file descriptor, closed when it goes out of scope. -1 holds none.
class UniqueFd {
public:
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() {
        if (fd_ >= 0) ::close(fd_);
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // Gives up ownership, for a caller that closes it and wants close's result.
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

}  // namespace folioray
