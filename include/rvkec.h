// SPDX-License-Identifier: MIT
/*
 * rvkec.h - finite-field arithmetic GF(2^m) (m = 1..8), polynomials over those
 * fields, and Reed-Solomon coding with two decoders.
 *
 * Conventions
 *  - Every function but rvkecGetLibVersion returns a Status. A failing call
 *    writes none of its outputs (records, out-pointers, codewords).
 *  - The caller owns all memory. Each record kind has a size query
 *    (...GetSize_8u); the caller allocates that many bytes and an initialiser
 *    (...Init_8u) lays the record out. Records hold pointers into themselves:
 *    never move or byte-copy an initialised record.
 *  - Arguments are checked in this order: required pointers (null), record
 *    tags (StatusContextMismatch), scalar ranges, room in the destination
 *    (StatusCapacityError), then the operation's own conditions.
 *  - A field element is a byte below q = 2^m. Polynomial coefficients are
 *    stored lowest degree first. Byte j of an n-byte codeword is the
 *    coefficient of x^(n-1-j); systematic codewords carry the k message bytes
 *    first and the n-k parity bytes after them.
 *  - No function allocates, except the two polynomial tests, which take
 *    working memory from the core library (rvkMalloc / rvkFree).
 *  - Every function is re-entrant. Records that a call only reads may be
 *    shared between threads.
 *  - <X11/Xlib.h> defines the macro Status (int): include this header before
 *    it; from there on Status is Xlib's int, which holds every status here.
 */
#ifndef RVKEC_H
#define RVKEC_H

#include <stdint.h>

/* The version of this header, the same as the library's (rvkecGetLibVersion
 * reports the major and minor numbers of the library actually loaded).
 * RVKEC_VERSION compares: #if RVKEC_VERSION >= RVKEC_VERSION_NUMBER(7, 1, 0). */
#define RVKEC_VERSION_MAJOR 7
#define RVKEC_VERSION_MINOR 0
#define RVKEC_VERSION_PATCH 0
#define RVKEC_VERSION_NUMBER(major, minor, patch) ((major) * 10000 + (minor) * 100 + (patch))
#define RVKEC_VERSION RVKEC_VERSION_NUMBER(RVKEC_VERSION_MAJOR, RVKEC_VERSION_MINOR, RVKEC_VERSION_PATCH)

#if defined(_WIN32) && (defined(__i386__) || defined(_M_IX86))
#define RVKEC_CALL __stdcall
#else
#define RVKEC_CALL
#endif

#if defined(_WIN32)
#define RVKEC_API /* exported through the module-definition file */
#elif defined(__GNUC__)
#define RVKEC_API __attribute__((visibility("default")))
#else
#define RVKEC_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Result of every function but the version query. */
typedef enum Status {
    StatusOk = 0,                /* success; outputs written */
    StatusMemoryError = -4,      /* rvkMalloc gave no working block */
    StatusBadArgument = -5,      /* an argument value the operation rejects */
    StatusUncorrectable = -6,    /* no codeword within the decoding radius */
    StatusOutOfRange = -7,       /* degree, length or element outside its range */
    StatusNullPointer = -8,      /* a required pointer is null */
    StatusDivideByZero = -10,    /* division by zero, inverse of zero */
    StatusCapacityError = -11,   /* destination polynomial too small */
    StatusContextMismatch = -17, /* record does not carry the tag of its kind */
    StatusNegativeShift = -32    /* negative shift count */
} Status;

/* The version record returned by rvkecGetLibVersion (static, read-only). */
typedef struct LibraryVersion {
    int major;             /* 7 */
    int minor;             /* 0 */
    int majorBuild;        /* 205 */
    int build;             /* 520 */
    char targetCpu[4];     /* "p8", zero-padded */
    const char* name;      /* library file name */
    const char* version;   /* version text */
    const char* buildDate; /* build date text */
} LibraryVersion;

