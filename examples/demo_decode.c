/* demo: the decode part. */
#include "demo.h"

void demo_decode(void)
{
}
