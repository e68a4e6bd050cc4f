#pragma once

namespace Tovani
{

/** Whether the AVX2 kernels (the recurrent step, the block and the dense layer) may run: this
    CPU has AVX2 and FMA, tested once at first call, and nothing has turned them off. */
bool nativeKernelsUsable() noexcept;

/** Lets the tests and the benchmark run the portable paths on a machine that has AVX2. */
void setNativeKernelsAllowed (bool allowed) noexcept;

} // namespace Tovani
