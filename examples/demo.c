// SPDX-License-Identifier: MIT
/* demo: what rvkec does, in a few calls per part. */
#include "demo.h"

void demo_check(Status s, const char* what)
{
    if (s != StatusOk) {
        fprintf(stderr, "demo: %s failed with status %d\n", what, (int)s);
        exit(1);
    }
}

int main(void)
{
    const LibraryVersion* v = rvkecGetLibVersion();
    printf("%s  version %s (%d.%d, build %d.%d), built %s\n", v->name, v->version, v->major, v->minor,
           v->majorBuild, v->build, v->buildDate);
    demo_field();
    demo_poly();
    demo_encode();
    demo_decode();
    return 0;
}
