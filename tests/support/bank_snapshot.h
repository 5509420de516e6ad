// Everything of an instance's programs that a host can read through the record: the current
// program's number, each program's name and values (as bit patterns, so that -0.0 and NaN
// compare as stored), and the record's own bytes.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>

#include "host/plugin_instance.h"
#include "tests/support/bits.h"
#include "tests/support/parameter_expectations.h"

namespace envtest {

struct BankSnapshot {
    static constexpr int kPrograms = 4;
    static constexpr int kParams = kParameterCount;  // the record says as many: see snapshotBank

    VstIntPtr current = 0;
    std::array<std::string, kPrograms> names;
    std::array<std::array<std::uint32_t, kParams>, kPrograms> values{};
    std::array<unsigned char, sizeof(AEffect)> record{};

    float value(int program, int index) const {
        float v;
        std::memcpy(&v, &values[program][index], sizeof(v));
        return v;
    }
    void setValue(int program, int index, float v) {
        std::memcpy(&values[program][index], &v, sizeof(v));
    }

    bool operator==(const BankSnapshot& other) const {
        return current == other.current && names == other.names && values == other.values &&
               record == other.record;
    }
};

// Visits every program through effSetProgram and selects the current one again.
inline BankSnapshot snapshotBank(envhost::PluginInstance& instance) {
    BankSnapshot snapshot;
    if (instance.record()->numParams != BankSnapshot::kParams) {
        ADD_FAILURE() << "the record has " << instance.record()->numParams << " parameters, not "
                      << BankSnapshot::kParams;
    }
    snapshot.current = instance.dispatch(effGetProgram);
    std::memcpy(snapshot.record.data(), instance.record(), sizeof(AEffect));
    for (int p = 0; p < BankSnapshot::kPrograms; ++p) {
        instance.dispatch(effSetProgram, 0, p);
        snapshot.names[p] = instance.programName();
        for (int i = 0; i < BankSnapshot::kParams; ++i) {
            snapshot.values[p][i] = bitsOf(instance.getParameter(i));
        }
    }
    instance.dispatch(effSetProgram, 0, snapshot.current);
    return snapshot;
}

inline std::ostream& operator<<(std::ostream& out, const BankSnapshot& s) {
    out << "current " << s.current;
    for (int p = 0; p < BankSnapshot::kPrograms; ++p) {
        out << "; program " << p << " \"" << s.names[p] << "\"";
        for (int i = 0; i < BankSnapshot::kParams; ++i) {
            out << ' ' << s.value(p, i);
        }
    }
    return out;
}

}  // namespace envtest
