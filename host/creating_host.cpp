// The host whose `main` call is under way on this thread.
#include "host/creating_host.h"

namespace envhost {

namespace {
thread_local Host* current = nullptr;
}

Host* creatingHost() { return current; }

CreatingHostScope::CreatingHostScope(Host* host) : previous_(current) { current = host; }
CreatingHostScope::~CreatingHostScope() { current = previous_; }

}  // namespace envhost
