// FFTW's planner, shared by the whole process and not safe to call from several threads at once
// (a batch draws its pictures in parallel): every plan of the tool is made and destroyed here,
// one thread at a time. Running a plan needs no lock.
#pragma once

#include <fftw3.h>

namespace envcli {

// The forward transform of `size` real samples in `in` to size / 2 + 1 bins in `out`.
fftwf_plan planRealTransform(int size, float* in, fftwf_complex* out);
void destroyPlan(fftwf_plan plan);

}  // namespace envcli