/* Opaque records: allocate the size that the matching size query reports. */
typedef struct GFContext GFContext;             /* a field GF(2^m) */
typedef struct PolyGF PolyGF;                   /* a polynomial over a field */
typedef struct RSEncodeContext RSEncodeContext; /* a Reed-Solomon encoder */
typedef struct RSDecodeContext RSDecodeContext; /* a Reed-Solomon decoder */

/* ---- Version ----------------------------------------------------------- */

/* Returns the library's static version record; never null. */
RVKEC_API const LibraryVersion* RVKEC_CALL rvkecGetLibVersion(void);

/* ---- Fields GF(2^m) ------------------------------------------------------ */

/* Bytes needed for a GFContext of GF(2^m), m = 1..8: 2*2^m + 28. */
RVKEC_API Status RVKEC_CALL rvksGFGetSize_8u(int m, int* size);
/* Builds GF(2^m) from m+1 coefficient bytes (0/1, lowest first, last = 1) of an
 * irreducible polynomial; alpha = x if it is primitive, else the smallest
 * generator. StatusBadArgument for a malformed or reducible polynomial. */
RVKEC_API Status RVKEC_CALL rvksGFInit_8u(int m, const uint8_t* fieldPoly, GFContext* field);
/* r = a + b. */
RVKEC_API Status RVKEC_CALL rvksGFAdd_8u(uint8_t a, uint8_t b, uint8_t* r, const GFContext* field);
/* r = a - b (the same as a + b). */
RVKEC_API Status RVKEC_CALL rvksGFSub_8u(uint8_t a, uint8_t b, uint8_t* r, const GFContext* field);
/* r = a * b. */
RVKEC_API Status RVKEC_CALL rvksGFMul_8u(uint8_t a, uint8_t b, uint8_t* r, const GFContext* field);
/* r = a / b; StatusDivideByZero when b = 0 (operands >= q are reported first). */
RVKEC_API Status RVKEC_CALL rvksGFDiv_8u(uint8_t a, uint8_t b, uint8_t* r, const GFContext* field);
/* r = -a (equals a). */
RVKEC_API Status RVKEC_CALL rvksGFNeg_8u(uint8_t a, uint8_t* r, const GFContext* field);
/* r = 1 / a; StatusDivideByZero when a = 0. */
RVKEC_API Status RVKEC_CALL rvksGFInv_8u(uint8_t a, uint8_t* r, const GFContext* field);
/* r = a^e for any int e (negative: powers of the inverse); 0^e = 0. */
RVKEC_API Status RVKEC_CALL rvksGFPow_8u(uint8_t a, int e, uint8_t* r, const GFContext* field);
/* r = alpha^e, e below q (e = q-1 gives 1). */
RVKEC_API Status RVKEC_CALL rvksGFExpAlpha_8u(uint8_t e, uint8_t* r, const GFContext* field);
/* r = log_alpha(a); StatusBadArgument when a = 0. */
RVKEC_API Status RVKEC_CALL rvksGFLogAlpha_8u(uint8_t a, uint8_t* r, const GFContext* field);

/* ---- Polynomials --------------------------------------------------------- */

/* Bytes needed for a PolyGF of the given maximum degree: maxDegree + 21
 * (StatusBadArgument when negative or when the size would not fit an int). */
RVKEC_API Status RVKEC_CALL rvksPolyGFGetSize_8u(int maxDegree, int* size);
/* Lays out the zero polynomial with maxDegree + 1 coefficient slots. */
RVKEC_API Status RVKEC_CALL rvksPolyGFInit_8u(const GFContext* field, int maxDegree, PolyGF* poly);
/* Hands out the coefficient storage, degree and field; each out-pointer may be null. */
RVKEC_API Status RVKEC_CALL rvksPolyGFGetRef_8u(uint8_t** coeffs, int* degree, const GFContext** field,
                                                const PolyGF* poly);
/* Stores degree + 1 coefficients, lowest first; the degree is kept as given. */
RVKEC_API Status RVKEC_CALL rvksPolyGFSetCoeffs_8u(const uint8_t* coeffs, int degree, PolyGF* poly);
/* Sets the degree as given; slots gained by raising it are zeroed. */
RVKEC_API Status RVKEC_CALL rvksPolyGFSetDegree_8u(int degree, PolyGF* poly);
/* dst = src, normalised (note: source first, destination second); dst takes src's
 * field. StatusCapacityError when dst has no room for the normalised degree. */
