// The host whose `main` call is under way on this thread: it answers requests that carry no
// record, or a record not yet handed over.
#pragma once

namespace envhost {

class Host;

Host* creatingHost();

class CreatingHostScope {
public:
    explicit CreatingHostScope(Host* host);
    ~CreatingHostScope();
    CreatingHostScope(const CreatingHostScope&) = delete;
    CreatingHostScope& operator=(const CreatingHostScope&) = delete;

private:
    Host* previous_;
};

}  // namespace envhost
