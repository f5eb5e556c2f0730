/* demo: the encode part. */
#include "demo.h"

void demo_encode(void)
{
}