RVKEC_API Status RVKEC_CALL rvksPolyGFCopy_8u(const PolyGF* src, PolyGF* dst);
/* r = a + b; r may be a or b. */
RVKEC_API Status RVKEC_CALL rvksPolyGFAdd_8u(const PolyGF* a, const PolyGF* b, PolyGF* r);
/* r = a - b (the same as a + b); r may be a or b. */
RVKEC_API Status RVKEC_CALL rvksPolyGFSub_8u(const PolyGF* a, const PolyGF* b, PolyGF* r);
/* Operations that use a field's tables (Mul, Div, Mod, Value, GCD, Roots) take the
 * tables of their first polynomial's field and return StatusOutOfRange when a
 * coefficient (up to an input's stored degree) or the point is not below its q.
 * Room is checked from the stored degrees. */
/* r = a * b; r must differ from a and b. */
RVKEC_API Status RVKEC_CALL rvksPolyGFMul_8u(const PolyGF* a, const PolyGF* b, PolyGF* r);
/* a = quot * b + rem; quot and rem distinct from each other and from a, b. A divisor
 * with zero leading coefficients is used at its true degree; the zero divisor gives
 * zero quotient and remainder. */
RVKEC_API Status RVKEC_CALL rvksPolyGFDiv_8u(const PolyGF* a, const PolyGF* b, PolyGF* quot, PolyGF* rem);
/* rem = a mod b; rem distinct from a and b. */
RVKEC_API Status RVKEC_CALL rvksPolyGFMod_8u(const PolyGF* a, const PolyGF* b, PolyGF* rem);
/* r = formal derivative of src; r may be src. */
RVKEC_API Status RVKEC_CALL rvksPolyGFDerive_8u(const PolyGF* src, PolyGF* r);
/* r = src * x^shift; r may be src. */
RVKEC_API Status RVKEC_CALL rvksPolyGFShlC_8u(const PolyGF* src, int shift, PolyGF* r);
/* r = src / x^shift, remainder dropped; r may be src. */
RVKEC_API Status RVKEC_CALL rvksPolyGFShrC_8u(const PolyGF* src, int shift, PolyGF* r);
/* value = poly(x). */
RVKEC_API Status RVKEC_CALL rvksPolyGFValue_8u(const PolyGF* poly, uint8_t x, uint8_t* value);
/* r = gcd(a, b), not made monic, computed in a's field (r takes that field); r may be
 * a or b. StatusOutOfRange when an input's true degree exceeds 255. */
RVKEC_API Status RVKEC_CALL rvksPolyGFGCD_8u(const PolyGF* a, const PolyGF* b, PolyGF* r);
/* The distinct non-zero roots in increasing order, at most the stored degree d of
 * them; roots needs room for min(d, q - 1) bytes. */
RVKEC_API Status RVKEC_CALL rvksPolyGFRoots_8u(const PolyGF* poly, uint8_t* roots, int* count);
/* answer = 1 when poly is irreducible over its field, else 0: Ben-Or's test on the
 * recorded degree, computed in poly's own field (a constant counts as irreducible).
 * Takes working memory from rvkMalloc (StatusMemoryError, answer untouched).
 * StatusOutOfRange for a coefficient not below q, or a degree too large to work on. */
RVKEC_API Status RVKEC_CALL rvksPolyGFIrreducible_8u(const PolyGF* poly, int* answer);
/* answer = 1 when poly is primitive: irreducible (knownIrreducible = 1 vouches for
 * that and skips the irreducibility test) and x of multiplicative order exactly
 * 2^n - 1 modulo poly, n its recorded degree. Computed in poly's own field: for
 * coefficients 0 and 1 the binary order test; otherwise it tells whether x has order
 * 2^n - 1 modulo poly over that field. A zero coefficient at the recorded degree gives
 * 0; degree 1 gives 0; degree 0 gives 1. StatusOutOfRange, nothing written, for a
 * recorded degree above 32 or a coefficient not below q. StatusMemoryError from the
 * order test's own working memory leaves *answer at 1: look at the status first. */
