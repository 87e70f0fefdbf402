// SPDX-License-Identifier: GPL-3.0-or-later
// Loaded into a program with LD_PRELOAD: the kernel seems to refuse every watch on a directory, as
// at its watch limit. Nothing in the program changes; it meets the failure as it would meet the
// real one.
#include <cerrno>
#include <cstdint>

extern "C" __attribute__((visibility("default"))) int inotify_add_watch(int, const char *, std::uint32_t)
{
    errno = ENOSPC;
    return -1;
}
