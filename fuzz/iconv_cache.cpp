// SPDX-License-Identifier: MIT
// Keeps iconv descriptors open across calls. settings/cp1251.cpp opens and closes one per
// conversion; under AddressSanitizer each open costs hundreds of microseconds (glibc allocates
// 64 KiB buffers, which the quarantine never reuses), which would hold the fuzzers at a few
// hundred executions a second. A reused descriptor is reset to its initial state first, so
// conversions behave exactly as with a fresh one.

#include <dlfcn.h>
#include <iconv.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct Cached {
    std::string to, from;
    iconv_t cd;
    bool inUse;
};

std::mutex mutex;
std::vector<Cached> &cache() {
    static auto *entries = new std::vector<Cached>; // never freed: used until exit
    return *entries;
}

template <typename F> F real(const char *name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" iconv_t iconv_open(const char *to, const char *from) {
    static const auto realOpen = real<iconv_t (*)(const char *, const char *)>("iconv_open");
    const std::lock_guard lock(mutex);
    for (Cached &c : cache()) {
        if (!c.inUse && c.to == to && c.from == from) {
            iconv(c.cd, nullptr, nullptr, nullptr, nullptr);
            c.inUse = true;
            return c.cd;
        }
    }
    const iconv_t cd = realOpen(to, from);
    if (cd != reinterpret_cast<iconv_t>(-1))
        cache().push_back({to, from, cd, true});
    return cd;
}

extern "C" int iconv_close(iconv_t cd) {
    static const auto realClose = real<int (*)(iconv_t)>("iconv_close");
    const std::lock_guard lock(mutex);
    for (Cached &c : cache()) {
        if (c.cd == cd) {
            c.inUse = false;
            return 0;
        }
    }
    return realClose(cd);
}
