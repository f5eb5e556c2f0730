// Exports whose operations have not landed yet: each refuses every call.
// Remove an entry when its operation lands.
#include "rvkec.h"

#define RVKEC_PENDING return StatusBadArgument

extern "C" {

// ---- field construction ----
RVKEC_API Status RVKEC_CALL rvksGFInit_8u(int, const uint8_t*, GFContext*) { RVKEC_PENDING; }

// ---- polynomial object, arithmetic, GCD and roots ----
RVKEC_API Status RVKEC_CALL rvksPolyGFGetSize_8u(int, int*) { RVKEC_PENDING; }
RVKEC_API Status RVKEC_CALL rvksPolyGFInit_8u(const GFContext*, int, PolyGF*) { RVKEC_PENDING; }
RVKEC_API Status RVKEC_CALL rvksPolyGFGetRef_8u(uint8_t**, int*, const GFContext**, const PolyGF*) { RVKEC_PENDING; }
RVKEC_API Status RVKEC_CALL rvksPolyGFSetCoeffs_8u(const uint8_t*, int, PolyGF*) { RVKEC_PENDING; }
RVKEC_API Status RVKEC_CALL rvksPolyGFSetDegree_8u(int, PolyGF*) { RVKEC_PENDING; }
RVKEC_API Status RVKEC_CALL rvksPolyGFCopy_8u(const PolyGF*, PolyGF*) { RVKEC_PENDING; }
RVKEC_API Status RVKEC_CALL rvksPolyGFAdd_8u(const PolyGF*, const PolyGF*, PolyGF*) { RVKEC_PENDING; }
RVKEC_API Status RVKEC_CALL rvksPolyGFSub_8u(const PolyGF*, const PolyGF*, PolyGF*) { RVKEC_PENDING; }
RVKEC_API Status RVKEC_CALL rvksPolyGFMul_8u(const PolyGF*, const PolyGF*, PolyGF*) { RVKEC_PENDING; }
RVKEC_API Status RVKEC_CALL rvksPolyGFDiv_8u(const PolyGF*, const PolyGF*, PolyGF*, PolyGF*) { RVKEC_PENDING; }
RVKEC_API Status RVKEC_CALL rvksPolyGFMod_8u(const PolyGF*, const PolyGF*, PolyGF*) { RVKEC_PENDING; }
RVKEC_API Status RVKEC_CALL rvksPolyGFDerive_8u(const PolyGF*, PolyGF*) { RVKEC_PENDING; }
RVKEC_API Status RVKEC_CALL rvksPolyGFShlC_8u(const PolyGF*, int, PolyGF*) { RVKEC_PENDING; }
RVKEC_API Status RVKEC_CALL rvksPolyGFShrC_8u(const PolyGF*, int, PolyGF*) { RVKEC_PENDING; }
RVKEC_API Status RVKEC_CALL rvksPolyGFValue_8u(const PolyGF*, uint8_t, uint8_t*) { RVKEC_PENDING; }
RVKEC_API Status RVKEC_CALL rvksPolyGFGCD_8u(const PolyGF*, const PolyGF*, PolyGF*) { RVKEC_PENDING; }
RVKEC_API Status RVKEC_CALL rvksPolyGFRoots_8u(const PolyGF*, uint8_t*, int*) { RVKEC_PENDING; }

// ---- irreducibility and primitivity tests ----
RVKEC_API Status RVKEC_CALL rvksPolyGFIrreducible_8u(const PolyGF*, int*) { RVKEC_PENDING; }
RVKEC_API Status RVKEC_CALL rvksPolyGFPrimitive_8u(const PolyGF*, int, int*) { RVKEC_PENDING; }


} // extern "C"
