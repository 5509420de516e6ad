// FFTW's planner, shared by the whole process: every plan made and destroyed one at a time.
#include "cli/picture/fft_planner.h"

#include <mutex>

namespace envcli {

namespace {

std::mutex& plannerMutex() {
    static std::mutex mutex;
    return mutex;
}

}  // namespace

fftwf_plan planRealTransform(int size, float* in, fftwf_complex* out) {
    std::lock_guard<std::mutex> lock(plannerMutex());
    // FFTW_ESTIMATE plans without trial runs, so the contents of both arrays survive.
    return fftwf_plan_dft_r2c_1d(size, in, out, FFTW_ESTIMATE);
}

void destroyPlan(fftwf_plan plan) {
    std::lock_guard<std::mutex> lock(plannerMutex());
    fftwf_destroy_plan(plan);
}

}  // namespace envcli