RVKEC_API Status RVKEC_CALL rvksPolyGFPrimitive_8u(const PolyGF* poly, int knownIrreducible, int* answer);

/* ---- Reed-Solomon encoder ------------------------------------------------ */

/* Bytes needed for an RSEncodeContext of RS(n, k): n - k + 41. */
RVKEC_API Status RVKEC_CALL rvksRSEncodeGetSize_8u(int n, int k, int* size);
/* Prepares RS(n, k) over field with generator roots r, r*alpha, ..., r*alpha^(n-k-1). */
RVKEC_API Status RVKEC_CALL rvksRSEncodeInit_8u(int n, int k, const GFContext* field, uint8_t firstRoot,
                                                RSEncodeContext* encoder);
/* Bytes of work buffer that rvksRSEncode_8u needs. */
RVKEC_API Status RVKEC_CALL rvksRSEncodeGetBufferSize_8u(const RSEncodeContext* encoder, int* size);
/* codeword = k message bytes followed by n - k parity bytes. Aliasing: the
 * message may be the codeword array itself (encoded in place) or the work
 * buffer (its bytes are then consumed), and the codeword may be the work
 * buffer; any other overlap of the three arrays is not supported (the call
 * cannot tell and may return StatusOk with a wrong codeword). */
RVKEC_API Status RVKEC_CALL rvksRSEncode_8u(const uint8_t* message, uint8_t* codeword,
                                            const RSEncodeContext* encoder, uint8_t* work);

/* ---- Reed-Solomon decoders ----------------------------------------------- */

/* Bytes needed for an RSDecodeContext of RS(n, k). */
RVKEC_API Status RVKEC_CALL rvksRSDecodeGetSize_8u(int n, int k, int* size);
/* Prepares a decoder for RS(n, k) over field with first root r. */
RVKEC_API Status RVKEC_CALL rvksRSDecodeInit_8u(int n, int k, const GFContext* field, uint8_t firstRoot,
                                                RSDecodeContext* decoder);
/* Bytes of work buffer that rvksRSDecodeBM_8u needs. */
RVKEC_API Status RVKEC_CALL rvksRSDecodeBMGetBufferSize_8u(const RSDecodeContext* decoder, int* size);
/* Bytes of work buffer that rvksRSDecodeEE_8u needs. */
RVKEC_API Status RVKEC_CALL rvksRSDecodeEEGetBufferSize_8u(const RSDecodeContext* decoder, int* size);
/* Corrects errors and erasures (positions into the codeword; list may be null)
 * in place with the Berlekamp-Massey decoder. With rho erasures listed, the
 * decoding radius holds the codewords that differ from the received word
 * outside the erasures at e positions with 2e + rho <= n - k; at most one
 * codeword lies within it. Returns StatusOk exactly when a codeword lies
 * within the radius, and then leaves that codeword in place (the received
 * word when it is one); otherwise StatusUncorrectable, codeword unchanged.
 * So both decoders give the same status and the same bytes for every input.
 * The one exception, kept on purpose: with a position listed twice, a word that
 * needs any correction gives StatusUncorrectable, even for one wrong byte at that
 * position (the repeated erasure is a double root of the erasure locator); a
 * codeword still gives StatusOk. List each erased position once. */
RVKEC_API Status RVKEC_CALL rvksRSDecodeBM_8u(const int* erasures, int erasureCount, uint8_t* codeword,
                                              const RSDecodeContext* decoder, uint8_t* work);
/* As rvksRSDecodeBM_8u, with the Euclidean decoder: same status, same bytes. */
RVKEC_API Status RVKEC_CALL rvksRSDecodeEE_8u(const int* erasures, int erasureCount, uint8_t* codeword,
                                              const RSDecodeContext* decoder, uint8_t* work);

#ifdef __cplusplus
}
#endif

#endif /* RVKEC_H */
