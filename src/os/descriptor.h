// A file descriptor owned by one object: moved, never copied, closed when
// it goes. The destructor drops a close's error; a caller that must know
// whether the file was written out closes it explicitly.
#ifndef MIRZEL_OS_DESCRIPTOR_H_
#define MIRZEL_OS_DESCRIPTOR_H_

namespace mirzel {

class Descriptor final {
 public:
  Descriptor() = default;
  // Takes `fd` over; a negative one is no descriptor.
  explicit Descriptor(int fd) noexcept : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
  Descriptor& operator=(Descriptor&& other) noexcept;
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  // Closes it, if it holds one; an error of that close is lost.
  ~Descriptor();

  int get() const noexcept { return fd_; }
  bool valid() const noexcept { return fd_ >= 0; }
  // Gives the descriptor up without closing it.
  int release() noexcept;
  // Closes it now: 0, or the errno of the close (EBADF when it held none).
  // The descriptor is gone either way; a close is never retried.
  int close() noexcept;

 private:
  int fd_ = -1;
};

}  // namespace mirzel

#endif  // MIRZEL_OS_DESCRIPTOR_H_
