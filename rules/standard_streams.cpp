/*
 * Passes the call to the system layer and returns its answer.
 */
#include "standard_streams.h"

#include "system_calls.h"

namespace qdx {

bool OpenClosedStandardStreams() {
    return qdx_sys::OpenClosedStandardStreams();
}

}  // namespace qdx
