// Exports whose operations have not landed yet: each refuses every call.
// Remove an entry when its operation lands.
#include "rvkec.h"

// Gives the Reed-Solomon encoder and decoder entry points bodies that return StatusBadArgument at
// once, so callers link and get an ordinary error status while no argument is read and no output
// is written.
#define RVKEC_PENDING return StatusBadArgument

extern "C" {

// ---- encoder ----
RVKEC_API Status RVKEC_CALL rvksRSEncodeGetSize_8u(int, int, int*) { RVKEC_PENDING; }
RVKEC_API Status RVKEC_CALL rvksRSEncodeInit_8u(int, int, const GFContext*, uint8_t, RSEncodeContext*) { RVKEC_PENDING; }
// The int behind the size pointer keeps its earlier value, so a caller must test the status before
// allocating from it.
RVKEC_API Status RVKEC_CALL rvksRSEncodeGetBufferSize_8u(const RSEncodeContext*, int*) { RVKEC_PENDING; }
RVKEC_API Status RVKEC_CALL rvksRSEncode_8u(const uint8_t*, uint8_t*, const RSEncodeContext*, uint8_t*) { RVKEC_PENDING; }

// ---- decoder ----
RVKEC_API Status RVKEC_CALL rvksRSDecodeGetSize_8u(int, int, int*) { RVKEC_PENDING; }
RVKEC_API Status RVKEC_CALL rvksRSDecodeInit_8u(int, int, const GFContext*, uint8_t, RSDecodeContext*) { RVKEC_PENDING; }
RVKEC_API Status RVKEC_CALL rvksRSDecodeBMGetBufferSize_8u(const RSDecodeContext*, int*) { RVKEC_PENDING; }
RVKEC_API Status RVKEC_CALL rvksRSDecodeEEGetBufferSize_8u(const RSDecodeContext*, int*) { RVKEC_PENDING; }
// The parameters are unnamed because nothing uses them; even null pointers give the same status,
// and the caller's buffers stay unchanged.
RVKEC_API Status RVKEC_CALL rvksRSDecodeBM_8u(const int*, int, uint8_t*, const RSDecodeContext*, uint8_t*) { RVKEC_PENDING; }
RVKEC_API Status RVKEC_CALL rvksRSDecodeEE_8u(const int*, int, uint8_t*, const RSDecodeContext*, uint8_t*) { RVKEC_PENDING; }

} // extern "C"
