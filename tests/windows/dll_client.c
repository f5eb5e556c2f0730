// SPDX-License-Identifier: MIT
/* A Windows program of the DLL pair's users: it is linked with the import
 * library rvkecp8-7.0.lib, finds both DLLs by file name, looks every export
 * up by its plain name (and makes sure no decorated name@N is exported beside
 * it), and calls a few of them both ways. */
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include "rvkcore.h"
#include "rvkec.h"

// Checks the DLL pair from a client's side. It loads both modules, walks two tables of names to
// see which resolve, then calls functions through GetProcAddress pointers and through the linked
// imports and compares the answers. A failed check prints a line and adds to one shared counter,
// so later checks still run, and main turns that counter into the exit code. Only a failed load or
// a missing function pointer ends the run at once.
struct ExportName {
    const char* name;
    int argBytes; /* the N of the __stdcall symbol name@N */
};

/* The exports as the build read them from rvkec.h. */
static const struct ExportName kExports[] = {
#define RVKEC_EXPORT(name, bytes) {#name, bytes},
#include "rvkecp8_exports.inc"
#undef RVKEC_EXPORT
};
// Listed by hand. The byte counts are 32-bit stack sizes: 4 for an int or a pointer, 8 for the
// 64-bit feature mask.
static const struct ExportName kCoreExports[] = {{"rvkMalloc", 4}, {"rvkFree", 4}, {"ownGetFeature", 8}};

static int failures = 0;

static void check(int ok, const char* what)
{
    if (!ok) {
        printf("FAIL: %s\n", what);
        ++failures;
    }
}

/* Every name resolves; no decorated twin does. */
static void checkNames(HMODULE module, const struct ExportName* names, size_t count)
{
    char buf[128];
    size_t i;
    for (i = 0; i < count; ++i) {
        if (!GetProcAddress(module, names[i].name)) {
            printf("FAIL: %s is not exported\n", names[i].name);
            ++failures;
        }
        // Two decorated spellings are tried, without and with the leading underscore: for
        // rvkMalloc these are rvkMalloc@4 and _rvkMalloc@4.
        snprintf(buf, sizeof buf, "%s@%d", names[i].name, names[i].argBytes);
        if (GetProcAddress(module, buf)) {
            printf("FAIL: %s is exported too\n", buf);
            ++failures;
        }
        snprintf(buf, sizeof buf, "_%s@%d", names[i].name, names[i].argBytes);
        if (GetProcAddress(module, buf)) {
            printf("FAIL: %s is exported too\n", buf);
            ++failures;
        }
    }
}

static int endsWith(const char* text, const char* tail)
{
    size_t a = strlen(text), b = strlen(tail);
    // The length test must come first: with a shorter text, text + a - b would point before its
    // start. Case is ignored, as Windows file names do.
    return a >= b && _stricmp(text + a - b, tail) == 0;
}

// The calling convention is part of each pointer type. On 32-bit x86 a mismatch would leave the
// stack unbalanced after the call.
typedef const LibraryVersion*(RVKEC_CALL* VersionFn)(void);
typedef Status(RVKEC_CALL* GetSizeFn)(int, int*);
typedef void*(RVKCORE_CALL* MallocFn)(int);
typedef void(RVKCORE_CALL* FreeFn)(void*);
typedef int(RVKCORE_CALL* FeatureFn)(uint64_t);

int main(void)
{
    char path[MAX_PATH];
    HMODULE lib = LoadLibraryA("rvkecp8-7.0.dll");
    HMODULE core = LoadLibraryA("rvkcore-7.0.dll");
    if (!lib || !core) {
        printf("FAIL: cannot load the DLL pair (error %lu)\n", (unsigned long)GetLastError());
        return 1;
    }
    // The table is generated, so an added or dropped export fails here until this number is
    // changed; the closing message repeats it.
    check(sizeof kExports / sizeof kExports[0] == 41, "41 exports listed");
    checkNames(lib, kExports, sizeof kExports / sizeof kExports[0]);
    checkNames(core, kCoreExports, sizeof kCoreExports / sizeof kCoreExports[0]);
    check(GetProcAddress(lib, "rvkMalloc") == NULL, "the core's functions are not re-exported");

    // The backslash in the tail makes the whole file name match, not just its ending. If the query
    // returns 0, && keeps the unfilled path from being read.
    check(GetModuleFileNameA(lib, path, sizeof path) > 0 && endsWith(path, "\\rvkecp8-7.0.dll"),
          "module file name rvkecp8-7.0.dll");
    check(GetModuleFileNameA(core, path, sizeof path) > 0 && endsWith(path, "\\rvkcore-7.0.dll"),
          "module file name rvkcore-7.0.dll");

    {
        /* The same functions through the import library and by name. */
        VersionFn version = (VersionFn)(void (*)(void))GetProcAddress(lib, "rvkecGetLibVersion");
        // The step through void (*)(void) keeps GCC's function-cast warning quiet; the final type
        // must still match the export exactly.
        GetSizeFn gfSize = (GetSizeFn)(void (*)(void))GetProcAddress(lib, "rvksGFGetSize_8u");
        MallocFn coreMalloc = (MallocFn)(void (*)(void))GetProcAddress(core, "rvkMalloc");
        FreeFn coreFree = (FreeFn)(void (*)(void))GetProcAddress(core, "rvkFree");
        FeatureFn feature = (FeatureFn)(void (*)(void))GetProcAddress(core, "ownGetFeature");
        int size = 0, i;
        void* block;
        if (!version || !gfSize || !coreMalloc || !coreFree || !feature) return 1;

        // This compares addresses, not contents: both routes must reach the same record in one
        // loaded copy.
        check(version() == rvkecGetLibVersion(), "one version record");
        check(version()->major == 7 && version()->minor == 0 && version()->majorBuild == 205 &&
                  version()->build == 520,
              "version 7.0, build 205.520");
        check(strcmp(version()->name, feature(0x80) ? "rvkecp8-7.0.dll+" : "rvkecp8-7.0.dll") == 0,
              "version record chosen by the core's feature query");
        check(feature(0x80) == ownGetFeature(0x80), "feature query by name and through the import library");

        for (i = 1; i <= 8; ++i) {
            int direct = -1;
            // Both sizes start at -1, so a value left from the previous round cannot pass. For i =
            // 8 the expected size is 512 + 28 = 540.
            size = -1;
            check(gfSize(i, &size) == StatusOk && rvksGFGetSize_8u(i, &direct) == StatusOk, "field size");
            check(size == (2 << i) + 28 && direct == size, "field size 2*2^m + 28");
        }
        // The size formula gives 77 for no m, so finding it afterwards shows that the refused call
        // wrote nothing.
        size = 77;
        check(gfSize(9, &size) == StatusOutOfRange && size == 77, "m = 9 refused, size untouched");
        check(gfSize(8, NULL) == StatusNullPointer, "null size refused");

        block = coreMalloc(64);
        check(block != NULL, "rvkMalloc(64)");
        if (block) memset(block, 0x5A, 64);
        coreFree(block);
        check(coreMalloc(0) == NULL && rvkMalloc(-1) == NULL, "empty requests refused");
    }

    // Balances the two LoadLibraryA calls, after the last use of the looked-up pointers.
    FreeLibrary(core);
    FreeLibrary(lib);
    if (failures) {
        printf("%d failures\n", failures);
        return 1;
    }
    printf("rvkecp8-7.0.dll and rvkcore-7.0.dll: loaded, 41 + 3 exports found by name: ok\n");
    return 0;
}
