// The three standard descriptors, present before a program opens a file:
// a descriptor 0, 1 or 2 that the caller left closed would otherwise be
// the number the program's first open gets, and its output would go there.
#ifndef MIRZEL_OS_STANDARD_DESCRIPTORS_H_
#define MIRZEL_OS_STANDARD_DESCRIPTORS_H_

namespace mirzel {

// Opens /dev/null (read and write) on each of 0, 1 and 2 that is closed.
// 0, or the errno of the look or the open that failed.
int fill_standard_descriptors() noexcept;

}  // namespace mirzel

#endif  // MIRZEL_OS_STANDARD_DESCRIPTORS_H_
