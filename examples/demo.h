// SPDX-License-Identifier: MIT
/* demo: each part of the library shows itself in a function of its own. */
#ifndef RVKEC_DEMO_H
#define RVKEC_DEMO_H

#include <stdio.h>
#include <stdlib.h>

#include "rvkec.h"

/* Exits with a message when s is not StatusOk. */
void demo_check(Status s, const char* what);

void demo_field(void);  /* field construction and element arithmetic */
void demo_poly(void);   /* polynomial arithmetic, GCD and roots */
void demo_encode(void); /* Reed-Solomon encoding */
void demo_decode(void); /* Reed-Solomon decoding */

#endif
