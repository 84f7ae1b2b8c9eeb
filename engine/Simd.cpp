/*
 * Reports which vector routes this processor may take: none of the wide ones when ORV_PLAIN_ROUTES
 * is exactly "1", else AVX and AVX2 as the processor reports them.
 */
#include "engine/Simd.h"

#include <cstdlib>
#include <cstring>

simd::Routes simd::detectedRoutes() noexcept
{
    Routes routes;
    const char* plain = std::getenv ("ORV_PLAIN_ROUTES");
    routes.plainForced = plain != nullptr && std::strcmp (plain, "1") == 0;
   #if ORV_SIMD_WIDE_ROUTES
    // The processor's feature data must be filled in before __builtin_cpu_supports can answer.
    __builtin_cpu_init();
    routes.avx = ! routes.plainForced && __builtin_cpu_supports ("avx") != 0;
    routes.avx2 = ! routes.plainForced && __builtin_cpu_supports ("avx2") != 0;
   #endif
    return routes;
}
