/* demo: the poly part. */
#include "demo.h"

void demo_poly(void)
{
}
