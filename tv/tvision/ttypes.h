#pragma once
// Basic types of the Turbo Vision-compatible library.

#include <cstddef>
#include <cstdint>

typedef unsigned char uchar;
typedef unsigned short ushort;
typedef unsigned int uint;
typedef unsigned long ulong;
typedef int ccIndex;

enum Boolean { False, True };

const ccIndex ccNotFound = -1;
const int maxCollectionSize = INT32_MAX / int(sizeof(void *));

/// The exit status of a Turbo Vision program stopped by a fatal library error is 212 - code.
const int coIndexError = 1;
const int coOverflow = 4;
