#pragma once

// The streams make their system calls through this, so that a test can build them against
// stand-ins that fail as the system only rarely does: a close that reports an error, a write cut
// short or interrupted by a signal.
#ifndef QUILLFOG_POSIX_CALL
#define QUILLFOG_POSIX_CALL(call) ::call
#endif
