#pragma once
// Big tables are filled right after they are made: their pages are made in one
// call, which costs less than one fault per page. Nothing happens where the
// system cannot.
#include <QtGlobal>

#include <sys/mman.h>
#include <unistd.h>

inline void populatePages(const void *p, qint64 len)
{
#ifdef MADV_POPULATE_WRITE
    const quintptr page = quintptr(::sysconf(_SC_PAGESIZE));
    const quintptr from = (quintptr(p) + page - 1) & ~(page - 1), to = (quintptr(p) + quintptr(len)) & ~(page - 1);
    if (len > 0 && to > from)
        (void)::madvise(reinterpret_cast<void *>(from), to - from, MADV_POPULATE_WRITE);
#else
    (void)p;
    (void)len;
#endif
}
