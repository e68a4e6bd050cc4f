/*
 * Decides whether the AVX2 kernels may run: a CPU feature check made once, combined with a switch
 * any thread may flip.
 */
#include "KernelDispatch.h"

#include <atomic>

namespace Tovani
{
namespace
{
std::atomic<bool> nativeAllowed { true };
} // namespace

bool nativeKernelsUsable() noexcept
{
    // As a function-local static, the feature test runs only on the first call.
    static const bool supported = __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
    return supported && nativeAllowed.load (std::memory_order_relaxed);
}

void setNativeKernelsAllowed (bool allowed) noexcept
{
    nativeAllowed.store (allowed, std::memory_order_relaxed);
}

} // namespace Tovani
