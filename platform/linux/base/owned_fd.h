// A descriptor veldran opened, with one owner at a time as it passes from
// where it was opened to where it is closed: moved, never copied, and
// closed once, by close() (whose failure the owner reports) or when its
// owner goes.
#ifndef VELDRAN_PLATFORM_LINUX_BASE_OWNED_FD_H
#define VELDRAN_PLATFORM_LINUX_BASE_OWNED_FD_H

class owned_fd {
public:
    owned_fd() = default;
    // Takes fd over (-1: none).
    explicit owned_fd(int fd) : fd_(fd) {}
    owned_fd(owned_fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    owned_fd& operator=(owned_fd&& other) noexcept;
    owned_fd(const owned_fd&) = delete;
    owned_fd& operator=(const owned_fd&) = delete;
    ~owned_fd() { close(); }

    // For the calls that use it; still owned here.
    int get() const { return fd_; }
    bool is_open() const { return fd_ >= 0; }

    // Closed, and none held from now on: 0, or the errno of a close that
    // failed (not EINTR, after which Linux has closed it all the same).
    int close();

private:
    int fd_ = -1;
};

#endif
