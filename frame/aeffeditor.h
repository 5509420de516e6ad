// The editor an effect may own. This effect has none; the base only needs to be able to destroy
// one if an effect class ever attaches it.
#pragma once

class AEffEditor {
public:
    virtual ~AEffEditor() = default;
};
