// Standard input, output and error that came closed are opened on the null
// device, so that the next file opened can't take their place and receive
// what was meant for the terminal.
#ifndef QDX_STANDARD_STREAMS_H
#define QDX_STANDARD_STREAMS_H

namespace qdx {

// Call first in main, before any file is opened. False when a closed stream
// could not be opened on the null device (the program should stop then).
bool OpenClosedStandardStreams();

}  // namespace qdx

#endif
