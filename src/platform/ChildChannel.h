#pragma once
// The child's end of its socket to the program (ChildProcess.h): whole reads and writes that block,
// since the child has nothing else to do while it waits. A false answer is a program that is gone.

#include <cstddef>

namespace folvane::childchannel {

/// Whether the program started this child as it starts one (no arguments, a socket at fd); says on
/// the error output what the child is for when not.
bool StartedByTheProgram(int argc, char **argv, int fd, const char *purpose);
/// Ends this process as soon as the program's end of fd closes, when the program is done with it or
/// gone, also in the middle of work: what it was writing was never named, so nothing of it stays.
void EndWithTheProgram(int fd);

/// Reads exactly size bytes from fd.
bool ReadAll(int fd, void *data, std::size_t size);
/// Writes all size bytes to fd.
bool WriteAll(int fd, const void *data, std::size_t size);

}  // namespace folvane::childchannel
