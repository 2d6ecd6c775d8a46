#pragma once
#include <functional>

namespace catalogue {

// Once the client library has opened a database in-process, it takes over
// SIGTERM and SIGINT to shut its engine down, and the program would go on
// without it. This calls `stop` (from the client's own thread) when that
// happens, so that the program can end as a signalled program should.
void whenStoppedBySignal(std::function<void()> stop);

} // namespace catalogue
