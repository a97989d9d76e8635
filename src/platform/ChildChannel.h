#pragma once
// The child's end of its socket to the program (ChildProcess.h): whole reads and writes that block,
// since the child has nothing else to do while it waits. A false answer is a program that is gone.

#include <cstddef>

namespace folvane::childchannel {

/// Reads exactly size bytes from fd.
bool ReadAll(int fd, void *data, std::size_t size);
/// Writes all size bytes to fd.
bool WriteAll(int fd, const void *data, std::size_t size);

}  // namespace folvane::childchannel
