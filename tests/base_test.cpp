#include <gtest/gtest.h>

#include "frame/audioeffect.h"

namespace {

class MinimalEffect : public AudioEffect {
public:
    MinimalEffect() : AudioEffect(nullptr, 3, 5) {}
    void process(float**, float**, std::int32_t) override {}
};

}  // namespace

AudioEffect* createEffectInstance(audioMasterCallback) { return new MinimalEffect; }

TEST(Base, RecordAfterConstruction) {
    MinimalEffect effect;
    AEffect* record = effect.getAeffect();
    EXPECT_EQ(record->magic, 0x56737450);
    EXPECT_EQ(record->numPrograms, 3);
    EXPECT_EQ(record->numParams, 5);
    EXPECT_EQ(record->object, &effect);
}
