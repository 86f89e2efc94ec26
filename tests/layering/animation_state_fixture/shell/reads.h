// A header that declares one of them again.
#pragma once
#include "fli/fli.h"
extern Jfile outfile;
