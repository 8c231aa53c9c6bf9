// pcsc-lite's driver interface, whose header declares the IFDH* entry points
// without C linkage of its own.
#pragma once

extern "C" {
#include <ifdhandler.h>
#include <reader.h>
}
