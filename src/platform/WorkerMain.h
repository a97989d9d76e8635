#pragma once
// The worker program's side of Worker.h: it serves requests on descriptor 3 until the program's end
// of the socket closes, doing each with this process's own engines, under the limits Worker.h gives.

namespace folvane::worker {

/// The worker's main: it takes no arguments.
int Main(int argc, char **argv);

}  // namespace folvane::worker
